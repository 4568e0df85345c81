// The annotation inspector: subtypes, opacity, flags, colours and appearance
// dictionaries of the pages' annotations, and the language of their /Contents.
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

// What the annotation inspector found. Each message starts with the
// annotation's label ("annotation {} on page {}"); a finding names the
// annotation's object when it was reached through a reference. Findings follow
// the pages in page-tree order and the annotations in /Annots order.
struct AnnotationSummary {
    std::vector<RuleFailure> subtype_pdfa1_failures;
    std::vector<RuleFailure> subtype_pdfa2_failures;
    std::vector<RuleFailure> opacity_failures;
    std::vector<RuleFailure> flags_pdfa1_failures;
    std::vector<RuleFailure> flags_pdfa2_failures;
    std::vector<RuleFailure> missing_flags_failures;
    std::vector<RuleFailure> missing_appearance_failures;
    std::vector<RuleFailure> colour_failures;
    std::vector<RuleFailure> appearance_entries_failures;
    std::vector<RuleFailure> button_appearance_failures;
    std::vector<RuleFailure> normal_appearance_failures;
    std::vector<RuleFailure> contents_language_failures;

    friend bool operator==(const AnnotationSummary&, const AnnotationSummary&) = default;
};

namespace annotations {

// Inspects every annotation of every page, each annotation object once.
// `catalog_has_lang` tells whether the catalog's /Lang is present and not
// null. Fails with ReferenceDepthExceeded or ObjectCountExceeded.
Expected<AnnotationSummary, PdfError> inspect(const pdf::Document& document, std::span<const PageEntry> pages,
                                              bool catalog_has_lang, const SafetyLimits& limits);

}  // namespace annotations

}  // namespace vornel
