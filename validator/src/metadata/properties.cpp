/*
 * Gathers values from a packet's top-level properties: lookups by namespace and local name, the
 * chosen text of a language alternative, the items of ordered arrays, and a normalised form of
 * xml:lang values. Each function reads the tree only through property_view's accessors and turns a
 * malformed piece into an absent result instead of an error. normalize_xmp_language is shared by
 * localized_text_value, which picks one rdf:Alt item, and by lang_alt_without_x_default, so both
 * compare languages in the same form.
 */
#include "metadata/properties.hpp"

#include <utf8proc.h>

#include "metadata/namespaces.hpp"
#include "metadata/property_view.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::metadata {

namespace {

// The first xml:lang attribute of the element, or null when it has none.
const xml::Attribute* xml_lang(const xml::Node& element) {
    for (const xml::Attribute& attribute : element.attributes()) {
        if (attribute.is(ns::xml, "lang")) return &attribute;
    }
    return nullptr;
}

// The upper case of a code point when it is one code point. utf8proc's
// mapping is always one code point; it differs from the full mapping only
// where the full upper case is two letters: the sharp s (utf8proc gives
// U+1E9E, the full mapping "SS") and the Greek letters with iota subscript
// (U+1F80 becomes U+1F08 U+0399). Those are left as they are.
char32_t single_upper(char32_t c) {
    const bool multi_letter_upper = c == 0x00DF || (c >= 0x1F80 && c <= 0x1F87) || (c >= 0x1F90 && c <= 0x1F97) ||
                                    (c >= 0x1FA0 && c <= 0x1FA7) || c == 0x1FB3 || c == 0x1FC3 || c == 0x1FF3;
    if (multi_letter_upper) return c;
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

// The first code point of the lower case. For U+0130, the only code point
// whose full lower case is longer, that is "i", its simple mapping.
char32_t first_lower(char32_t c) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))); }

}  // namespace

// Rebuilds the whole top-level list on each call; for several lookups the overload taking a
// prepared list avoids that.
std::optional<XmpProperty> first_document_property(const xml::Node& rdf_root, std::string_view text,
                                                   std::string_view namespace_uri, std::string_view local_name) {
    return first_document_property(property_view::document_properties(rdf_root, text), namespace_uri, local_name);
}

std::optional<XmpProperty> first_document_property(const std::vector<XmpProperty>& document_properties,
                                                   std::string_view namespace_uri, std::string_view local_name) {
    // Document order decides between matches: within one description its attributes come before
    // its element children, then the next description follows.
    for (const XmpProperty& property : document_properties) {
        if (property_view::namespace_uri(property) == namespace_uri &&
            property_view::local_name(property) == local_name) {
            return property;
        }
    }
    return std::nullopt;
}

// property_view::namespace_uri canonicalises the property's URI, so `namespace_uri` must be given
// in canonical form to match; the loop stops at the first hit.
bool contains_namespace_property(const xml::Node& rdf_root, std::string_view text, std::string_view namespace_uri) {
    for (const XmpProperty& property : property_view::xmp_properties(rdf_root, text)) {
        if (property_view::namespace_uri(property) == namespace_uri) return true;
    }
    return false;
}

std::string normalize_xmp_language(std::string_view language) {
    // Only the exact lowercase text is kept whole; any other casing goes through the subtag rules
    // below.
    if (language == "x-default") return std::string(language);
    std::string out;
    out.reserve(language.size());
    // Subtags are counted from 1, and each '-' or '_' advances the count. For "EN_us", "EN" is
    // subtag 1 and becomes "en", and "us" is subtag 2 and becomes "US".
    unsigned subtag = 1;
    for (std::size_t at = 0; at < language.size();) {
        // Tree texts are valid UTF-8; a stray byte still reads as U+FFFD.
        const char32_t c = utf8::decode_next_per_byte(language, at);
        // A space is dropped without ending a subtag, so "en US" gives "enus".
        if (c == ' ') continue;
        if (c == '-' || c == '_') {
            out += '-';
            ++subtag;
            continue;
        }
        // Subtags from the third on are lowered like the first, so "zh-hant-TW" gives
        // "zh-HANT-tw".
        utf8::append(out, subtag == 2 ? single_upper(c) : first_lower(c));
    }
    return out;
}

std::optional<std::string> localized_text_value(const XmpProperty& property) {
    // Only an rdf:Alt qualifies; an rdf:Bag, an rdf:Seq or no array reads as absent.
    if (property_view::array_kind(property) != XmpArrayKind::Alt) return std::nullopt;
    const std::vector<const xml::Node*> items = property_view::array_items(property);
    if (items.empty()) return std::nullopt;

    std::vector<std::string> languages;
    languages.reserve(items.size());
    for (const xml::Node* item : items) {
        const xml::Attribute* lang = xml_lang(*item);
        // A single item that is not an rdf:li, lacks xml:lang or is not simple rejects the whole
        // alternative; it is not skipped.
        if (!item->is_element(ns::rdf, "li") || lang == nullptr ||
            !property_view::is_simple(XmpProperty::element(*item))) {
            return std::nullopt;
        }
        languages.push_back(normalize_xmp_language(lang->value));
    }

    // items.size() stands for "nothing chosen yet", and each loop stops at its first hit.
    std::size_t chosen = items.size();
    for (std::size_t i = 0; i < items.size() && chosen == items.size(); ++i) {
        if (languages[i] == "x-default") chosen = i;
    }
    for (std::size_t i = 0; i < items.size() && chosen == items.size(); ++i) {
        // Normalisation lowers the first subtag, so "X-foo" ("x-FOO") and "X-Default"
        // ("x-DEFAULT") are both picked by this pass.
        if (!languages[i].empty() && languages[i].front() == 'x') chosen = i;
    }
    // Without any "x" language the first item is used, so an alternative of "fr" and "de" yields
    // the French text.
    if (chosen == items.size()) chosen = 0;

    const std::optional<std::string_view> value = property_view::value(XmpProperty::element(*items[chosen]));
    if (!value) return std::nullopt;
    return std::string(*value);
}

// Only element children of the descriptions are read, so a dc:description written as an attribute
// is not gathered. A description that is not a language alternative adds nothing.
std::vector<std::string> localized_text_values(const xml::Node& rdf_root) {
    std::vector<std::string> values;
    for (const xml::Node* node : property_view::property_nodes(rdf_root, ns::dc, "description")) {
        if (auto value = localized_text_value(XmpProperty::element(*node))) values.push_back(std::move(*value));
    }
    return values;
}

// The array kind is not checked, so any Bag, Seq or Alt qualifies. An empty array, or any item
// without xml:lang, gives false.
bool lang_alt_without_x_default(const XmpProperty& property) {
    const std::vector<const xml::Node*> items = property_view::array_items(property);
    if (items.empty()) return false;
    for (const xml::Node* item : items) {
        if (xml_lang(*item) == nullptr) return false;
    }
    // Two or more items give true even when one of them is x-default, for example an x-default
    // item and an "en" item.
    if (items.size() > 1) return true;
    // A lone item gives true unless its language normalises to exactly "x-default"; "X-Default"
    // becomes "x-DEFAULT" and so gives true.
    return normalize_xmp_language(xml_lang(*items.front())->value) != "x-default";
}

std::optional<std::vector<std::string>> ordered_array_values(const XmpProperty& property) {
    const std::optional<XmpArrayKind> kind = property_view::array_kind(property);
    // An rdf:Bag, or a property with no array, gives none.
    if (kind != XmpArrayKind::Seq && kind != XmpArrayKind::Alt) return std::nullopt;
    std::vector<std::string> values;
    for (const xml::Node* item : property_view::array_items(property)) {
        const XmpProperty item_property = XmpProperty::element(*item);
        // One non-simple or valueless item makes the whole result none. An empty Seq or Alt gives
        // an empty list.
        if (!property_view::is_simple(item_property)) return std::nullopt;
        const std::optional<std::string_view> value = property_view::value(item_property);
        if (!value) return std::nullopt;
        values.emplace_back(*value);
    }
    return values;
}

}  // namespace vornel::metadata
