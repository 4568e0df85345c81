#include "metadata/predefined_schemas.hpp"

#include <algorithm>
#include <map>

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
    auto& shared = uris_[{reinterpret_cast<std::uintptr_t>(namespace_uri.data()), namespace_uri.size()}];
    if (!shared) {
        shared = std::make_shared<const XmpKeyNamespace>(XmpKeyNamespace{std::string(namespace_uri), comparisons_});
    }
    std::string rest;
    rest.reserve(local_name.size() + suffix.size());
    rest.append(local_name);
    rest.append(suffix);
    return XmpPropertyKey(shared, std::move(rest));
}

XmpPropertyKeys xmp_property_key_set(std::vector<XmpPropertyKey> keys) {
    // The keys stay in place; their addresses are sorted (a key is a
    // shared pointer and a string, dearer to move).
    std::vector<XmpPropertyKey*> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = &keys[i];
    std::sort(order.begin(), order.end(), [](const XmpPropertyKey* a, const XmpPropertyKey* b) { return *a < *b; });
    XmpPropertyKeys set;
    for (XmpPropertyKey* key : order) set.emplace_hint(set.end(), std::move(*key));
    return set;
}

XmpPropertyKeys inspect_predefined_xmp_properties(const xml::Node& rdf_root, std::string_view text,
                                                  bool pdfa2_or_3) {
    XmpPropertyKeyMaker keys;
    return inspect_predefined_xmp_properties(rdf_root, text, pdfa2_or_3, keys);
}

XmpPropertyKeys inspect_predefined_xmp_properties(const xml::Node& rdf_root, std::string_view text, bool pdfa2_or_3,
                                                  XmpPropertyKeyMaker& keys) {
    std::vector<XmpPropertyKey> undefined;
    for (const XmpProperty& property : property_view::xmp_properties(rdf_root, text)) {
        const auto uri = property_view::namespace_uri(property);
        if (!uri || !predefined_xmp2004_namespace(pdfa2_or_3, *uri)) continue;
        const std::string_view name = property_view::local_name(property);
        if (!predefined_xmp2004_type(pdfa2_or_3, *uri, name)) undefined.push_back(keys.key(*uri, name));
    }
    return xmp_property_key_set(std::move(undefined));
}

XmpPropertyKeys inspect_predefined_xmp_value_types(const xml::Node& rdf_root, std::string_view text,
                                                   bool pdfa2_or_3) {
    XmpPropertyKeyMaker keys;
    return inspect_predefined_xmp_value_types(rdf_root, text, pdfa2_or_3, keys);
}

XmpPropertyKeys inspect_predefined_xmp_value_types(const xml::Node& rdf_root, std::string_view text, bool pdfa2_or_3,
                                                   XmpPropertyKeyMaker& keys) {
    std::vector<XmpPropertyKey> mismatches;
    ValueTypeMatcher matcher;
    for (const XmpProperty& property : property_view::xmp_properties(rdf_root, text)) {
        const auto uri = property_view::namespace_uri(property);
        if (!uri) continue;
        const std::string_view name = property_view::local_name(property);
        if (const auto type = predefined_xmp2004_type(pdfa2_or_3, *uri, name)) {
            if (!matcher.matches(property, *type, nullptr)) {
                mismatches.push_back(keys.key(*uri, name, " (" + std::string(*type) + ")"));
            }
        } else if (predefined_xmp2004_namespace(pdfa2_or_3, *uri)) {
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
