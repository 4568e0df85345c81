#include "structure/role_map.hpp"

#include <algorithm>
#include <array>

#include "document/object_resolution.hpp"
#include "platform/pdf/document.hpp"

namespace vornel::document_features {

namespace {

// Sorted by bytes, for binary search.
constexpr std::array<std::string_view, 49> kStandardTypes = [] {
    std::array<std::string_view, 49> types = {
        "Document", "Part",  "Art",   "Sect",     "Div",   "BlockQuote", "Caption", "TOC",   "TOCI",  "Index",
        "NonStruct", "Private", "P",   "H",        "H1",    "H2",         "H3",      "H4",    "H5",    "H6",
        "L",        "LI",    "Lbl",   "LBody",    "Table", "TR",         "TH",      "TD",    "THead", "TBody",
        "TFoot",    "Span",  "Quote", "Note",     "Reference", "BibEntry", "Code",  "Link",  "Annot", "Ruby",
        "RB",       "RT",    "RP",    "Warichu",  "WT",    "WP",         "Figure",  "Formula", "Form",
    };
    std::sort(types.begin(), types.end());
    return types;
}();

}  // namespace

bool is_standard_structure_type(std::string_view name) {
    return std::binary_search(kStandardTypes.begin(), kStandardTypes.end(), name);
}

RoleMap::RoleMap(std::vector<std::pair<std::string_view, std::string_view>> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    keys_.reserve(entries.size());
    values_.reserve(entries.size());
    for (const auto& [key, value] : entries) {
        keys_.push_back(key);
        values_.push_back(value);
    }
    index();
}

Expected<RoleMap, PdfError> RoleMap::from_structure_tree_root(const pdf::Document& document, const pdf::Dictionary& root,
                                          const SafetyLimits& limits) {
    const pdf::Object* written = root.find("RoleMap");
    if (written == nullptr) return RoleMap{};
    auto resolved = object_resolution::resolve_optional(document, *written, limits.max_reference_depth);
    // Even a chain too deep only leaves the map empty.
    if (!resolved || *resolved == nullptr) return RoleMap{};
    const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();
    if (dictionary == nullptr) {
        const pdf::Stream* stream = (*resolved)->as_stream();
        if (stream == nullptr) return RoleMap{};
        dictionary = &stream->dictionary;
    }
    // A map is read whole or not at all: one of more entries than
    // max_object_count ends the load with the object-count error.
    if (dictionary->size() > limits.max_object_count)
        return unexpected(PdfError::object_count_exceeded(dictionary->size(), limits.max_object_count));
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    entries.reserve(dictionary->size());
    for (std::size_t i = 0; i < dictionary->size(); ++i) {
        const auto& [key, value] = dictionary->entries()[i];
        auto mapped = object_resolution::resolve_optional(document, value, limits.max_reference_depth);
        if (!mapped || *mapped == nullptr) continue;
        auto name = (*mapped)->as_name();
        if (!name) continue;
        entries.emplace_back(key, *name);
    }
    return RoleMap(std::move(entries));
}

std::uint32_t RoleMap::find(std::string_view name) const {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), name);
    if (it == keys_.end() || *it != name) return kNoKey;
    return static_cast<std::uint32_t>(it - keys_.begin());
}

void RoleMap::index() {
    const std::size_t n = keys_.size();
    next_.resize(n);
    for (std::size_t i = 0; i < n; ++i) next_[i] = find(values_[i]);

    // Chains that stop at standard types. Each key is settled once: a walk
    // from an unsettled key follows unsettled keys until it meets a settled
    // one, a standard type, a non-key or its own path (a circle), and then
    // settles its whole path backwards.
    enum : std::uint8_t { kUnsettled, kOnPath, kSettled };
    std::vector<std::uint8_t> state(n, kUnsettled);
    chains_.assign(n, Chain{});
    std::vector<std::uint32_t> path;
    for (std::uint32_t start = 0; start < n; ++start) {
        if (state[start] != kUnsettled) continue;
        path.clear();
        Chain after;  // the chain of the name after the last one on the path
        std::uint32_t current = start;
        for (;;) {
            if (state[current] == kSettled) {
                after = chains_[current];
                break;
            }
            if (state[current] == kOnPath) {
                after = Chain{End::Cycle, {}, 0};
                break;
            }
            if (is_standard_structure_type(keys_[current])) {
                chains_[current] = Chain{End::Standard, keys_[current], 0};
                state[current] = kSettled;
                after = chains_[current];
                break;
            }
            state[current] = kOnPath;
            path.push_back(current);
            const std::uint32_t next = next_[current];
            if (next == kNoKey) {
                const std::string_view value = values_[current];
                after = is_standard_structure_type(value) ? Chain{End::Standard, value, 0}
                                                          : Chain{End::NonKey, value, 0};
                break;
            }
            current = next;
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            Chain chain = after;
            if (chain.end != End::Cycle) ++chain.mappings;
            chains_[*it] = chain;
            state[*it] = kSettled;
            after = chain;
        }
    }

    // The shortest circle when every key is followed, standard ones too. Each
    // walk marks the keys it passes with its own number and their position,
    // so meeting a key of the same walk closes a circle of the distance
    // between the two positions; a key of an earlier walk ends the walk.
    shortest_cycle_.reset();
    std::vector<std::uint32_t> walk_of(n, kNoKey);
    std::vector<std::uint64_t> position(n, 0);
    for (std::uint32_t start = 0; start < n; ++start) {
        if (walk_of[start] != kNoKey) continue;
        std::uint64_t steps = 0;
        std::uint32_t current = start;
        while (current != kNoKey && walk_of[current] == kNoKey) {
            walk_of[current] = start;
            position[current] = steps++;
            current = next_[current];
        }
        if (current != kNoKey && walk_of[current] == start) {
            const std::uint64_t length = steps - position[current];
            if (!shortest_cycle_ || length < *shortest_cycle_) shortest_cycle_ = length;
        }
    }
}

bool RoleMap::remaps_standard_type() const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (is_standard_structure_type(keys_[i]) && values_[i] != keys_[i]) return true;
    }
    return false;
}

bool RoleMap::has_cycle(std::uint64_t max_steps) const {
    return max_steps != 0 && shortest_cycle_ && *shortest_cycle_ <= max_steps;
}

std::optional<std::string_view> RoleMap::resolved_standard_type(std::string_view name,
                                                                std::uint64_t max_steps) const {
    if (max_steps == 0) return std::nullopt;
    if (is_standard_structure_type(name)) return name;
    const std::uint32_t key = find(name);
    if (key == kNoKey) return std::nullopt;
    const Chain& chain = chains_[key];
    if (chain.end != End::Standard || chain.mappings > max_steps) return std::nullopt;
    return chain.end_name;
}

std::optional<std::string_view> RoleMap::resolved_standard_type(const pdf::Object& type, std::string_view name,
                                                                std::uint64_t max_steps) const {
    if (name.size() <= kShortTextBytes) return resolved_standard_type(name, max_steps);
    return roles_.get(RoleKey{&type, max_steps}, [&] { return resolved_standard_type(name, max_steps); });
}

bool RoleMap::is_unmapped_type(std::string_view name, std::uint64_t max_steps) const {
    if (max_steps == 0 || is_standard_structure_type(name)) return false;
    const std::uint32_t key = find(name);
    if (key == kNoKey) return true;
    const Chain& chain = chains_[key];
    return chain.end == End::NonKey && chain.mappings <= max_steps;
}

}  // namespace vornel::document_features
