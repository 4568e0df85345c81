// The name-encoding inspector: font /BaseFont names and DeviceN and
// Separation colorant names reachable from the pages' resources that are not
// valid UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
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
// Fails with ReferenceDepthExceeded.
Expected<std::vector<RuleFailure>, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                                     const SafetyLimits& limits);

// Walks `object`, found at `depth`, and everything under it: dictionary and
// stream-dictionary values and array elements one level deeper, and each
// reference not yet in `visited` (which it joins) one level deeper with the
// reference as the new owner. A dictionary with /Type /Font is tested for its
// /BaseFont; an array that is a DeviceN or Separation colour space for its
// colorant names. Each finding is appended to `findings` with the owner of
// the place where it was made. Nesting past `max_depth` fails with
// ReferenceDepthExceeded; so does a reference chain that is too deep. The walk
// keeps its own stack, so no input can exhaust the native one.
Status inspect_object(const pdf::Document& document, const pdf::Object& object,
                                                  std::optional<PdfObjectId> owner, std::uint64_t max_depth,
                                                  std::uint64_t depth, std::set<PdfObjectId>& visited,
                                                  std::vector<RuleFailure>& findings);

// Tests one colorant name: `name`, resolved (outside the visited set), that is
// a name whose bytes are not valid UTF-8 adds "a {context} name is not valid
// UTF-8" with `owner`. No object, or anything that is not such a name, adds
// nothing. Fails only with ReferenceDepthExceeded.
Status inspect_name(const pdf::Document& document, const pdf::Object* name,
                                                std::optional<PdfObjectId> owner, std::uint64_t max_depth,
                                                std::vector<RuleFailure>& findings, std::string_view context);

}  // namespace unicode_names

}  // namespace vornel
