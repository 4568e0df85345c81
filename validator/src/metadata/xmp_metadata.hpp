// The summary of one XMP packet that the document facts keep, and the small
// view types the metadata checks use while the packet's tree is alive.
//
// This header stays light on purpose: it is included by the document model,
// so it names the XML tree only through forward declarations.
#pragma once

#include <array>
#include <initializer_list>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

namespace xml {
class Node;
struct Attribute;
}  // namespace xml

// The three XMP array forms: rdf:Bag, rdf:Seq and rdf:Alt.
enum class XmpArrayKind : std::uint8_t { Bag = 0, Seq = 1, Alt = 2 };

// One property of a parsed packet, seen either as an attribute of an element
// (a property written in attribute form) or as an element (a property
// element, an array item, the rdf:value of a qualified value or a structure
// field). It borrows the tree and is valid only while the tree lives.
class XmpProperty {
public:
    enum class Kind : std::uint8_t { Attribute, Element };

    // An attribute property: `owner` is the element that carries it.
    static XmpProperty attribute(const xml::Node& owner, const xml::Attribute& attribute) {
        return XmpProperty(Kind::Attribute, &owner, &attribute);
    }
    static XmpProperty element(const xml::Node& element) { return XmpProperty(Kind::Element, &element, nullptr); }

    Kind kind() const { return kind_; }
    bool is_attribute() const { return kind_ == Kind::Attribute; }
    bool is_element() const { return kind_ == Kind::Element; }
    // The element itself, or the element that carries the attribute.
    const xml::Node& node() const { return *node_; }
    // Only for an attribute property.
    const xml::Attribute& xml_attribute() const { return *attribute_; }

private:
    XmpProperty(Kind kind, const xml::Node* node, const xml::Attribute* attribute)
        : node_(node), attribute_(attribute), kind_(kind) {}

    const xml::Node* node_;
    const xml::Attribute* attribute_;
    Kind kind_;
};

// The number of leading bytes that two namespace URI texts share, worked
// out once per pair of distinct texts and then remembered by the texts'
// addresses and lengths. The URIs of one packet are few but may be long and
// are compared again and again (per property, in ordered sets); with this,
// each comparison after the first of a pair costs no reading of the URIs.
// Every view handed in must keep its bytes unchanged while the object lives;
// views of the same address and length are taken to be the same text.
class XmpUriComparisons {
public:
    std::size_t common_prefix(std::string_view a, std::string_view b) const;
    // The order of the two texts as unsigned bytes (the order of std::string).
    std::strong_ordering compare(std::string_view a, std::string_view b) const;

private:
    // Lookups only: (address, length) of both texts, the lower address first.
    mutable std::map<std::array<std::uintptr_t, 4>, std::size_t> known_;
};

// The first eight bytes of `text` as a big-endian number, zeros past its
// end: of two texts, the one that sorts first in byte order never has the
// larger head, so comparing heads first spares reading most texts.
std::uint64_t xmp_text_head(std::string_view text);

// The namespace URI that keys of one packet share, with the comparisons
// that all namespaces of those keys share.
struct XmpKeyNamespace {
    std::string uri;
    std::shared_ptr<const XmpUriComparisons> comparisons;
};

// One key of a schema finding: "{" namespace URI "}" local name, in the two
// mismatch sets followed by " (type)" or " (undefined)". The keys of one
// packet share each namespace URI, so many properties of one long namespace
// keep that URI once, and two keys of different namespaces of that packet
// compare without reading the URIs again. Keys compare and print as their
// whole text.
class XmpPropertyKey {
public:
    XmpPropertyKey(std::shared_ptr<const XmpKeyNamespace> key_namespace, std::string name_and_suffix)
        : namespace_(std::move(key_namespace)), rest_(std::move(name_and_suffix)) {}
    // A key given as its whole text.
    explicit XmpPropertyKey(std::string_view text) : rest_(text) {}
    XmpPropertyKey(std::string text) : rest_(std::move(text)) {}
    XmpPropertyKey(const char* text) : rest_(text) {}

    // The whole text, in at most four segments.
    std::array<std::string_view, 4> segments() const;
    std::size_t size() const;
    std::string text() const;
    void append_to(std::string& out) const;
    // The shared namespace, none for a key given as its whole text; and the
    // text after the namespace's "}" (the whole text without a namespace).
    const XmpKeyNamespace* key_namespace() const { return namespace_.get(); }
    std::string_view name_and_suffix() const { return rest_; }

    friend std::strong_ordering operator<=>(const XmpPropertyKey& a, const XmpPropertyKey& b);
    // For lookups by text in an XmpPropertyKeys.
    friend std::strong_ordering operator<=>(const XmpPropertyKey& a, std::string_view b);
    friend bool operator==(const XmpPropertyKey& a, const XmpPropertyKey& b) { return (a <=> b) == 0; }

private:
    std::shared_ptr<const XmpKeyNamespace> namespace_;  // none when the text is all in rest_
    std::string rest_;
};

// An ordered set of keys, in the byte order of their texts, held in one
// sorted array (a packet may give 100,000 keys); looked up by text.
class XmpPropertyKeys {
public:
    using value_type = XmpPropertyKey;
    using const_iterator = std::vector<XmpPropertyKey>::const_iterator;
    using iterator = const_iterator;

    XmpPropertyKeys() = default;
    // The keys in order, without duplicates.
    XmpPropertyKeys(std::initializer_list<XmpPropertyKey> keys);
    // `keys` in order already; equal neighbours are dropped.
    static XmpPropertyKeys from_ordered(std::vector<XmpPropertyKey> keys);

    const_iterator begin() const { return keys_.begin(); }
    const_iterator end() const { return keys_.end(); }
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    // Whether some key's whole text is `text`.
    bool contains(std::string_view text) const;

    friend bool operator==(const XmpPropertyKeys&, const XmpPropertyKeys&) = default;

private:
    std::vector<XmpPropertyKey> keys_;
};

// The owned summary of one XMP packet. Lists keep document order; sets are
// ordered and free of duplicates. A default-constructed record (everything
// empty, zero and false) is also the result for a packet without rdf:RDF.
struct XmpMetadata {
    // Identification values, exactly as written.
    std::vector<std::string> pdfaid_part_values;
    std::vector<std::string> pdfaid_conformance_values;
    std::vector<std::string> pdfuaid_part_values;
    bool has_pdfaid_namespace = false;
    bool has_pdfuaid_namespace = false;
    // Identification properties written with a prefix other than the
    // required one: pdfaid codes 4-7, pdfuaid codes 3-5.
    std::set<std::uint8_t> pdfaid_prefix_issues;
    std::set<std::uint8_t> pdfuaid_prefix_issues;

    // Dublin Core.
    std::vector<std::string> dc_title_values;
    bool has_dc_title = false;
    std::uint64_t dc_creator_node_count = 0;
    std::vector<std::string> dc_creator_values;
    std::vector<std::string> dc_description_values;

    // Adobe PDF and XMP basic schemas.
    std::vector<std::string> pdf_keywords_values;
    std::vector<std::string> xmp_creator_tool_values;
    std::vector<std::string> pdf_producer_values;
    std::vector<std::string> xmp_create_date_values;
    std::vector<std::string> xmp_modify_date_values;

    // Schema findings. Property keys are "{namespace URI}name"; the two
    // mismatch sets append " (type)" or " (undefined)" to the key.
    std::set<std::uint8_t> extension_schema_issues;  // codes 1-19
    XmpPropertyKeys undefined_predefined_properties;
    XmpPropertyKeys predefined_value_type_mismatches;
    XmpPropertyKeys undefined_extension_properties;
    XmpPropertyKeys extension_value_type_mismatches;

    // Packet flags.
    bool packet_has_bytes_attribute = false;
    bool packet_has_encoding_attribute = false;
    bool packet_is_utf8 = false;
    bool has_lang_alt_without_x_default = false;

    friend bool operator==(const XmpMetadata&, const XmpMetadata&) = default;
};

}  // namespace vornel
