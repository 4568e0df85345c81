/*
 * Answers the catalog-tagging questions of the shared tagged-structure rule rows from the document
 * feature summary that inspection filled in. The functions only read that summary, so they keep no
 * state and may be called in any order.
 */
#include "validation/rules_tagged_structure.hpp"

#include "loading/inspection_summary.hpp"

namespace vornel::validation {

namespace {

const DocumentFeatureSummary& features(const RuleInputs& in) { return in.inspection.document_features; }

}  // namespace

std::optional<PdfObjectId> mark_info_or_catalog(const RuleInputs& in) {
    // Prefers /MarkInfo's own object id and falls back on the catalog's; when both are empty the
    // failure names no object.
    return features(in).mark_info_id ? features(in).mark_info_id : features(in).catalog_id;
}

std::optional<PdfObjectId> struct_tree_root_or_catalog(const RuleInputs& in) {
    return features(in).struct_tree_root_id ? features(in).struct_tree_root_id : features(in).catalog_id;
}

std::optional<PdfObjectId> struct_tree_root_object(const RuleInputs& in) { return features(in).struct_tree_root_id; }

bool document_is_not_marked(const RuleInputs& in) {
    // True, so the rule fails, unless /MarkInfo is a dictionary whose /Marked reads true: a
    // missing /MarkInfo or /Marked false both fail.
    return !(features(in).mark_info_is_dictionary && features(in).marked == true);
}

// An entry to a missing object or to something other than a dictionary
// leaves the document without a structure tree.
bool no_walked_struct_tree_root(const RuleInputs& in) {
    // The entry and struct_tree_root_flag_b must both hold for a tree to count.
    return !(features(in).has_struct_tree_root && features(in).struct_tree_root_flag_b);
}

bool role_map_has_cycle(const RuleInputs& in) { return features(in).role_map_has_cycle; }

bool role_map_has_unmapped_type(const RuleInputs& in) { return features(in).role_map_has_unmapped_type; }

bool role_map_remaps_standard_type(const RuleInputs& in) { return features(in).role_map_remaps_standard_type; }

}  // namespace vornel::validation
