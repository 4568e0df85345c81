// The logical structure that the level-A profiles require: a tagged
// document with a structure tree whose role map resolves every type to a
// standard one without cycles or remapped standard types, and valid
// language tags.
#include <array>

#include "loading/inspection_summary.hpp"
#include "validation/rules_engine.hpp"
#include "validation/rules_tagged_structure.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

const DocumentFeatureSummary& features(const RuleInputs& in) { return in.inspection.document_features; }
const ContentExecutionSummary& content(const RuleInputs& in) { return in.inspection.content; }

constexpr std::array kLevelARules = joined_rules(
    std::array{marked_document_rule("PDFA1A-TAGGED-DOCUMENT-001", kLevelA)},
    // The remapped-standard-type row names the structure tree root only when
    // it is an indirect object.
    struct_tree_root_rules(
        {
            .struct_tree_root = "PDFA1A-STRUCT-TREE-ROOT-001",
            .role_map_cycle = "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
            .role_map = "PDFA1A-STRUCT-TREE-ROLE-MAP-001",
            .role_map_standard = "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001",
        },
        kLevelA, &struct_tree_root_object),
    // Catalog and structure-element /Lang values, then marked-content /Lang
    // values: two separate failures.
    std::array{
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
            .read = [](const RuleInputs& in) -> const auto& {
                return content(in).marked_content_lang_pdfa2_failures;
            },
            .read_part_1 = [](const RuleInputs& in) -> const auto& {
                return content(in).marked_content_lang_pdfa1_failures;
            },
            .aggregation = Aggregation::Located,
        },
    });

}  // namespace

std::span<const RuleDescriptor> level_a_rules() { return kLevelARules; }

}  // namespace vornel::validation
