// PDF/A extension schemas: the declarations, inside the packet's
// pdfaExtension:schemas container, of the properties and value types that
// lie outside the predefined schemas.
//
// The form of the container and of every schema, property, value type and
// field definition is checked and recorded as issue codes 1 to 19; the
// declarations are collected, a later schema definition of a namespace
// replacing an earlier one; and the top-level properties outside the
// predefined namespaces are held to them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/predefined_schemas.hpp"
#include "metadata/value_types.hpp"
#include "metadata/xmp_metadata.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::metadata {

// The form defects of extension schemas.
enum ExtensionSchemaIssue : std::uint8_t {
    kForeignDefinitionField = 1,  // a definition holds a property outside its namespace or field list
    kContainerForm = 2,           // the container is not an rdf:Bag written with the pdfaExtension prefix
    kSchemaName = 3,
    kSchemaNamespaceUri = 4,
    kSchemaPrefix = 5,
    kSchemaPropertySequence = 6,
    kSchemaValueTypeSequence = 7,
    kPropertyName = 8,
    kPropertyValueType = 9,
    kPropertyCategory = 10,
    kPropertyDescription = 11,
    kTypeName = 12,
    kTypeNamespaceUri = 13,
    kTypePrefix = 14,
    kTypeDescription = 15,
    kTypeFieldSequence = 16,
    kFieldName = 17,
    kFieldValueType = 18,
    kFieldDescription = 19,
};

// The declared properties: namespace URI to (name to the value type text as
// written). Each namespace URI is held once, however many properties it
// declares; a namespace without declared properties has no entry.
using DeclaredNamespaceProperties = std::map<std::string, std::string, std::less<>>;
using DeclaredProperties = std::map<std::string, DeclaredNamespaceProperties, std::less<>>;

// The declarations of all schema definitions of a packet.
struct ExtensionSchemaDefinitions {
    DeclaredProperties properties;
    // Namespace URI to the value types declared for it, by type key.
    std::map<std::string, DeclaredValueTypes, std::less<>> value_types;
};

// The 27 type keys that a property or field may use without a declaration.
std::span<const std::string_view> builtin_value_type_names();

// The issue codes of every pdfaExtension:schemas container of the packet.
std::set<std::uint8_t> inspect_extension_schemas(const xml::Node& rdf_root, std::string_view text);
// Adds the codes of one schema definition resource (an array item).
void inspect_schema_definition(const xml::Node& schema, std::string_view text, std::set<std::uint8_t>& codes);

// Whether a property, value type or field definition resource holds only its
// own fields and its required fields are present and simple.
bool property_item_is_valid(const xml::Node& item);
bool value_type_item_is_valid(const xml::Node& item);
bool field_item_is_valid(const xml::Node& item);

// Whether some property has no namespace URI, another one, or a local name
// outside `names`.
bool has_undefined_fields(std::span<const XmpProperty> properties, std::string_view namespace_uri,
                          std::span<const std::string_view> names);

// The declarations of the packet's schema definitions.
ExtensionSchemaDefinitions extension_schema_property_definitions(const xml::Node& rdf_root);

// Keys of the top-level properties outside the predefined namespaces that no
// schema declares.
XmpPropertyKeys inspect_undefined_extension_xmp_properties(const xml::Node& rdf_root, std::string_view text,
                                                           const DeclaredProperties& properties, bool pdfa2_or_3);
// As above, over the packet's top-level properties (xmp_properties), with
// keys made by `keys`.
XmpPropertyKeys inspect_undefined_extension_xmp_properties(const std::vector<XmpProperty>& xmp_properties,
                                                           const DeclaredProperties& properties, bool pdfa2_or_3,
                                                           XmpPropertyKeyMaker& keys);
// "key (undefined)" for each undeclared property and "key (type)" for each
// declared property whose value does not fit its declared type.
XmpPropertyKeys inspect_extension_xmp_value_types(const xml::Node& rdf_root, std::string_view text,
                                                  const ExtensionSchemaDefinitions& definitions, bool pdfa2_or_3);
XmpPropertyKeys inspect_extension_xmp_value_types(const std::vector<XmpProperty>& xmp_properties,
                                                  const ExtensionSchemaDefinitions& definitions, bool pdfa2_or_3,
                                                  XmpPropertyKeyMaker& keys);

// Whether one field of a structured value fits the declared type `type`
// (namespace, field name and the field's own type), with the declared types
// of the property's namespace.
bool extension_xmp_value_matches(const XmpProperty& field, const ExtensionTypeDefinition& type,
                                 const DeclaredValueTypes* declared);

// The schema findings of a packet, in the order of the intake: the extension
// schema issues, the two predefined checks, then the declarations and the
// two extension checks. The keys of the four sets share one copy of each
// namespace URI. `pdfa2_or_3` is the packet's PDF/A-2/3 flag
// (is_pdfa2_or_3_packet).
void inspect_xmp_schemas(const xml::Node& rdf_root, std::string_view text, bool pdfa2_or_3, XmpMetadata& metadata);
// As above, given the packet's top-level properties (xmp_properties).
void inspect_xmp_schemas(const xml::Node& rdf_root, std::string_view text, const std::vector<XmpProperty>& properties,
                         bool pdfa2_or_3, XmpMetadata& metadata);

}  // namespace vornel::metadata
