// The name-encoding inspector: font /BaseFont names and DeviceN and
// Separation colorant names reachable from the pages' resources that are not
// valid UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "document/page_tree.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

namespace pdf {
class Document;
}

namespace unicode_names {

// The findings, sorted by object and message and free of duplicates. Every
// page's resources (its own or the nearest ancestor's) are walked from depth
// 0 with the page as owner, through one visited set for the whole document.
// Fails with ReferenceDepthExceeded. The names of a colorant array that
// several DeviceN arrays share are checked once; how many colorant names
// were checked goes to `colorant_names_checked` when it is given (for tests
// and benchmarks).
Expected<std::vector<RuleFailure>, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                                     const SafetyLimits& limits,
                                                     std::uint64_t* colorant_names_checked = nullptr);

// Tests one colorant name: `name`, resolved (outside the visited set), that is
// a name whose bytes are not valid UTF-8 adds "a {context} name is not valid
// UTF-8" with `owner`. No object, or anything that is not such a name, adds
// nothing. Fails only with ReferenceDepthExceeded.
Status inspect_name(const pdf::Document& document, const pdf::Object* name,
                    std::optional<PdfObjectId> owner, std::uint64_t max_depth,
                    std::vector<RuleFailure>& findings, std::string_view context);

}  // namespace unicode_names

}  // namespace vornel
