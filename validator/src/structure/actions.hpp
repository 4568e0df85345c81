// The action inspector: every action the document can trigger, the
// additional-actions dictionaries of the catalog, pages, Widget annotations
// and form fields, and the outline items.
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

// What the action inspector found, in the order of its walk.
struct ActionSummary {
    std::vector<RuleFailure> action_type_pdfa1_failures;
    std::vector<RuleFailure> action_type_pdfa2_failures;
    std::vector<RuleFailure> named_action_failures;
    std::vector<RuleFailure> widget_action_failures;
    std::vector<RuleFailure> widget_additional_actions_failures;
    std::vector<RuleFailure> field_additional_actions_failures;
    std::vector<RuleFailure> catalog_additional_actions_failures;
    std::vector<RuleFailure> page_additional_actions_failures;
    // One entry per outline item visited.
    std::vector<RuleFailure> outline_entries;
    std::vector<RuleFailure> action_embedded_file_failures;
    std::vector<RuleFailure> action_file_spec_name_failures;

    friend bool operator==(const ActionSummary&, const ActionSummary&) = default;
};

namespace actions {

// Inspects the actions of the catalog, pages, annotations, form fields and
// outline, with the chains they start through /Next. Fails with
// ReferenceDepthExceeded.
Expected<ActionSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                          const SafetyLimits& limits);

}  // namespace actions

}  // namespace vornel
