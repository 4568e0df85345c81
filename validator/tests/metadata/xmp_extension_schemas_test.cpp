/*
 * Tests the checks on PDF/A extension schema declarations in XMP: the issue codes for malformed
 * declarations, the property and value type tables collected from them, and how used properties
 * are held to those tables. Packet wraps a description string in an x:xmpmeta/rdf:RDF root that
 * carries every needed namespace, then runs the inspection functions on the parsed tree. The
 * string builders nest field, type, property and schema definitions into a container, and the
 * tests swap single elements in or out to provoke each code. The last two tests run the same
 * checks through parse_xmp and through full PDF/A-2u validation of a built file.
 */
#include "metadata/extension_schemas.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "metadata/packet.hpp"
#include "metadata/parse.hpp"
#include "metadata/predefined_schemas.hpp"
#include "metadata/property_view.hpp"
#include "platform/xml/tree.hpp"
#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"
#include "support/xmp_tree.hpp"

namespace vornel::metadata {
namespace {

using Codes = std::set<std::uint8_t>;
using Set = XmpPropertyKeys;

// Declared once on x:xmpmeta so every fixture can use these prefixes without declaring them. The
// ext, sch and prop prefixes map to the pdfa URIs so tests can show that the literal prefix text
// matters, not just the namespace.
const std::string kNamespaces =
    " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns:x='adobe:ns:meta/'"
    " xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'"
    " xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#'"
    " xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'"
    " xmlns:pdfaType='http://www.aiim.org/pdfa/ns/type#'"
    " xmlns:pdfaField='http://www.aiim.org/pdfa/ns/field#'"
    // The same namespaces under other prefixes.
    " xmlns:ext='http://www.aiim.org/pdfa/ns/extension/' xmlns:sch='http://www.aiim.org/pdfa/ns/schema#'"
    " xmlns:prop='http://www.aiim.org/pdfa/ns/property#'"
    " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:xmpDM='http://ns.adobe.com/xmp/1.0/DynamicMedia/' xmlns:ex='urn:ex' xmlns:pt='urn:point'";

// A parsed packet: `descriptions` is the content of rdf:RDF.
class Packet : public test::XmpTree {
public:
    // The descriptions are spliced in raw, so each one must be well-formed XML that uses only
    // prefixes bound in kNamespaces.
    explicit Packet(const std::string& descriptions)
        : XmpTree("<x:xmpmeta" + kNamespaces + "><rdf:RDF>" + descriptions + "</rdf:RDF></x:xmpmeta>") {}

    // Issue codes about the shape of the declarations themselves; a packet with no container gives
    // an empty set.
    Codes codes() const { return inspect_extension_schemas(rdf_root(), text()); }
    // Recomputed on each call; undeclared and mismatches call it again rather than caching it.
    ExtensionSchemaDefinitions definitions() const { return extension_schema_property_definitions(rdf_root()); }
    // Reads every pdfaid:part value in the packet; the result decides whether xmpDM and
    // pdfaid:corr count as predefined (see PredefinedNamespacesFollowThePart).
    bool pdfa2_or_3() const {
        return is_pdfa2_or_3_packet(
            property_view::property_values(rdf_root(), text(), "http://www.aiim.org/pdfa/ns/id/", "part"));
    }
    // Keys come back as "{namespace}name"; only the declared property table is consulted, not the
    // value types.
    Set undeclared() const {
        return inspect_undefined_extension_xmp_properties(rdf_root(), text(), definitions().properties, pdfa2_or_3());
    }
    // Entries are "{namespace}name (type)", where type is the declared type text or "undefined"
    // when no declaration exists.
    Set mismatches() const { return inspect_extension_xmp_value_types(rdf_root(), text(), definitions(), pdfa2_or_3()); }
};

// Builders of the declaration structure.
std::string element(const std::string& name, const std::string& content) {
    // No escaping: name and content go in verbatim, so content may itself be markup.
    return "<" + name + ">" + content + "</" + name + ">";
}
// rdf:parseType='Resource' makes the list item a struct whose child elements are its fields.
std::string resource(const std::string& fields) { return "<rdf:li rdf:parseType='Resource'>" + fields + "</rdf:li>"; }
std::string seq(const std::string& items) { return "<rdf:Seq>" + items + "</rdf:Seq>"; }
std::string bag(const std::string& items) { return "<rdf:Bag>" + items + "</rdf:Bag>"; }

// The defaults give a field x of type Integer, which the default type_definition uses.
std::string field_definition(const std::string& name = "x", const std::string& type = "Integer") {
    return resource(element("pdfaField:name", name) + element("pdfaField:valueType", type) +
                    element("pdfaField:description", "d"));
}
// With no fields the pdfaType:field element is left out entirely; an empty namespace_uri string
// drops the namespace element.
std::string type_definition(const std::string& fields = field_definition(), const std::string& type = "Point",
                            const std::string& namespace_uri = element("pdfaType:namespaceURI", "urn:point")) {
    return resource(element("pdfaType:type", type) + namespace_uri + element("pdfaType:prefix", "pt") +
                    element("pdfaType:description", "d") +
                    (fields.empty() ? "" : element("pdfaType:field", seq(fields))));
}
// The default category "internal" is lowercase; tests pass "Internal" or " external" to trigger
// code 10.
std::string property_definition(const std::string& name = "size", const std::string& type = "Point",
                                const std::string& category = "internal") {
    return resource(element("pdfaProperty:name", name) + element("pdfaProperty:valueType", type) +
                    element("pdfaProperty:category", category) + element("pdfaProperty:description", "d"));
}
// A schema definition resource for `uri`; `properties` and `types` are the
// items of its sequences, left out when empty.
std::string schema_definition(const std::string& properties = property_definition(),
                              const std::string& types = type_definition(), const std::string& uri = "urn:ex") {
    // Defaults build a schema for urn:ex with prefix ex declaring property size of type Point, and
    // Point with field pt:x of type Integer.
    return resource(element("pdfaSchema:schema", "Example") + element("pdfaSchema:namespaceURI", uri) +
                    element("pdfaSchema:prefix", "ex") +
                    (properties.empty() ? "" : element("pdfaSchema:property", seq(properties))) +
                    (types.empty() ? "" : element("pdfaSchema:valueType", seq(types))));
}
// The container is an rdf:Bag, the form that yields no code 2.
std::string container(const std::string& schemas) { return element("pdfaExtension:schemas", bag(schemas)); }
// rdf:about='' is what the packet's descriptions carry; the checks read the first description's
// fields and siblings alike.
std::string description(const std::string& content) {
    return "<rdf:Description rdf:about=''>" + content + "</rdf:Description>";
}

// Replaces the first occurrence of `from` in `text`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first match is replaced, so a fragment that appears twice in a fixture changes at
    // its first spot only.
    const std::size_t at = text.find(from);
    // A missing fragment fails the test at once rather than quietly leaving the fixture unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Adds `fields` at the end of a definition resource.
std::string with_fields(std::string definition, const std::string& fields) {
    // rfind finds the closing tag of the outermost resource, so the fields land at the end of the
    // definition, not inside a nested item.
    return definition.insert(definition.rfind("</rdf:li>"), fields);
}

TEST(XmpExtensionSchemas, WellFormedSchemaHasNoIssues) {
    const Packet packet(description(container(schema_definition())));
    EXPECT_EQ(packet.codes(), Codes{});
    const ExtensionSchemaDefinitions definitions = packet.definitions();
    // Properties map namespace URI to property name and declared type text, here urn:ex → size →
    // Point.
    EXPECT_EQ(definitions.properties, (DeclaredProperties{{"urn:ex", {{"size", "Point"}}}}));
    ASSERT_EQ(definitions.value_types.size(), 1u);
    ExtensionTypeDefinition point;
    point.field_namespace = "urn:point";
    point.fields = {{"x", "Integer"}};
    // The value type key is the type name lowercased ("Point" → "point"), and the field namespace
    // comes from pdfaType:namespaceURI.
    EXPECT_EQ(definitions.value_types.at("urn:ex"), (DeclaredValueTypes{{"point", point}}));
}

// Each case swaps or removes one element of the good schema and pins the full code set, so any
// extra code a defect triggers is part of the expectation.
TEST(XmpExtensionSchemas, EachIssueCodeHasItsFixture) {
    const std::string good = schema_definition();
    // Codes compare as a set, so order and duplicates play no part.
    const struct {
        const char* what;
        std::string body;
        Codes codes;
    } cases[] = {
        {"foreign schema field", container(with_fields(good, "<ex:note>1</ex:note>")), {1}},
        {"foreign field of a field definition",
         container(schema_definition(property_definition(),
                                     type_definition(resource(element("pdfaField:name", "x") +
                                                              element("pdfaField:valueType", "Integer") +
                                                              element("pdfaField:description", "d") +
                                                              element("pdfaField:extra", "e"))))),
         {1, 16}},
        {"container as a sequence", element("pdfaExtension:schemas", seq(good)), {2}},
        {"container with another prefix", element("ext:schemas", bag(good)), {2}},
        {"schema name missing", container(replaced(good, element("pdfaSchema:schema", "Example"), "")), {3}},
        {"schema name as a structure",
         container(replaced(good, element("pdfaSchema:schema", "Example"),
                            "<pdfaSchema:schema rdf:parseType='Resource'/>")),
         {3}},
        {"schema name with another prefix",
         container(replaced(good, element("pdfaSchema:schema", "Example"), element("sch:schema", "Example"))),
         {3}},
        {"namespace URI missing", container(replaced(good, element("pdfaSchema:namespaceURI", "urn:ex"), "")), {4}},
        {"schema prefix missing", container(replaced(good, element("pdfaSchema:prefix", "ex"), "")), {5}},
        {"property sequence as a bag",
         container(replaced(good, element("pdfaSchema:property", seq(property_definition())),
                            element("pdfaSchema:property", bag(property_definition())))),
         {6}},
        {"property sequence with another prefix",
         container(replaced(good, element("pdfaSchema:property", seq(property_definition())),
                            element("sch:property", seq(property_definition())))),
         {6}},
        {"value type sequence as a bag",
         container(replaced(good, element("pdfaSchema:valueType", seq(type_definition())),
                            element("pdfaSchema:valueType", bag(type_definition())))),
         {7}},
        {"property name missing", container(replaced(good, element("pdfaProperty:name", "size"), "")), {6, 8}},
        {"property name with another prefix",
         container(replaced(good, element("pdfaProperty:name", "size"), element("prop:name", "size"))),
         {8}},
        {"unknown property type", container(schema_definition(property_definition("size", "Widget"))), {9}},
        {"property category capitalised",
         container(schema_definition(property_definition("size", "Point", "Internal"))),
         {10}},
        {"property category padded",
         container(schema_definition(property_definition("size", "Point", " external"))),
         {10}},
        {"property description missing",
         container(replaced(good, element("pdfaProperty:description", "d"), "")),
         {6, 11}},
        {"type name missing", container(replaced(good, element("pdfaType:type", "Point"), "")), {7, 9, 12}},
        {"type namespace missing",
         container(replaced(good, element("pdfaType:namespaceURI", "urn:point"), "")),
         {7, 13}},
        {"type prefix missing", container(replaced(good, element("pdfaType:prefix", "pt"), "")), {7, 14}},
        {"type description missing", container(replaced(good, element("pdfaType:description", "d"), "")), {7, 15}},
        {"field sequence as a bag",
         container(replaced(good, element("pdfaType:field", seq(field_definition())),
                            element("pdfaType:field", bag(field_definition())))),
         {16}},
        {"field name missing", container(replaced(good, element("pdfaField:name", "x"), "")), {16, 17}},
        {"unknown field type",
         container(schema_definition(property_definition(), type_definition(field_definition("x", "Widget")))),
         {18}},
        {"field description missing", container(replaced(good, element("pdfaField:description", "d"), "")), {16, 19}},
    };
    // Each case gets a fresh Packet; c.what names the failing case in the output.
    for (const auto& c : cases) EXPECT_EQ(Packet(description(c.body)).codes(), c.codes) << c.what;
}

// Edge cases where a fixture reads as valid to the eye but breaks the required structure.
TEST(XmpExtensionSchemas, FormsThatLookRightButAreNot) {
    // A schema definition whose rdf:li holds an rdf:Description: the
    // description is a foreign field and the schema fields are missing.
    const std::string fields = element("pdfaSchema:schema", "S") + element("pdfaSchema:namespaceURI", "urn:ex") +
                               element("pdfaSchema:prefix", "ex") +
                               element("pdfaSchema:property", seq(property_definition("size", "Text")));
    const Packet nested(description(container("<rdf:li><rdf:Description>" + fields + "</rdf:Description></rdf:li>")));
    // Code 1 for the rdf:Description as a foreign field of the list item; codes 3, 4 and 5 because
    // the schema name, namespace URI and prefix sit inside it, not on the item.
    EXPECT_EQ(nested.codes(), (Codes{1, 3, 4, 5}));
    // Nothing is collected from the nested form, so every property of urn:ex would count as
    // undeclared.
    EXPECT_TRUE(nested.definitions().properties.empty());

    // Schema fields in a default namespace: no prefix, so codes 3 to 5, but
    // the sequences written without a prefix pass.
    const std::string unprefixed =
        "<rdf:li rdf:parseType='Resource' xmlns='http://www.aiim.org/pdfa/ns/schema#'>"
        "<schema>S</schema><namespaceURI>urn:ex</namespaceURI><prefix>ex</prefix>"
        "<property>" + seq(property_definition("size", "Text")) + "</property>"
        "<valueType>" + seq(type_definition()) + "</valueType></rdf:li>";
    const Packet default_namespace(description(container(unprefixed)));
    // No code 6 or 7: the unprefixed property and valueType sequences pass even though the name,
    // URI and prefix fields raise codes.
    EXPECT_EQ(default_namespace.codes(), (Codes{3, 4, 5}));
    // The declarations are still collected despite codes 3 to 5.
    EXPECT_EQ(default_namespace.definitions().properties, (DeclaredProperties{{"urn:ex", {{"size", "Text"}}}}));

    // A container written as a sequence is still collected.
    const Packet as_seq(description(element("pdfaExtension:schemas", seq(schema_definition()))));
    // Only code 2 for the container form; the schema inside it is still checked and collected.
    EXPECT_EQ(as_seq.codes(), Codes{2});
    EXPECT_EQ(as_seq.definitions().properties.size(), 1u);

    // A type declared only by another schema definition is unknown here.
    const std::string other_types = schema_definition(property_definition("a", "Text"), type_definition(), "urn:other");
    // urn:other declares Point; the urn:ex schema uses Point but passes "" for types, so it has
    // none of its own.
    const Packet elsewhere(
        description(container(other_types + schema_definition(property_definition(), "")) + "<ex:size>1</ex:size>"));
    // Code 9 (unknown property type) because type lookup is per schema definition.
    EXPECT_EQ(elsewhere.codes(), Codes{9});
    // A definition with an unknown type is not collected, so ex:size has no declaration at all.
    EXPECT_EQ(elsewhere.undeclared(), Set{"{urn:ex}size"});
}

TEST(XmpExtensionSchemas, DeclarationsAreCollectedAndReplaced) {
    // Builds one container from the given schema resources and returns only the collected
    // properties.
    const auto properties_of = [](const std::string& schemas) {
        return Packet(description(container(schemas))).definitions().properties;
    };
    const DeclaredProperties first = {{"urn:ex", {{"a", "Text"}}}};
    const std::string schema_a = schema_definition(property_definition("a", "Text"), "");
    const std::string schema_b = schema_definition(property_definition("b", "Integer"), "");
    // The empty rdf:Seq differs from no_sequence: the first clears earlier declarations, the
    // second leaves them.
    const std::string empty_sequence =
        with_fields(schema_definition("", ""), element("pdfaSchema:property", "<rdf:Seq/>"));
    const std::string no_sequence = schema_definition("", "");

    EXPECT_EQ(properties_of(schema_a), first);
    // A later definition for the same namespace replaces the earlier one whole: a is gone, only b
    // remains.
    EXPECT_EQ(properties_of(schema_a + schema_b), (DeclaredProperties{{"urn:ex", {{"b", "Integer"}}}}));
    // An empty property sequence replaces with nothing and removes the urn:ex entry altogether.
    EXPECT_EQ(properties_of(schema_a + empty_sequence), DeclaredProperties{});
    // A definition with no property sequence does not touch what an earlier one declared.
    EXPECT_EQ(properties_of(schema_a + no_sequence), first);
    // Replacement is per namespace; two containers count as one sequence.
    const std::string other = schema_definition(property_definition("c", "Text"), "", "urn:other");
    // urn:other is kept alongside, while schema_b in the second container still replaces schema_a
    // from the first.
    EXPECT_EQ(Packet(description(container(schema_a) + container(other + schema_b))).definitions().properties,
              (DeclaredProperties{{"urn:ex", {{"b", "Integer"}}}, {"urn:other", {{"c", "Text"}}}}));

    // Within one definition the first property wins, the last value type
    // and the last field.
    const std::string twice = schema_definition(property_definition("a", "Text") + property_definition("a", "Integer"),
                                                type_definition(field_definition("x", "Integer") +
                                                                field_definition("x", "Real")) +
                                                    type_definition(field_definition("y", "Text")));
    // The first type has x twice (Integer, then Real); the second type, also named Point, has only
    // y.
    const auto definitions = Packet(description(container(twice))).definitions();
    // The duplicate a of type Integer is dropped; a keeps Text.
    EXPECT_EQ(definitions.properties, first);
    ExtensionTypeDefinition point;
    point.field_namespace = "urn:point";
    point.fields = {{"y", "Text"}};
    // The second Point replaces the first whole, so x vanishes rather than merging with y.
    EXPECT_EQ(definitions.value_types.at("urn:ex"), (DeclaredValueTypes{{"point", point}}));

    // Definitions without a namespace URI, or with an unknown type, give
    // nothing; a value type without fields has no field namespace.
    EXPECT_EQ(properties_of(replaced(schema_a, element("pdfaSchema:namespaceURI", "urn:ex"), "")),
              DeclaredProperties{});
    // Widget is neither builtin nor declared, so the whole definition is dropped.
    EXPECT_EQ(properties_of(schema_definition(property_definition("a", "Widget"), "")), DeclaredProperties{});
    const auto plain = Packet(description(container(schema_definition(property_definition("a", "Flag"),
                                                                      type_definition("", "Flag")))))
                           .definitions();
    EXPECT_EQ(plain.properties, (DeclaredProperties{{"urn:ex", {{"a", "Flag"}}}}));
    // A declared type with no fields counts as known (Flag is accepted for property a), and its
    // entry is an empty ExtensionTypeDefinition.
    EXPECT_EQ(plain.value_types.at("urn:ex"), (DeclaredValueTypes{{"flag", ExtensionTypeDefinition{}}}));
}

// The type's namespace URI is left out while it keeps a field.
TEST(XmpExtensionSchemas, TypeWithFieldsButNoNamespaceIsKnownYetNotCollected) {
    const std::string schema =
        schema_definition(property_definition(), type_definition(field_definition(), "Point", ""));
    const Packet packet(description(container(schema) + "<ex:size rdf:parseType='Resource'/>"));
    // Codes 7 and 13 come from the missing namespace, but no code 9: the type still counts as
    // known for the property's type check.
    EXPECT_EQ(packet.codes(), (Codes{7, 13}));
    // The property is not collected because its type did not make it into the value type table.
    EXPECT_TRUE(packet.definitions().properties.empty());
    EXPECT_EQ(packet.undeclared(), Set{"{urn:ex}size"});
    // With no collected declaration the mismatch carries "undefined" rather than "Point".
    EXPECT_EQ(packet.mismatches(), Set{"{urn:ex}size (undefined)"});
}

TEST(XmpExtensionSchemas, PropertiesAreHeldToTheirDeclarations) {
    // Without any container every property outside the predefined
    // namespaces is undeclared.
    const Packet bare(description("<ex:own>1</ex:own><dc:title><rdf:Alt/></dc:title>"));
    EXPECT_EQ(bare.codes(), Codes{});
    EXPECT_EQ(bare.undeclared(), Set{"{urn:ex}own"});
    // An undeclared extension property shows up in both sets, once as undeclared and once as
    // "(undefined)".
    EXPECT_EQ(bare.mismatches(), Set{"{urn:ex}own (undefined)"});

    const std::string declared = container(schema_definition());
    const auto value = [](const std::string& fields) {
        return "<ex:size rdf:parseType='Resource'>" + fields + "</ex:size>";
    };
    // pt:x is in urn:point with an integer value, matching the declared Point struct.
    const Packet fits(description(declared + value("<pt:x>3</pt:x>")));
    EXPECT_EQ(fits.undeclared(), Set{});
    EXPECT_EQ(fits.mismatches(), Set{});
    // Three ways to miss the struct: a non-integer x, a field z Point does not declare, and x in
    // the schema namespace instead of the type's.
    for (const std::string& fields : {std::string("<pt:x>three</pt:x>"), std::string("<pt:z>3</pt:z>"),
                                      std::string("<ex:x>3</ex:x>")}) {
        const Packet misfit(description(declared + value(fields)));
        EXPECT_EQ(misfit.undeclared(), Set{}) << fields;
        // The property is declared, so it is never undeclared; only the value shape fails,
        // labelled with the declared type.
        EXPECT_EQ(misfit.mismatches(), Set{"{urn:ex}size (Point)"}) << fields;
    }
    // The declared type text is kept as written.
    const Packet spaced(description(container(schema_definition(property_definition("n", " Integer"), "")) +
                                    "<ex:n>x</ex:n>"));
    // " Integer" is not trimmed and the label repeats it with its leading space.
    EXPECT_EQ(spaced.mismatches(), Set{"{urn:ex}n ( Integer)"});
}

// Whether xmpDM counts as predefined depends on the pdfaid:part value.
TEST(XmpExtensionSchemas, PredefinedNamespacesFollowThePart) {
    const std::string dm = "<xmpDM:tapeName>T</xmpDM:tapeName>";
    const std::string dm_schema = container(schema_definition(property_definition("tapeName", "Integer"), "",
                                                              "http://ns.adobe.com/xmp/1.0/DynamicMedia/"));
    const std::string key = "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}tapeName";
    // Under part 2 xmpDM is predefined, so the extension declaration of tapeName as Integer is
    // ignored and "T" passes.
    const Packet part2(description("<pdfaid:part>2</pdfaid:part>" + dm + dm_schema));
    EXPECT_EQ(part2.undeclared(), Set{});
    EXPECT_EQ(part2.mismatches(), Set{});
    const Packet part1(description("<pdfaid:part>1</pdfaid:part>" + dm));
    // Under part 1 xmpDM is an extension namespace and needs a declaration.
    EXPECT_EQ(part1.undeclared(), Set{key});
    EXPECT_EQ(part1.mismatches(), Set{key + " (undefined)"});
    const Packet part1_declared(description("<pdfaid:part>1</pdfaid:part>" + dm + dm_schema));
    EXPECT_EQ(part1_declared.undeclared(), Set{});
    // Once declared under part 1, tapeName is held to Integer and "T" fails.
    EXPECT_EQ(part1_declared.mismatches(), Set{key + " (Integer)"});

    // A predefined namespace is never held to an extension declaration.
    const Packet dc(description("<dc:source>s</dc:source>" +
                                container(schema_definition(property_definition("source", "Integer"), "",
                                                            "http://purl.org/dc/elements/1.1/"))));
    // dc:source "s" would fail Integer, yet no mismatch: the predefined table wins over any
    // extension declaration.
    EXPECT_EQ(dc.mismatches(), Set{});
}

// Checks the helper functions and the combined inspection on small hand-built inputs.
TEST(XmpExtensionSchemas, HelperPredicates) {
    const Packet packet(
        description("<ex:p rdf:parseType='Resource' xml:lang='en'><ex:a>1</ex:a><pt:b>2</pt:b></ex:p>"));
    const auto properties = property_view::xmp_properties(packet.rdf_root(), packet.text());
    ASSERT_EQ(properties.size(), 1u);
    const auto fields = property_view::child_properties(properties.front().node());
    ASSERT_EQ(fields.size(), 2u);  // xml:lang and rdf:parseType are not fields
    const std::string_view a_and_b[] = {"a", "b"};
    // True although b is listed: b is in pt's namespace (urn:point), not urn:ex, so it is
    // undefined there.
    EXPECT_TRUE(has_undefined_fields(fields, "urn:ex", a_and_b));
    // Only ex:a is left, and a is a defined name.
    EXPECT_FALSE(has_undefined_fields(std::span(fields).first(1), "urn:ex", a_and_b));
    // An empty name list makes any field undefined.
    EXPECT_TRUE(has_undefined_fields(std::span(fields).first(1), "urn:ex", {}));
    // With no fields nothing can be undefined, whatever the name list.
    EXPECT_FALSE(has_undefined_fields({}, "urn:ex", {}));
    // Pins the count of builtin type names; adding or removing one must update this number.
    EXPECT_EQ(builtin_value_type_names().size(), 27u);

    // The combined inspection fills the five schema fields.
    XmpMetadata metadata;
    const Packet mixed(description("<dc:title>x</dc:title><ex:own>1</ex:own>" +
                                   element("pdfaExtension:schemas", seq(schema_definition()))));
    // The seq container gives code 2 and its schema is still collected, yet ex:own stays
    // undeclared because only size is declared.
    inspect_xmp_schemas(mixed.rdf_root(), mixed.text(), false, metadata);
    EXPECT_EQ(metadata.extension_schema_issues, Codes{2});
    EXPECT_EQ(metadata.undefined_predefined_properties, Set{});
    // A plain-text dc:title fails, since the predefined type of title is a language alternative.
    EXPECT_EQ(metadata.predefined_value_type_mismatches, Set{"{http://purl.org/dc/elements/1.1/}title (lang alt)"});
    EXPECT_EQ(metadata.undefined_extension_properties, Set{"{urn:ex}own"});
    EXPECT_EQ(metadata.extension_value_type_mismatches, Set{"{urn:ex}own (undefined)"});
}

// Runs the schema checks through parse_xmp with the xpacket wrapper, so the results land in the
// parsed record.
TEST(XmpExtensionSchemas, ParseXmpRecordsTheSchemaFindings) {
    // A PDF/A-2 packet: xmpDM is predefined, pdfaid:corr defined; one
    // extension schema with a capitalised category, one declared property
    // whose value misfits and one undeclared property.
    const std::string schema = schema_definition(property_definition("size", "Point", "Internal") +
                                                 property_definition("count", "Integer"));
    const std::string body = "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>"
                             "<pdfaid:corr>1</pdfaid:corr><xmpDM:tapeName>T</xmpDM:tapeName>"
                             "<dc:title>Plain</dc:title><ex:count>many</ex:count><ex:other>1</ex:other>"
                             "<ex:size rdf:parseType='Resource'><pt:x>1</pt:x></ex:size>" + container(schema);
    const std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta" + kNamespaces +
                               "><rdf:RDF>" + description(body) + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    auto parsed = parse_xmp(packet);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // Only the capitalised category gives a code; the rest of the schema is well formed.
    EXPECT_EQ(parsed->extension_schema_issues, Codes{10});
    EXPECT_EQ(parsed->undefined_predefined_properties, Set{});
    EXPECT_EQ(parsed->predefined_value_type_mismatches, Set{"{http://purl.org/dc/elements/1.1/}title (lang alt)"});
    EXPECT_EQ(parsed->undefined_extension_properties, Set{"{urn:ex}other"});
    // count's "many" fails Integer, and ex:size fits Point so it appears nowhere.
    EXPECT_EQ(parsed->extension_value_type_mismatches, (Set{"{urn:ex}count (Integer)", "{urn:ex}other (undefined)"}));

    // The same packet as PDF/A-1: corr and xmpDM fall outside the table.
    auto part1 = parse_xmp(replaced(packet, "<pdfaid:part>2<", "<pdfaid:part>1<"));
    ASSERT_TRUE(part1.has_value()) << part1.error();
    // pdfaid:corr is predefined only from part 2 on, so under part 1 it is an undefined predefined
    // property.
    EXPECT_EQ(part1->undefined_predefined_properties, Set{"{http://www.aiim.org/pdfa/ns/id/}corr"});
    EXPECT_EQ(part1->undefined_extension_properties,
              (Set{"{http://ns.adobe.com/xmp/1.0/DynamicMedia/}tapeName", "{urn:ex}other"}));
}

// Builds a minimal one-page PDF whose catalog points to the packet and checks that the metadata
// failures in the report match the XMP findings.
TEST(XmpExtensionSchemas, PdfA2uReportListsTheSchemaFailures) {
    // A PDF/A-2u file whose packet declares an extension schema with one
    // defect, misuses a predefined property, misfits a declared property
    // and uses an undeclared one.
    const std::string schema = schema_definition(property_definition("size", "Point", "Internal") +
                                                 property_definition("count", "Integer"));
    const std::string body = "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>"
                             "<dc:title>Plain</dc:title><ex:count>many</ex:count><ex:other>1</ex:other>"
                             "<ex:size rdf:parseType='Resource'><pt:x>1</pt:x></ex:size>" + container(schema);
    const std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta" + kNamespaces +
                               "><rdf:RDF>" + description(body) + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    test::PdfBuilder builder;
    // Objects are numbered in order of addition: catalog 1, pages 2, page 3, and the metadata
    // stream 4.
    builder.add("<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>");
    builder.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    builder.set_stream(4, " /Type /Metadata /Subtype /XML", packet);
    // The trailer needs /Root for the catalog; /ID gives the file its two identifiers.
    builder.trailer("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    const std::string file = builder.build();

    // Empty options; the profile alone decides which rules run.
    const ValidationReport report =
        validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), ValidationProfile::PdfA2u, {});
    std::vector<std::string> metadata_failures;
    for (const ValidationFailure& failure : report.failures) {
        // Other categories are skipped so that failures unrelated to the packet do not affect the
        // comparison.
        if (failure.category != FailureCategory::Metadata) continue;
        // Every metadata failure should point to the stream object 4 0, which holds the packet.
        EXPECT_EQ(failure.object, (PdfObjectId{4, 0})) << failure.rule_id;
        metadata_failures.push_back(failure.rule_id + ": " + failure.message);
    }
    // Compared as an ordered vector, so the entries must match the report's order; they are listed
    // in ascending rule-id order.
    const std::vector<std::string> expected = {
        "PDFA2U-XMP-EXTENSION-PROPERTY-CATEGORY-001: an extension-schema property has an invalid category",
        "PDFA2U-XMP-EXTENSION-PROPERTY-DEFINITION-001: XMP extension properties are absent from the current "
        "extension schemas: {urn:ex}other",
        "PDFA2U-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001: XMP extension properties use incompatible declared value "
        "shapes: {urn:ex}count (Integer), {urn:ex}other (undefined)",
        "PDFA2U-XMP-PREDEFINED-VALUE-TYPE-001: XMP predefined-schema properties use incompatible value shapes: "
        "{http://purl.org/dc/elements/1.1/}title (lang alt)",
        "PDFA2U-XMP-PROPERTY-DEFINITION-001: XMP contains a property not defined by a predefined or declared "
        "extension schema",
    };
    EXPECT_EQ(metadata_failures, expected);
}

}  // namespace
}  // namespace vornel::metadata
