// The rows that PDF/A level A and PDF/UA-1 share on the catalog's tagging:
// /MarkInfo with /Marked true, and a /StructTreeRoot whose role map resolves
// every type to a standard one without cycles or remapped standard types.
// Each profile writes its own identifiers; the conditions and messages are
// the same for both, so they are written here once.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "validation/rules_engine.hpp"

namespace vornel::validation {

// The catalog's /MarkInfo and /StructTreeRoot when written as references,
// otherwise the catalog that holds them.
std::optional<PdfObjectId> mark_info_or_catalog(const RuleInputs& in);
std::optional<PdfObjectId> struct_tree_root_or_catalog(const RuleInputs& in);
// The structure tree root when it is an indirect object, otherwise none.
std::optional<PdfObjectId> struct_tree_root_object(const RuleInputs& in);

bool document_is_not_marked(const RuleInputs& in);
// The catalog has no /StructTreeRoot entry that leads to a walked tree.
bool no_walked_struct_tree_root(const RuleInputs& in);
bool role_map_has_cycle(const RuleInputs& in);
bool role_map_has_unmapped_type(const RuleInputs& in);
bool role_map_remaps_standard_type(const RuleInputs& in);

// "the document catalog MarkInfo dictionary must contain boolean /Marked
// true", naming /MarkInfo or the catalog.
constexpr RuleDescriptor marked_document_rule(std::string_view rule_id, ProfileSet profiles) {
    return RuleDescriptor{
        .rule_id = rule_id,
        .profiles = profiles,
        .read = &document_is_not_marked,
        .message = "the document catalog MarkInfo dictionary must contain boolean /Marked true",
        .object = &mark_info_or_catalog,
    };
}

// The identifiers a profile writes for the structure tree root rows.
struct StructTreeRootRuleIds {
    std::string_view struct_tree_root;
    std::string_view role_map_cycle;
    std::string_view role_map;
    std::string_view role_map_standard;
};

// The structure tree root rows, in this order: the entry itself, a circular
// mapping, an unmapped type, a remapped standard type. Every row names the
// root or the catalog, except that the remapped-standard-type row names the
// object `role_map_standard_object` gives: level A names the root only when
// it is an indirect object, PDF/UA-1 falls back on the catalog as for the
// other rows.
constexpr std::array<RuleDescriptor, 4> struct_tree_root_rules(const StructTreeRootRuleIds& ids, ProfileSet profiles,
                                                               ObjectReader role_map_standard_object) {
    return {
        RuleDescriptor{
            .rule_id = ids.struct_tree_root,
            .profiles = profiles,
            .read = &no_walked_struct_tree_root,
            .message = "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                       "hierarchy",
            .object = &struct_tree_root_or_catalog,
        },
        RuleDescriptor{
            .rule_id = ids.role_map_cycle,
            .profiles = profiles,
            .read = &role_map_has_cycle,
            .message = "the StructTreeRoot RoleMap must not contain a circular mapping",
            .object = &struct_tree_root_or_catalog,
        },
        RuleDescriptor{
            .rule_id = ids.role_map,
            .profiles = profiles,
            .read = &role_map_has_unmapped_type,
            .message = "every non-standard structure type must resolve through RoleMap to a standard structure type",
            .object = &struct_tree_root_or_catalog,
        },
        RuleDescriptor{
            .rule_id = ids.role_map_standard,
            .profiles = profiles,
            .read = &role_map_remaps_standard_type,
            .message = "a standard structure type must not be remapped",
            .object = role_map_standard_object,
        },
    };
}

// The rows of the tables, one after another, as one table.
template <std::size_t... N>
constexpr std::array<RuleDescriptor, (N + ...)> joined_rules(const std::array<RuleDescriptor, N>&... tables) {
    std::array<RuleDescriptor, (N + ...)> rows{};
    std::size_t next = 0;
    auto append = [&](const auto& table) {
        for (const RuleDescriptor& row : table) rows[next++] = row;
    };
    (append(tables), ...);
    return rows;
}

}  // namespace vornel::validation
