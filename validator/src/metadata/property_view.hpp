// Reading an XmpProperty: its namespace, written prefix, value, form
// (simple, array, structure) and the gathering of the packet's top-level
// properties, as the schema checks of the value types, the predefined
// schemas and the PDF/A extension schemas read them.
//
// Everything here is pure and never fails: a missing or malformed piece
// reads as absent. Chains of qualified values are followed in loops, not by
// recursion.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/xmp_metadata.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::metadata::property_view {

// The namespace URI, none when the property has none. The Dublin Core URI
// written without "elements/" reads as the Dublin Core URI.
std::optional<std::string_view> namespace_uri(const XmpProperty& property);
std::string_view local_name(const XmpProperty& property);
// The prefix of the qualified name as the packet text writes it; none for a
// name without ":" or a position that does not fit the text.
std::optional<std::string_view> prefix(const XmpProperty& property, std::string_view text);

// The text value: an attribute's value, the value of the qualified value,
// an rdf:value or rdf:resource attribute, the first text child, or the empty
// text for an element without element children; none otherwise.
std::optional<std::string_view> value(const XmpProperty& property);
bool is_simple(const XmpProperty& property);
// The kind of the first rdf:Bag, rdf:Seq or rdf:Alt child (through a
// qualified value), and the rdf:li children of that container.
std::optional<XmpArrayKind> array_kind(const XmpProperty& property);
std::vector<const xml::Node*> array_items(const XmpProperty& property);

// The properties of one top-level rdf:Description: its attributes other than
// rdf:about, rdf:ID and rdf:nodeID, then its element children other than
// exempted iX:changes properties.
std::vector<XmpProperty> top_level_properties(const xml::Node& description, std::string_view text);
// The top-level properties of every top-level description, in document
// order, the pdfaExtension:schemas container included.
std::vector<XmpProperty> document_properties(const xml::Node& rdf_root, std::string_view text);
// document_properties without the pdfaExtension:schemas container.
std::vector<XmpProperty> xmp_properties(const xml::Node& rdf_root, std::string_view text);
// The fields of a resource node: its attributes outside the xml and rdf
// namespaces, then all its element children.
std::vector<XmpProperty> child_properties(const xml::Node& element);
// The properties of `properties` with that namespace URI and local name.
std::vector<XmpProperty> fields(const std::vector<XmpProperty>& properties, std::string_view namespace_uri,
                                std::string_view local_name);
// The property elements of the top-level descriptions with that namespace
// URI and local name.
std::vector<const xml::Node*> property_nodes(const xml::Node& rdf_root, std::string_view namespace_uri,
                                             std::string_view local_name);
// The values of the matching top-level properties that have one.
std::vector<std::string> property_values(const xml::Node& rdf_root, std::string_view text,
                                         std::string_view namespace_uri, std::string_view local_name);
// The fields of a structured value (rdf:parseType="Resource" or a single
// rdf:Description child, through a qualified value), or none.
std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property);

}  // namespace vornel::metadata::property_view
