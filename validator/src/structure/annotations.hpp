// The annotation inspector: subtypes, opacity, flags, colours and appearance
// dictionaries of the pages' annotations, and the language of their /Contents.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "document/error.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/page_tree.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"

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

// The value stored under `key` in the number tree whose root is `root`,
// unresolved, or null when the tree does not hold the key. The tree is
// searched depth first from the root for every lookup: a leaf (a node whose
// /Nums is an array) gives the value of its first pair whose key is an integer
// written directly and equal to `key`; otherwise the node's /Kids are searched
// in order, each kid that is a reference to a dictionary. Fails with
// ReferenceDepthExceeded past max_reference_depth levels, on a kid that is its
// own ancestor or on a reference chain too deep, and with ObjectCountExceeded
// past max_object_count nodes in one lookup.
Expected<const pdf::Object*, PdfError> find_number_tree_entry(const pdf::Document& document,
                                                              const pdf::Dictionary& root, std::int64_t key,
                                                              const SafetyLimits& limits);

// Every lookup of find_number_tree_entry on one tree, answered from a single
// traversal: the tree is walked once in the same order, recording the first
// value of each key and the first error met. A lookup gives the key's value
// when it was met before that error, else the error, else null: the answer
// of find_number_tree_entry for every key. A node entered again along another
// path is counted and tested for depth and cycles again, through the kids it
// was found to have, without reading its arrays again.
class NumberTreeIndex {
public:
    static NumberTreeIndex build(const pdf::Document& document, const pdf::Dictionary& root,
                                 const SafetyLimits& limits);

    Expected<const pdf::Object*, PdfError> find(std::int64_t key) const;

private:
    std::unordered_map<std::int64_t, const pdf::Object*> values_;  // looked up only, never iterated
    std::optional<PdfError> error_;
};

// Whether /Rect resolves to an array of exactly four integers or reals written
// directly, taken as 32-bit floating values, with the first equal to the
// third and the second to the fourth.
Expected<bool, PdfError> zero_annotation_rect(const pdf::Document& document, const pdf::Dictionary& annotation,
                                              const SafetyLimits& limits);

}  // namespace annotations

}  // namespace vornel
