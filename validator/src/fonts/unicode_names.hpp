// The name-encoding inspector: font /BaseFont names and DeviceN and
// Separation colorant names reachable from the pages' resources that are not
// valid UTF-8.
#pragma once

#include <span>
#include <vector>

#include "document/error.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/page_tree.hpp"
#include "platform/expected.hpp"

namespace vornel {

namespace pdf {
class Document;
}

namespace unicode_names {

// The findings, sorted by object and message and free of duplicates. Fails
// with ReferenceDepthExceeded.
Expected<std::vector<RuleFailure>, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                                     const SafetyLimits& limits);

}  // namespace unicode_names

}  // namespace vornel
