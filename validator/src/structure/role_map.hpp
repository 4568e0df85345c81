// The structure types of tagged PDF and the role map of a structure tree:
// which names are standard, where a custom name leads through /RoleMap, and
// the three judgements of a map (a remapped standard type, a circular
// mapping, a type that resolves to no standard type).
//
// A role map can hold a million entries chained one to the next, so no
// question about it walks the map: building it records once, for every key,
// where its chain ends and after how many mappings, and every later question
// is a lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "document/error.hpp"
#include "document/safety_limits.hpp"
#include "document/shared_facts.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

namespace pdf {
class Document;
}

namespace document_features {

// One of the 49 standard structure types of ISO 32000-1 (case-sensitive; the
// empty name is none of them).
bool is_standard_structure_type(std::string_view name);

class RoleMap {
public:
    // Where the chain of mappings from one key ends.
    enum class End : std::uint8_t {
        Standard,  // at a standard type (when following stops at standard types)
        NonKey,    // at a name that is no key of the map
        Cycle,     // never: the chain runs into a circle
    };

    RoleMap() = default;

    // A map of the given (key, mapped name) pairs, keys unique; the views must
    // outlive the map.
    explicit RoleMap(std::vector<std::pair<std::string_view, std::string_view>> entries);

    // The map of a /StructTreeRoot's /RoleMap: the value resolved (a stream's
    // dictionary counts as a dictionary), its entries in file order, each
    // kept when its value resolves to a name. A value that cannot be
    // resolved, even for a chain too deep, reads as absent. A map of more
    // entries than `max_object_count` is not read in part: it fails with the
    // object-count error, carrying its size. So a map holds at most
    // max_object_count keys, and no chain of it is longer than that.
    static Expected<RoleMap, PdfError> from_structure_tree_root(const pdf::Document& document, const pdf::Dictionary& root,
                                            const SafetyLimits& limits);

    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }

    // A standard type that the map sends to another name (mapping a standard
    // type to itself does not count).
    bool remaps_standard_type() const;

    // Following every key, standard ones included, some name comes back to
    // itself in at most `max_steps` look-ups. Never with a bound of 0.
    bool has_cycle(std::uint64_t max_steps) const;

    // The standard type `name` stands for: itself when standard, otherwise
    // the standard type its chain of mappings reaches in at most `max_steps`
    // mappings (a map of at most max_steps keys is followed whole); none when
    // the chain reaches a name that is no key or runs in a circle. None with a
    // bound of 0.
    std::optional<std::string_view> resolved_standard_type(std::string_view name, std::uint64_t max_steps) const;

    // The same for the /S name object `type` of a structure element (an
    // object of the document, `name` its name): a long name is resolved once
    // per object and bound, however many elements and scans of kids reach it.
    std::optional<std::string_view> resolved_standard_type(const pdf::Object& type, std::string_view name,
                                                           std::uint64_t max_steps) const;

    // How many long names were resolved through the memo (for tests).
    std::uint64_t resolutions() const { return roles_.derivations(); }

    // A non-standard `name` whose chain reaches a name that is no key in at
    // most `max_steps` mappings (a name that is no key itself, at once). A
    // circle is not unmapped; nothing is with a bound of 0.
    bool is_unmapped_type(std::string_view name, std::uint64_t max_steps) const;

private:
    static constexpr std::uint32_t kNoKey = UINT32_MAX;

    // The chain from one key, following until a standard type or a non-key.
    struct Chain {
        End end = End::Cycle;
        std::string_view end_name;  // the standard type or the non-key reached
        std::uint64_t mappings = 0;
    };

    std::uint32_t find(std::string_view name) const;
    void index();

    std::vector<std::string_view> keys_;    // sorted by bytes
    std::vector<std::string_view> values_;  // values_[i] is what keys_[i] maps to
    std::vector<std::uint32_t> next_;       // the key index of values_[i], or kNoKey
    std::vector<Chain> chains_;             // per key, stopping at standard types
    // The length of the shortest circle of the map followed through every key;
    // none without a circle.
    std::optional<std::uint64_t> shortest_cycle_;

    // The roles of long names, by name object and bound of the resolution;
    // a cache of resolutions, so kept by a map that is otherwise read only.
    using RoleKey = std::pair<const void*, std::uint64_t>;
    mutable SharedFacts<std::optional<std::string_view>, RoleKey, PairKeyHash> roles_;
};

// The role of a structure type: the map's resolution of `name` with the bound
// `max_steps` (the walk passes max_object_count).
inline std::optional<std::string_view> resolved_standard_type(std::string_view name, const RoleMap& role_map,
                                                              std::uint64_t max_steps) {
    return role_map.resolved_standard_type(name, max_steps);
}
inline std::optional<std::string_view> resolved_standard_type(const pdf::Object& type, std::string_view name,
                                                              const RoleMap& role_map, std::uint64_t max_steps) {
    return role_map.resolved_standard_type(type, name, max_steps);
}

}  // namespace document_features
}  // namespace vornel
