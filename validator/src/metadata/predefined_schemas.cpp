#include "metadata/predefined_schemas.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <utility>

#include "metadata/property_view.hpp"
#include "metadata/value_types.hpp"

namespace vornel::metadata {

namespace {

void append_lines(std::string_view block, std::vector<std::string_view>& lines) {
    while (!block.empty()) {
        const std::size_t lf = block.find('\n');
        std::string_view line = block.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        block.remove_prefix(lf + 1);
    }
}

// The active lines as an index built once per flag value: the key before the
// first "=" of each line to its type text, the first line of a key winning,
// and the namespaces that the lines open with.
struct PredefinedIndex {
    std::map<std::string, std::string_view, std::less<>> types;
    std::set<std::string, std::less<>> namespaces;

    explicit PredefinedIndex(bool pdfa2_or_3) {
        for (std::string_view line : predefined_xmp2004_lines(pdfa2_or_3)) {
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos) types.emplace(line.substr(0, equals), line.substr(equals + 1));
            const std::size_t close = line.find('}');
            if (!line.empty() && line.front() == '{' && close != std::string_view::npos) {
                namespaces.emplace(line.substr(1, close - 1));
            }
        }
    }
};

const PredefinedIndex& predefined_index(bool pdfa2_or_3) {
    static const PredefinedIndex base(false);
    static const PredefinedIndex with_pdfa2(true);
    return pdfa2_or_3 ? with_pdfa2 : base;
}

// predefined_xmp2004_namespace, remembered for the last URI asked about (by
// the address and length of its text, which the tree keeps once): the
// properties of a packet come in runs of one namespace.
class PredefinedNamespaceMemo {
public:
    explicit PredefinedNamespaceMemo(bool pdfa2_or_3) : pdfa2_or_3_(pdfa2_or_3) {}

    bool operator()(std::string_view uri) {
        if (!known_ || uri.data() != last_.data() || uri.size() != last_.size()) {
            last_ = uri;
            answer_ = predefined_xmp2004_namespace(pdfa2_or_3_, uri);
            known_ = true;
        }
        return answer_;
    }

private:
    bool pdfa2_or_3_;
    bool known_ = false;
    bool answer_ = false;
    std::string_view last_;
};

}  // namespace

bool is_pdfa2_or_3_packet(const std::vector<std::string>& pdfaid_part_values) {
    for (const std::string& value : pdfaid_part_values) {
        if (value == "2" || value == "3") return true;
    }
    return false;
}

std::vector<std::string_view> predefined_xmp2004_lines(bool pdfa2_or_3) {
    std::vector<std::string_view> lines;
    if (pdfa2_or_3) append_lines(predefined_xmp2004_pdfa2_table(), lines);
    append_lines(predefined_xmp2004_base_table(), lines);
    return lines;
}

bool predefined_xmp2004_namespace(bool pdfa2_or_3, std::string_view namespace_uri) {
    const auto& namespaces = predefined_index(pdfa2_or_3).namespaces;
    return namespaces.find(namespace_uri) != namespaces.end();
}

std::optional<std::string_view> predefined_xmp2004_type(bool pdfa2_or_3, std::string_view namespace_uri,
                                                        std::string_view local_name) {
    // Every key of the table begins with one of its namespaces; testing the
    // namespace first spares building a key for every other property.
    if (!predefined_xmp2004_namespace(pdfa2_or_3, namespace_uri)) return std::nullopt;
    const auto& types = predefined_index(pdfa2_or_3).types;
    const auto found = types.find(xmp_property_key(namespace_uri, local_name));
    if (found == types.end()) return std::nullopt;
    return found->second;
}

std::string xmp_property_key(std::string_view namespace_uri, std::string_view local_name) {
    std::string key;
    key.reserve(namespace_uri.size() + local_name.size() + 2);
    key += '{';
    key += namespace_uri;
    key += '}';
    key += local_name;
    return key;
}

XmpPropertyKey XmpPropertyKeyMaker::key(std::string_view namespace_uri, std::string_view local_name,
                                        std::string_view suffix) {
    // Keys of one namespace usually come in runs.
    if (last_ == nullptr || namespace_uri.data() != last_uri_.data() || namespace_uri.size() != last_uri_.size()) {
        auto& shared = uris_[{reinterpret_cast<std::uintptr_t>(namespace_uri.data()), namespace_uri.size()}];
        if (!shared) {
            shared = std::make_shared<const XmpKeyNamespace>(XmpKeyNamespace{std::string(namespace_uri), comparisons_});
        }
        last_ = shared;
        last_uri_ = namespace_uri;
    }
    std::string rest;
    rest.reserve(local_name.size() + suffix.size());
    rest.append(local_name);
    rest.append(suffix);
    return XmpPropertyKey(last_, std::move(rest));
}

namespace {

// The ranks of the namespaces of `keys` (indexed like `keys`) in the byte
// order of their URIs, when that order alone decides between two keys of
// different namespaces: "{" + URI + "}" of two URIs neither of which is a
// proper prefix of the other first differ inside both URIs, whatever
// follows. Equal URIs get one rank. None when some URI is a proper prefix of
// another (the "}" and the name then decide) or a key has no namespace.
std::optional<std::vector<std::size_t>> namespace_ranks(const std::vector<XmpPropertyKey>& keys) {
    std::vector<const XmpKeyNamespace*> distinct;
    std::vector<std::size_t> key_namespace(keys.size());
    {
        // Lookups only: each namespace to its index in `distinct`.
        std::unordered_map<const XmpKeyNamespace*, std::size_t> index;
        // The last two namespaces seen, the later first: keys of one
        // namespace usually come in runs, or alternate between two.
        std::array<std::pair<const XmpKeyNamespace*, std::size_t>, 2> recent{};
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const XmpKeyNamespace* ns = keys[i].key_namespace();
            if (ns == nullptr) return std::nullopt;
            if (ns != recent[0].first) {
                if (ns == recent[1].first) {
                    std::swap(recent[0], recent[1]);
                } else {
                    const auto [found, added] = index.emplace(ns, distinct.size());
                    if (added) distinct.push_back(ns);
                    recent[1] = recent[0];
                    recent[0] = {ns, found->second};
                }
            }
            key_namespace[i] = recent[0].second;
        }
    }
    // Sorted by URI, a URI that is a proper prefix of another is a proper
    // prefix of the one right after it, so neighbours are enough to check.
    std::vector<std::size_t> by_uri(distinct.size());
    for (std::size_t i = 0; i < by_uri.size(); ++i) by_uri[i] = i;
    std::sort(by_uri.begin(), by_uri.end(),
              [&](std::size_t a, std::size_t b) { return distinct[a]->uri < distinct[b]->uri; });
    std::vector<std::size_t> rank_of(distinct.size());
    std::size_t rank = 0;
    for (std::size_t i = 0; i < by_uri.size(); ++i) {
        if (i > 0) {
            const std::string_view before = distinct[by_uri[i - 1]]->uri;
            const std::string_view uri = distinct[by_uri[i]]->uri;
            if (uri.starts_with(before)) {
                if (uri.size() != before.size()) return std::nullopt;
            } else {
                ++rank;
            }
        }
        rank_of[by_uri[i]] = rank;
    }
    for (std::size_t& k : key_namespace) k = rank_of[k];
    return key_namespace;
}

// The indices of `keys` in the order of their texts (equal texts in any
// order among themselves).
std::vector<std::size_t> key_text_order(const std::vector<XmpPropertyKey>& keys) {
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = i;
    if (const std::optional<std::vector<std::size_t>> ranks = namespace_ranks(keys)) {
        // By namespace rank, then by the text after the URI: its head is
        // read once per key and the keys are put in order of (rank, head)
        // by stable counting passes, a byte of the head at a time from the
        // last, then the rank; only keys of equal rank and head are then
        // compared as texts.
        struct Entry {
            std::uint64_t head;
            std::size_t rank;
            std::size_t index;
        };
        std::vector<Entry> entries(keys.size());
        std::size_t ranks_used = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            entries[i] = Entry{xmp_text_head(keys[i].name_and_suffix()), (*ranks)[i], i};
            ranks_used = std::max(ranks_used, (*ranks)[i] + 1);
        }
        std::vector<Entry> scratch(entries.size());
        // Stable: entries with equal digits keep their order.
        auto counting_pass = [&](std::size_t buckets, auto&& digit) {
            std::vector<std::size_t> starts(buckets + 1, 0);
            for (const Entry& entry : entries) ++starts[digit(entry) + 1];
            // A pass in which every entry has the same digit changes nothing.
            if (std::find(starts.begin(), starts.end(), entries.size()) != starts.end()) return;
            for (std::size_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
            for (const Entry& entry : entries) scratch[starts[digit(entry)]++] = entry;
            entries.swap(scratch);
        };
        for (unsigned shift = 0; shift < 64; shift += 8) {
            counting_pass(256, [shift](const Entry& e) { return static_cast<std::size_t>((e.head >> shift) & 0xFF); });
        }
        counting_pass(ranks_used, [](const Entry& e) { return e.rank; });
        for (std::size_t begin = 0; begin < entries.size();) {
            std::size_t end = begin + 1;
            while (end < entries.size() && entries[end].rank == entries[begin].rank &&
                   entries[end].head == entries[begin].head) {
                ++end;
            }
            if (end - begin > 1) {
                std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                          entries.begin() + static_cast<std::ptrdiff_t>(end), [&](const Entry& a, const Entry& b) {
                              return keys[a.index].name_and_suffix() < keys[b.index].name_and_suffix();
                          });
            }
            begin = end;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].index;
        return order;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

}  // namespace

XmpPropertyKeys xmp_property_key_set(std::vector<XmpPropertyKey> keys) {
    std::vector<XmpPropertyKey> ordered;
    ordered.reserve(keys.size());
    for (const std::size_t i : key_text_order(keys)) ordered.push_back(std::move(keys[i]));
    return XmpPropertyKeys::from_ordered(std::move(ordered));
}

XmpPropertyKeys inspect_predefined_xmp_properties(const xml::Node& rdf_root, std::string_view text,
                                                  bool pdfa2_or_3) {
    XmpPropertyKeyMaker keys;
    return inspect_predefined_xmp_properties(property_view::xmp_properties(rdf_root, text), pdfa2_or_3, keys);
}

XmpPropertyKeys inspect_predefined_xmp_properties(const std::vector<XmpProperty>& properties, bool pdfa2_or_3,
                                                  XmpPropertyKeyMaker& keys) {
    std::vector<XmpPropertyKey> undefined;
    PredefinedNamespaceMemo predefined(pdfa2_or_3);
    for (const XmpProperty& property : properties) {
        const auto uri = property_view::namespace_uri(property);
        if (!uri || !predefined(*uri)) continue;
        const std::string_view name = property_view::local_name(property);
        if (!predefined_xmp2004_type(pdfa2_or_3, *uri, name)) undefined.push_back(keys.key(*uri, name));
    }
    return xmp_property_key_set(std::move(undefined));
}

XmpPropertyKeys inspect_predefined_xmp_value_types(const xml::Node& rdf_root, std::string_view text,
                                                   bool pdfa2_or_3) {
    XmpPropertyKeyMaker keys;
    return inspect_predefined_xmp_value_types(property_view::xmp_properties(rdf_root, text), pdfa2_or_3, keys);
}

XmpPropertyKeys inspect_predefined_xmp_value_types(const std::vector<XmpProperty>& properties, bool pdfa2_or_3,
                                                   XmpPropertyKeyMaker& keys) {
    std::vector<XmpPropertyKey> mismatches;
    ValueTypeMatcher matcher;
    PredefinedNamespaceMemo predefined(pdfa2_or_3);
    for (const XmpProperty& property : properties) {
        const auto uri = property_view::namespace_uri(property);
        // Only the predefined namespaces have types or undefined names.
        if (!uri || !predefined(*uri)) continue;
        const std::string_view name = property_view::local_name(property);
        if (const auto type = predefined_xmp2004_type(pdfa2_or_3, *uri, name)) {
            if (!matcher.matches(property, *type, nullptr)) {
                mismatches.push_back(keys.key(*uri, name, " (" + std::string(*type) + ")"));
            }
        } else {
            mismatches.push_back(keys.key(*uri, name, " (undefined)"));
        }
    }
    return xmp_property_key_set(std::move(mismatches));
}

std::string_view xmp_trim(std::string_view text) {
    // Every character up to U+0020 is one byte in UTF-8, and no byte of a
    // longer character falls in that range.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

}  // namespace vornel::metadata
