// The form inspector: the interactive form dictionary, the descriptions of
// form fields, and the appearance dictionaries of the pages' Widget
// annotations.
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

// What the form inspector found.
struct FormSummary {
    std::vector<RuleFailure> need_appearances_failures;
    std::vector<RuleFailure> widget_appearance_failures;
    std::vector<RuleFailure> field_tu_language_failures;

    friend bool operator==(const FormSummary&, const FormSummary&) = default;
};

namespace forms {

// Inspects /NeedAppearances, walks the form fields and checks every Widget
// annotation of the pages. Fails with ReferenceDepthExceeded.
Expected<FormSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                        const SafetyLimits& limits);

}  // namespace forms

}  // namespace vornel
