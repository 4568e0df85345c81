// The logical structure that the level-A profiles require: a tagged
// document with a structure tree whose role map resolves every type to a
// standard one without cycles or remapped standard types, and valid
// language tags.
#include <array>
#include <optional>

#include "loading/inspection_summary.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

const DocumentFeatureSummary& features(const RuleInputs& in) { return in.inspection.document_features; }
const ContentExecutionSummary& content(const RuleInputs& in) { return in.inspection.content; }

// The dictionary's own object when it is written as a reference, otherwise
// the catalog that holds it.
std::optional<PdfObjectId> mark_info_or_catalog(const RuleInputs& in) {
    return features(in).mark_info_id ? features(in).mark_info_id : features(in).catalog_id;
}
std::optional<PdfObjectId> struct_tree_root_or_catalog(const RuleInputs& in) {
    return features(in).struct_tree_root_id ? features(in).struct_tree_root_id : features(in).catalog_id;
}

constexpr std::array kLevelARules = {
    RuleDescriptor{
        .rule_id = "PDFA1A-TAGGED-DOCUMENT-001",
        .profiles = kLevelA,
        .read = [](const RuleInputs& in) {
            return !(features(in).mark_info_is_dictionary && features(in).marked == true);
        },
        .message = "the document catalog MarkInfo dictionary must contain boolean /Marked true",
        .object = &mark_info_or_catalog,
    },
    // Unlike PDF/UA-1, level A needs the entry to lead to a structure tree
    // that could be walked.
    RuleDescriptor{
        .rule_id = "PDFA1A-STRUCT-TREE-ROOT-001",
        .profiles = kLevelA,
        .read = [](const RuleInputs& in) {
            return !(features(in).has_struct_tree_root && features(in).struct_tree_root_flag_b);
        },
        .message = "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                   "hierarchy",
        .object = &struct_tree_root_or_catalog,
    },
    RuleDescriptor{
        .rule_id = "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
        .profiles = kLevelA,
        .read = [](const RuleInputs& in) { return features(in).role_map_has_cycle; },
        .message = "the StructTreeRoot RoleMap must not contain a circular mapping",
        .object = &struct_tree_root_or_catalog,
    },
    RuleDescriptor{
        .rule_id = "PDFA1A-STRUCT-TREE-ROLE-MAP-001",
        .profiles = kLevelA,
        .read = [](const RuleInputs& in) { return features(in).role_map_has_unmapped_type; },
        .message = "every non-standard structure type must resolve through RoleMap to a standard structure type",
        .object = &struct_tree_root_or_catalog,
    },
    // Names the structure tree root only when it is an indirect object.
    RuleDescriptor{
        .rule_id = "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001",
        .profiles = kLevelA,
        .read = [](const RuleInputs& in) { return features(in).role_map_remaps_standard_type; },
        .message = "a standard structure type must not be remapped",
        .object = [](const RuleInputs& in) { return features(in).struct_tree_root_id; },
    },
    // Catalog and structure-element /Lang values, then marked-content /Lang
    // values: two separate failures.
    RuleDescriptor{
        .rule_id = "PDFA1A-LANG-001",
        .profiles = kLevelA,
        .read = [](const RuleInputs& in) -> const auto& { return features(in).lang_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return features(in).lang_pdfa1_failures; },
        .aggregation = Aggregation::Located,
    },
    RuleDescriptor{
        .rule_id = "PDFA1A-LANG-001",
        .profiles = kLevelA,
        .read = [](const RuleInputs& in) -> const auto& { return content(in).marked_content_lang_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& {
            return content(in).marked_content_lang_pdfa1_failures;
        },
        .aggregation = Aggregation::Located,
    },
};

}  // namespace

std::span<const RuleDescriptor> level_a_rules() { return kLevelARules; }

}  // namespace vornel::validation
