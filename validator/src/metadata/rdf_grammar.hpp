// The RDF grammar that the XMP Specification of 2004 allows: RDF/XML without
// parseType Literal or Collection, without old or misplaced RDF terms, with
// rdf:Description or typed node elements, one rdf:about value for all
// top-level descriptions, rdf:li only in arrays, rdf:value only in
// structures, and every property, field and qualifier named once.
//
// Every function gives nothing for a valid construct and the first violation
// otherwise. The walk recurses once per element level; parse_xmp runs it only
// after the depth walk has bounded the tree to 128 levels.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "metadata/xmp_metadata.hpp"
#include "platform/expected.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::metadata {

enum class RdfTerm : std::uint8_t {
    None,
    RDF,
    ID,
    about,
    parseType,
    resource,
    nodeID,
    datatype,
    Description,
    li,
    OldTerm,
};

// Classifies a name in the RDF syntax namespace; any other namespace (an
// empty URI meaning none) gives None.
RdfTerm rdf_term(std::string_view namespace_uri, std::string_view local_name);

// As rdf_term, except that an unqualified "ID" or "about" on an element in
// the RDF syntax namespace counts as rdf:ID or rdf:about.
RdfTerm rdf_attribute_term(const xml::Node& element, const xml::Attribute& attribute);

enum class RdfNodeKind : std::uint8_t { TopLevel = 0, Structure = 1, Array = 2, Simple = 255 };

// (namespace URI, local name): views of the parsed tree's strings (its one
// copy of each namespace URI) or of constants, so recording a name copies no
// text. A state never outlives the tree it validates.
using XmpName = std::pair<std::string_view, std::string_view>;

// A recorded name and the head of its local name (xmp_text_head), read once
// so that most comparisons of two names of one namespace read no text.
struct XmpNameEntry {
    XmpNameEntry(std::string_view namespace_uri, std::string_view local_name)
        : name(namespace_uri, local_name), head(xmp_text_head(local_name)) {}

    XmpName name;
    std::uint64_t head;
};

// Orders names as the pairs of their texts. The names of one namespace view
// the same copy of its URI, which then compares equal without being read;
// with `comparisons`, two different URIs are read once per pair, not once
// per comparison.
struct XmpNameLess {
    const XmpUriComparisons* comparisons = nullptr;

    bool operator()(const XmpNameEntry& a, const XmpNameEntry& b) const {
        const bool same_uri =
            a.name.first.data() == b.name.first.data() && a.name.first.size() == b.name.first.size();
        if (!same_uri) {
            const std::strong_ordering c = comparisons != nullptr ? comparisons->compare(a.name.first, b.name.first)
                                                                  : a.name.first <=> b.name.first;
            if (c != 0) return c < 0;
        }
        if (a.head != b.head) return a.head < b.head;
        return a.name.second < b.name.second;
    }
};

// The bookkeeping of one node whose properties are being validated.
struct RdfNodeState {
    // With `comparisons` (which must outlive the state and the tree's
    // strings it is given), the URIs of the recorded names are compared
    // through it.
    explicit RdfNodeState(RdfNodeKind node_kind, const XmpUriComparisons* comparisons = nullptr)
        : children(XmpNameLess{comparisons}), qualifiers(XmpNameLess{comparisons}), kind(node_kind) {}

    std::set<XmpNameEntry, XmpNameLess> children;
    std::set<XmpNameEntry, XmpNameLess> qualifiers;
    // The state of the node's rdf:value property, whose qualifiers merge
    // into this node's.
    std::unique_ptr<RdfNodeState> value_node;
    RdfNodeKind kind;

    // A state for a property of this node, sharing its comparisons.
    std::unique_ptr<RdfNodeState> nested(RdfNodeKind node_kind) const {
        return std::make_unique<RdfNodeState>(node_kind, children.key_comp().comparisons);
    }

    // Records a property, field or property attribute; gives whether it is
    // rdf:value. rdf:li items of an array are accepted without being
    // recorded.
    Expected<bool, std::string> add_child(std::string_view namespace_uri, std::string_view local_name);
    std::optional<std::string> add_qualifier(std::string_view namespace_uri, std::string_view local_name);
    // Moves the qualifiers of rdf:value, and the other fields, into this
    // structure's qualifiers.
    std::optional<std::string> fixup_qualified_value();
};

// True for an empty text and for one made only of XML and Unicode blanks.
bool text_is_whitespace(std::string_view text);

// The children of `element` as node elements (`node_element_list`) or as
// property elements of `state`'s node. With `exempt_ix_changes`, iX:changes
// properties exempted by the CDATA rule are passed over.
std::optional<std::string> validate_property_element_list(const xml::Node& element, bool node_element_list,
                                                          bool exempt_ix_changes, RdfNodeState& state,
                                                          std::string& top_level_about, std::string_view text);

std::optional<std::string> validate_node_element(const xml::Node& element, bool is_top_level, RdfNodeState& state,
                                                 std::string& top_level_about, std::string_view text);

std::optional<std::string> validate_literal_property(const xml::Node& element, RdfNodeState& state);
std::optional<std::string> validate_empty_property(const xml::Node& element, RdfNodeState& state);
std::optional<std::string> validate_resource_property(const xml::Node& element, RdfNodeState& state,
                                                      std::string& top_level_about, std::string_view text);
std::optional<std::string> validate_parse_type_resource(const xml::Node& element, RdfNodeState& state,
                                                        std::string& top_level_about, std::string_view text);

}  // namespace vornel::metadata
