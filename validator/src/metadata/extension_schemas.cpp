/*
 * Checks the PDF/A extension schema definitions in an XMP packet and checks the packet's
 * properties against them. inspect_extension_schemas walks every pdfaExtension:schemas container
 * down through its schema, property, value type and field definitions and gathers numeric issue
 * codes. extension_schema_property_definitions turns the same containers into per-namespace maps
 * of declared properties and value types. The two property checks then look up each property's
 * namespace through ExtensionNamespaceResolver. inspect_xmp_schemas runs them in order, with the
 * predefined-schema checks, and shares one key maker among them. The only state kept between calls
 * is the static set of built-in type keys.
 */
#include "metadata/extension_schemas.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "metadata/predefined_schemas.hpp"
#include "metadata/property_view.hpp"
#include "metadata/schema_namespaces.hpp"

namespace vornel::metadata {

namespace {

namespace view = property_view;

// All lowercase and in alphabetical order; builtin_value_type_names hands out this same array.
constexpr std::array<std::string_view, 27> kBuiltinValueTypeNames = {
    "agentname", "any",      "boolean",  "cfapattern", "date",           "devicesettings", "dimensions",
    "flash",     "gpscoordinate", "integer", "job",    "lang alt",       "locale",         "mimetype",
    "oecf/sfr",  "propername", "rational", "real",     "renditionclass", "resourceevent",  "resourceref",
    "text",      "thumbnail", "uri",      "url",       "version",        "xpath",
};

// The fields each kind of definition may hold, and the prefix its namespace
// must be written with.
constexpr std::array<std::string_view, 5> kSchemaFields = {"schema", "namespaceURI", "prefix", "property",
                                                           "valueType"};
constexpr std::array<std::string_view, 4> kPropertyFields = {"name", "valueType", "category", "description"};
constexpr std::array<std::string_view, 5> kTypeFields = {"type", "namespaceURI", "prefix", "description", "field"};
constexpr std::array<std::string_view, 3> kFieldFields = {"name", "valueType", "description"};

// The built-in keys, built once and shared as the base of every set of
// known keys.
const KnownTypeKeys& builtin_known_type_keys() {
    // A function-local static, so it is built on first use and its initialisation is thread-safe
    // under C++11. Each KnownTypeKeys made with `&builtin_known_type_keys()` keeps a pointer to
    // it, which stays valid for the rest of the program.
    static const KnownTypeKeys keys(kBuiltinValueTypeNames);
    return keys;
}

// Prefixes that field_passes and sequence_is_in_order require each kind of definition's fields to
// be written with.
constexpr std::string_view kPdfaSchemaPrefix = "pdfaSchema";
constexpr std::string_view kPdfaPropertyPrefix = "pdfaProperty";
constexpr std::string_view kPdfaTypePrefix = "pdfaType";
constexpr std::string_view kPdfaFieldPrefix = "pdfaField";

// The first field F of namespace N among `properties`, or none.
std::optional<XmpProperty> first_field(const std::vector<XmpProperty>& properties, std::string_view uri,
                                       std::string_view name) {
    // A linear scan that returns a copy of the matching property, so later duplicates of the same
    // field are ignored by every check built on it.
    for (const XmpProperty& property : properties) {
        if (view::namespace_uri(property) == uri && view::local_name(property) == name) return property;
    }
    return std::nullopt;
}

// The last field F of namespace N that is an array of any kind, or none.
std::optional<XmpProperty> last_array_field(const std::vector<XmpProperty>& properties, std::string_view uri,
                                            std::string_view name) {
    // Occurrences that are not arrays are skipped, and each later array overwrites the earlier
    // one. The collection of definitions therefore reads the last array, while the checks judge
    // the first occurrence.
    std::optional<XmpProperty> last;
    for (const XmpProperty& property : properties) {
        if (view::namespace_uri(property) == uri && view::local_name(property) == name && view::array_kind(property)) {
            last = property;
        }
    }
    return last;
}

// The value of the first field F, when the field and its value exist.
std::optional<std::string_view> first_field_value(const std::vector<XmpProperty>& properties, std::string_view uri,
                                                  std::string_view name) {
    // A missing field and a missing value both give none.
    const auto field = first_field(properties, uri, name);
    if (!field) return std::nullopt;
    return view::value(*field);
}

bool written_with_prefix(const XmpProperty& property, std::string_view text, std::string_view prefix) {
    // view::prefix gives an optional, and an empty optional never equals a string_view. A property
    // written with no prefix therefore fails here, whereas sequence_is_in_order accepts it.
    return view::prefix(property, text) == prefix;
}

// A field passes when its first occurrence exists, is simple and is written
// with the prefix of its namespace.
bool field_passes(const std::vector<XmpProperty>& properties, std::string_view uri, std::string_view name,
                  std::string_view prefix, std::string_view text) {
    // Only the first occurrence is judged; a sound later duplicate does not rescue a bad first
    // one.
    const auto field = first_field(properties, uri, name);
    return field && view::is_simple(*field) && written_with_prefix(*field, text, prefix);
}

bool first_field_is_simple(const std::vector<XmpProperty>& properties, std::string_view uri, std::string_view name) {
    const auto field = first_field(properties, uri, name);
    return field && view::is_simple(*field);
}

// A definition resource is well formed when it holds only its own fields and
// the required ones are present and simple.
bool definition_is_valid(const xml::Node& item, std::string_view uri, std::span<const std::string_view> allowed,
                         std::span<const std::string_view> required) {
    // Undefined fields are checked over every child, but the required names are checked only on
    // their first occurrence.
    const std::vector<XmpProperty> properties = view::child_properties(item);
    if (has_undefined_fields(properties, uri, allowed)) return false;
    for (std::string_view name : required) {
        if (!first_field_is_simple(properties, uri, name)) return false;
    }
    return true;
}

// The first sequence field of a definition (pdfaSchema:property,
// pdfaSchema:valueType, pdfaType:field) is in order when it is an rdf:Seq
// of valid items and is written with no prefix or with its own.
bool sequence_is_in_order(const XmpProperty& sequence, std::string_view text, std::string_view prefix,
                          bool (*item_is_valid)(const xml::Node&)) {
    // Any other array kind fails, and so does a property that is no array at all.
    if (view::array_kind(sequence) != XmpArrayKind::Seq) return false;
    // One invalid item is enough to fail the whole sequence, so the caller records a single code
    // for it.
    for (const xml::Node* item : view::array_items(sequence)) {
        if (!item_is_valid(*item)) return false;
    }
    // Unlike field_passes, a sequence written without any prefix is accepted.
    const auto written = view::prefix(sequence, text);
    return !written || *written == prefix;
}

// A value type field (pdfaProperty:valueType, pdfaField:valueType) passes
// and names a known type.
bool value_type_field_is_known(const std::vector<XmpProperty>& properties, std::string_view uri,
                               std::string_view prefix, std::string_view text, const KnownTypeKeys& known) {
    // The known-type test runs only after the field is found to be simple and written with the
    // right prefix. A valueType written with a foreign prefix is reported even when it names a
    // built-in type.
    if (!field_passes(properties, uri, "valueType", prefix, text)) return false;
    const auto value = first_field_value(properties, uri, "valueType");
    return value && xmp_type_is_known(*value, known);
}

// The built-in type keys and those that the value type definitions of one
// schema definition name in their first pdfaType:type.
KnownTypeKeys known_type_keys_of_schema(const std::vector<XmpProperty>& schema_properties) {
    // The keys start from the shared built-in set and add only this schema's types. A type
    // declared in another schema definition is unknown here.
    KnownTypeKeys known(&builtin_known_type_keys());
    // Every valueType occurrence is read, whatever its array kind. Items without a pdfaType:type
    // add nothing.
    for (const XmpProperty& value_types : view::fields(schema_properties, schema_ns::pdfa_schema, "valueType")) {
        for (const xml::Node* item : view::array_items(value_types)) {
            const auto type = first_field_value(view::child_properties(*item), schema_ns::pdfa_type, "type");
            if (type) known.insert(xmp_type_key(*type));
        }
    }
    return known;
}

void inspect_property_definition(const xml::Node& item, std::string_view text, const KnownTypeKeys& known,
                                 std::set<std::uint8_t>& codes) {
    // The checks are independent, so one bad item can add several codes. The set merges repeats
    // across items.
    const std::vector<XmpProperty> properties = view::child_properties(item);
    const std::string_view uri = schema_ns::pdfa_property;
    if (has_undefined_fields(properties, uri, kPropertyFields)) codes.insert(kForeignDefinitionField);
    if (!field_passes(properties, uri, "name", kPdfaPropertyPrefix, text)) codes.insert(kPropertyName);
    if (!value_type_field_is_known(properties, uri, kPdfaPropertyPrefix, text, known)) codes.insert(kPropertyValueType);
    // The comparison is exact and case-sensitive. Example: "Internal" adds kPropertyCategory even
    // when the field itself passes.
    const auto category = first_field_value(properties, uri, "category");
    if (!field_passes(properties, uri, "category", kPdfaPropertyPrefix, text) || !category ||
        (*category != "internal" && *category != "external")) {
        codes.insert(kPropertyCategory);
    }
    if (!field_passes(properties, uri, "description", kPdfaPropertyPrefix, text)) codes.insert(kPropertyDescription);
}

void inspect_field_definition(const xml::Node& item, std::string_view text, const KnownTypeKeys& known,
                              std::set<std::uint8_t>& codes) {
    const std::vector<XmpProperty> properties = view::child_properties(item);
    const std::string_view uri = schema_ns::pdfa_field;
    if (has_undefined_fields(properties, uri, kFieldFields)) codes.insert(kForeignDefinitionField);
    if (!field_passes(properties, uri, "name", kPdfaFieldPrefix, text)) codes.insert(kFieldName);
    if (!value_type_field_is_known(properties, uri, kPdfaFieldPrefix, text, known)) codes.insert(kFieldValueType);
    if (!field_passes(properties, uri, "description", kPdfaFieldPrefix, text)) codes.insert(kFieldDescription);
}

void inspect_value_type_definition(const xml::Node& item, std::string_view text, const KnownTypeKeys& known,
                                   std::set<std::uint8_t>& codes) {
    const std::vector<XmpProperty> properties = view::child_properties(item);
    const std::string_view uri = schema_ns::pdfa_type;
    if (has_undefined_fields(properties, uri, kTypeFields)) codes.insert(kForeignDefinitionField);
    if (!field_passes(properties, uri, "type", kPdfaTypePrefix, text)) codes.insert(kTypeName);
    if (!field_passes(properties, uri, "namespaceURI", kPdfaTypePrefix, text)) codes.insert(kTypeNamespaceUri);
    if (!field_passes(properties, uri, "prefix", kPdfaTypePrefix, text)) codes.insert(kTypePrefix);
    if (!field_passes(properties, uri, "description", kPdfaTypePrefix, text)) codes.insert(kTypeDescription);
    // The order check reads only the first pdfaType:field occurrence, but the loop below inspects
    // the items of every occurrence that is an array of any kind.
    if (const auto sequence = first_field(properties, uri, "field")) {
        if (!sequence_is_in_order(*sequence, text, kPdfaTypePrefix, field_item_is_valid)) {
            codes.insert(kTypeFieldSequence);
        }
    }
    for (const XmpProperty& sequence : view::fields(properties, uri, "field")) {
        if (!view::array_kind(sequence)) continue;
        // Fields are judged against the known keys of the enclosing schema definition, which the
        // caller passes down.
        for (const xml::Node* field : view::array_items(sequence)) inspect_field_definition(*field, text, known, codes);
    }
}

// The value types of one schema definition, from its value type sequence.
DeclaredValueTypes collect_value_types(const std::optional<XmpProperty>& sequence) {
    DeclaredValueTypes types;
    // An absent sequence yields an empty map, which still replaces earlier value types of the same
    // namespace in the caller.
    if (!sequence) return types;
    for (const xml::Node* item : view::array_items(*sequence)) {
        const std::vector<XmpProperty> properties = view::child_properties(*item);
        const auto type_name = first_field_value(properties, schema_ns::pdfa_type, "type");
        // A type without a pdfaType:type is dropped, because it has no key to be found under.
        if (!type_name) continue;
        ExtensionTypeDefinition definition;
        if (const auto fields = last_array_field(properties, schema_ns::pdfa_type, "field")) {
            for (const xml::Node* field : view::array_items(*fields)) {
                const std::vector<XmpProperty> field_properties = view::child_properties(*field);
                const auto name = first_field_value(field_properties, schema_ns::pdfa_field, "name");
                const auto value_type = first_field_value(field_properties, schema_ns::pdfa_field, "valueType");
                if (name && value_type) {
                    // A later field of the same name replaces the earlier one.
                    definition.fields.insert_or_assign(std::string(*name), std::string(*value_type));
                }
            }
        }
        // A type with fields but no pdfaType:namespaceURI is dropped entirely. A type with no
        // fields is kept without a field namespace, and extension_xmp_value_matches then rejects
        // every field of it.
        if (!definition.fields.empty()) {
            const auto field_namespace = first_field_value(properties, schema_ns::pdfa_type, "namespaceURI");
            if (!field_namespace) continue;
            definition.field_namespace = std::string(*field_namespace);
        }
        // Types whose names give the same xmp_type_key collapse into one entry; the last one wins.
        types.insert_or_assign(xmp_type_key(*type_name), std::move(definition));
    }
    return types;
}

// What the extension checks need to know of one namespace URI, worked out
// once per URI of the parsed tree (found again by the address and length of
// the text it views, as the tree keeps one copy of each URI), so that a long
// URI is not compared again for every property of its namespace.
struct ExtensionNamespace {
    // Set when the URI is one of the XMP 2004 namespaces predefined for the PDF/A part in use. The
    // property checks then skip it before reading `properties`.
    bool predefined = false;
    // These point into the maps given to the resolver, so those maps must outlive it and stay
    // unchanged while it is in use.
    const DeclaredNamespaceProperties* properties = nullptr;  // none when nothing is declared
    // Also null whenever the resolver was built without value types.
    const DeclaredValueTypes* value_types = nullptr;
};

class ExtensionNamespaceResolver {
public:
    ExtensionNamespaceResolver(const DeclaredProperties& properties,
                               const std::map<std::string, DeclaredValueTypes, std::less<>>* value_types,
                               bool pdfa2_or_3)
        : properties_(properties), value_types_(value_types), pdfa2_or_3_(pdfa2_or_3) {}

    const ExtensionNamespace& resolve(std::string_view uri) {
        // The key is the view's address and length, not its text. Equal text held at two addresses
        // gets two entries, each resolved alike. std::map nodes do not move, so returned
        // references stay valid as entries are added.
        const auto [entry, added] =
            known_.try_emplace({reinterpret_cast<std::uintptr_t>(uri.data()), uri.size()});
        if (!added) return entry->second;
        ExtensionNamespace& found = entry->second;
        // The first lookup of a URI fills in all three fields; later calls return the cached entry
        // unchanged.
        found.predefined = predefined_xmp2004_namespace(pdfa2_or_3_, uri);
        if (const auto declared = properties_.find(uri); declared != properties_.end()) {
            found.properties = &declared->second;
        }
        if (value_types_ != nullptr) {
            if (const auto types = value_types_->find(uri); types != value_types_->end()) {
                found.value_types = &types->second;
            }
        }
        return found;
    }

private:
    const DeclaredProperties& properties_;
    const std::map<std::string, DeclaredValueTypes, std::less<>>* value_types_;
    bool pdfa2_or_3_;
    std::map<std::pair<std::uintptr_t, std::size_t>, ExtensionNamespace> known_;
};

}  // namespace

std::span<const std::string_view> builtin_value_type_names() { return kBuiltinValueTypeNames; }

std::set<std::uint8_t> inspect_extension_schemas(const xml::Node& rdf_root, std::string_view text) {
    // The result is empty when the packet has no pdfaExtension:schemas property.
    std::set<std::uint8_t> codes;
    for (const XmpProperty& property : view::document_properties(rdf_root, text)) {
        if (view::namespace_uri(property) != schema_ns::pdfa_extension || view::local_name(property) != "schemas") {
            continue;
        }
        // A container that is not a Bag or is not written with the pdfaExtension prefix adds
        // kContainerForm. Its items are still inspected below.
        if (view::array_kind(property) != XmpArrayKind::Bag ||
            !written_with_prefix(property, text, "pdfaExtension")) {
            codes.insert(kContainerForm);
        }
        for (const xml::Node* schema : view::array_items(property)) inspect_schema_definition(*schema, text, codes);
    }
    return codes;
}

void inspect_schema_definition(const xml::Node& schema, std::string_view text, std::set<std::uint8_t>& codes) {
    const std::vector<XmpProperty> properties = view::child_properties(schema);
    const std::string_view uri = schema_ns::pdfa_schema;
    // Each check adds its own code, and the set keeps one copy per code for the whole packet.
    if (has_undefined_fields(properties, uri, kSchemaFields)) codes.insert(kForeignDefinitionField);
    if (!field_passes(properties, uri, "schema", kPdfaSchemaPrefix, text)) codes.insert(kSchemaName);
    if (!field_passes(properties, uri, "namespaceURI", kPdfaSchemaPrefix, text)) codes.insert(kSchemaNamespaceUri);
    if (!field_passes(properties, uri, "prefix", kPdfaSchemaPrefix, text)) codes.insert(kSchemaPrefix);

    // Computed once here and shared by the property, value type and field checks of this schema.
    const KnownTypeKeys known = known_type_keys_of_schema(properties);

    if (const auto sequence = first_field(properties, uri, "property")) {
        if (!sequence_is_in_order(*sequence, text, kPdfaSchemaPrefix, property_item_is_valid)) {
            codes.insert(kSchemaPropertySequence);
        }
    }
    if (const auto sequence = first_field(properties, uri, "valueType")) {
        if (!sequence_is_in_order(*sequence, text, kPdfaSchemaPrefix, value_type_item_is_valid)) {
            codes.insert(kSchemaValueTypeSequence);
        }
    }
    // The order checks above read only the first occurrence; these loops inspect the items of
    // every occurrence that is an array of any kind.
    for (const XmpProperty& sequence : view::fields(properties, uri, "property")) {
        if (!view::array_kind(sequence)) continue;
        for (const xml::Node* item : view::array_items(sequence)) {
            inspect_property_definition(*item, text, known, codes);
        }
    }
    for (const XmpProperty& sequence : view::fields(properties, uri, "valueType")) {
        if (!view::array_kind(sequence)) continue;
        for (const xml::Node* item : view::array_items(sequence)) {
            inspect_value_type_definition(*item, text, known, codes);
        }
    }
}

bool property_item_is_valid(const xml::Node& item) {
    // Every allowed field is also required here: allowed and required are the same list.
    return definition_is_valid(item, schema_ns::pdfa_property, kPropertyFields, kPropertyFields);
}

bool value_type_item_is_valid(const xml::Node& item) {
    // pdfaType:field is the only allowed field left out of the required list, so a value type with
    // no fields is valid.
    static constexpr std::array<std::string_view, 4> required = {"type", "namespaceURI", "prefix", "description"};
    return definition_is_valid(item, schema_ns::pdfa_type, kTypeFields, required);
}

bool field_item_is_valid(const xml::Node& item) {
    return definition_is_valid(item, schema_ns::pdfa_field, kFieldFields, kFieldFields);
}

bool has_undefined_fields(std::span<const XmpProperty> properties, std::string_view namespace_uri,
                          std::span<const std::string_view> names) {
    // Empty input gives false. The first child outside the namespace, or with an unlisted local
    // name, gives true at once.
    for (const XmpProperty& property : properties) {
        if (view::namespace_uri(property) != namespace_uri) return true;
        bool listed = false;
        for (std::string_view name : names) listed = listed || view::local_name(property) == name;
        if (!listed) return true;
    }
    return false;
}

ExtensionSchemaDefinitions extension_schema_property_definitions(const xml::Node& rdf_root) {
    ExtensionSchemaDefinitions definitions;
    // Containers are read here whatever their array kind or prefix; inspect_extension_schemas
    // reports those faults separately.
    for (const xml::Node* container : view::property_nodes(rdf_root, schema_ns::pdfa_extension, "schemas")) {
        for (const xml::Node* schema : view::array_items(XmpProperty::element(*container))) {
            const std::vector<XmpProperty> properties = view::child_properties(*schema);
            const auto namespace_uri = first_field_value(properties, schema_ns::pdfa_schema, "namespaceURI");
            // A schema without namespaceURI, or without a property sequence that is an array, is
            // skipped entirely, and its value types are not recorded either.
            if (!namespace_uri) continue;
            const auto property_sequence = last_array_field(properties, schema_ns::pdfa_schema, "property");
            if (!property_sequence) continue;

            DeclaredValueTypes value_types =
                collect_value_types(last_array_field(properties, schema_ns::pdfa_schema, "valueType"));
            // Unlike known_type_keys_of_schema, only the types that collect_value_types kept are
            // known. A type dropped for a missing namespaceURI cannot be used by a property here.
            KnownTypeKeys known(&builtin_known_type_keys());
            for (const auto& [key, definition] : value_types) known.insert(key);

            DeclaredNamespaceProperties declared;
            for (const xml::Node* item : view::array_items(*property_sequence)) {
                const std::vector<XmpProperty> item_properties = view::child_properties(*item);
                const auto name = first_field_value(item_properties, schema_ns::pdfa_property, "name");
                const auto value_type = first_field_value(item_properties, schema_ns::pdfa_property, "valueType");
                if (!name || !value_type || !xmp_type_is_known(*value_type, known)) continue;
                // Within one schema the first declaration of a name wins; a property with an
                // unknown value type is left undeclared.
                declared.try_emplace(std::string(*name), *value_type);
            }

            // A later definition of the same namespace replaces the earlier
            // one's declarations, even with none of its own.
            if (declared.empty()) {
                // Example: schema 1 declares a and b for namespace N, and schema 2 for N declares
                // nothing usable. The entry for N is erased, so a and b both become undefined.
                if (const auto earlier = definitions.properties.find(*namespace_uri);
                    earlier != definitions.properties.end()) {
                    definitions.properties.erase(earlier);
                }
            } else {
                definitions.properties.insert_or_assign(std::string(*namespace_uri), std::move(declared));
            }
            // Value types are always replaced by the later definition, even with an empty map.
            definitions.value_types.insert_or_assign(std::string(*namespace_uri), std::move(value_types));
        }
    }
    return definitions;
}

XmpPropertyKeys inspect_undefined_extension_xmp_properties(const xml::Node& rdf_root, std::string_view text,
                                                           const DeclaredProperties& properties, bool pdfa2_or_3) {
    // A key maker of its own, so these keys are not shared with the other checks.
    XmpPropertyKeyMaker keys;
    return inspect_undefined_extension_xmp_properties(view::xmp_properties(rdf_root, text), properties, pdfa2_or_3,
                                                      keys);
}

XmpPropertyKeys inspect_undefined_extension_xmp_properties(const std::vector<XmpProperty>& xmp_properties,
                                                           const DeclaredProperties& properties, bool pdfa2_or_3,
                                                           XmpPropertyKeyMaker& keys) {
    std::vector<XmpPropertyKey> undefined;
    ExtensionNamespaceResolver resolver(properties, nullptr, pdfa2_or_3);
    for (const XmpProperty& property : xmp_properties) {
        const auto uri = view::namespace_uri(property);
        // Properties without a namespace URI are skipped rather than reported.
        if (!uri) continue;
        const ExtensionNamespace& found = resolver.resolve(*uri);
        if (found.predefined) continue;
        const std::string_view name = view::local_name(property);
        if (found.properties == nullptr || !found.properties->contains(name)) {
            // Both an undeclared namespace and a name missing from a declared one count as
            // undefined.
            undefined.push_back(keys.key(*uri, name));
        }
    }
    return xmp_property_key_set(std::move(undefined));
}

XmpPropertyKeys inspect_extension_xmp_value_types(const xml::Node& rdf_root, std::string_view text,
                                                  const ExtensionSchemaDefinitions& definitions, bool pdfa2_or_3) {
    XmpPropertyKeyMaker keys;
    return inspect_extension_xmp_value_types(view::xmp_properties(rdf_root, text), definitions, pdfa2_or_3, keys);
}

XmpPropertyKeys inspect_extension_xmp_value_types(const std::vector<XmpProperty>& xmp_properties,
                                                  const ExtensionSchemaDefinitions& definitions, bool pdfa2_or_3,
                                                  XmpPropertyKeyMaker& keys) {
    std::vector<XmpPropertyKey> mismatches;
    ValueTypeMatcher matcher;
    ExtensionNamespaceResolver resolver(definitions.properties, &definitions.value_types, pdfa2_or_3);
    for (const XmpProperty& property : xmp_properties) {
        const auto uri = view::namespace_uri(property);
        if (!uri) continue;
        const ExtensionNamespace& found = resolver.resolve(*uri);
        if (found.predefined) continue;
        const std::string_view name = view::local_name(property);
        // The value-initialised iterator is a placeholder. When `properties` is null the condition
        // below short-circuits before it is compared or read.
        const auto declared =
            found.properties == nullptr ? DeclaredNamespaceProperties::const_iterator{} : found.properties->find(name);
        if (found.properties == nullptr || declared == found.properties->end()) {
            // Undefined properties appear here too, marked " (undefined)". A mismatch is marked
            // with its declared type in parentheses, e.g. " (Integer)".
            mismatches.push_back(keys.key(*uri, name, " (undefined)"));
            continue;
        }
        // found.value_types lets value_type_matches resolve types declared in the same namespace;
        // it is null when none were declared there.
        if (!matcher.matches(property, declared->second, found.value_types)) {
            mismatches.push_back(keys.key(*uri, name, " (" + declared->second + ")"));
        }
    }
    return xmp_property_key_set(std::move(mismatches));
}

bool extension_xmp_value_matches(const XmpProperty& field, const ExtensionTypeDefinition& type,
                                 const DeclaredValueTypes* declared) {
    // The field must lie in the type's field namespace and carry a listed name. Only then is its
    // value judged against that field's value type.
    if (!type.field_namespace || view::namespace_uri(field) != *type.field_namespace) return false;
    const auto entry = type.fields.find(std::string(view::local_name(field)));
    if (entry == type.fields.end()) return false;
    return value_type_matches(field, entry->second, declared);
}

void inspect_xmp_schemas(const xml::Node& rdf_root, std::string_view text, bool pdfa2_or_3, XmpMetadata& metadata) {
    // The document's properties are gathered once and shared by every check in the overload below.
    inspect_xmp_schemas(rdf_root, text, view::xmp_properties(rdf_root, text), pdfa2_or_3, metadata);
}

void inspect_xmp_schemas(const xml::Node& rdf_root, std::string_view text, const std::vector<XmpProperty>& properties,
                         bool pdfa2_or_3, XmpMetadata& metadata) {
    // Each result member is assigned, replacing whatever `metadata` held.
    metadata.extension_schema_issues = inspect_extension_schemas(rdf_root, text);
    // One key maker serves all four key-producing checks that follow.
    XmpPropertyKeyMaker keys;
    metadata.undefined_predefined_properties = inspect_predefined_xmp_properties(properties, pdfa2_or_3, keys);
    metadata.predefined_value_type_mismatches = inspect_predefined_xmp_value_types(properties, pdfa2_or_3, keys);
    // Built once and shared by both extension checks, so definitions are read from the tree a
    // single time.
    const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(rdf_root);
    metadata.undefined_extension_properties =
        inspect_undefined_extension_xmp_properties(properties, definitions.properties, pdfa2_or_3, keys);
    metadata.extension_value_type_mismatches =
        inspect_extension_xmp_value_types(properties, definitions, pdfa2_or_3, keys);
}

}  // namespace vornel::metadata
