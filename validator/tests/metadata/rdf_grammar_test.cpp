/*
 * Tests the RDF grammar checks that parse_xmp applies to an XMP packet. Most tests build packet
 * text through packet and described, run each Case through run, and compare the error message, or
 * its absence, with the expected one. The tests are grouped by grammar area: accepted forms, node
 * elements, property elements, empty properties, and naming and duplicates. The last two tests
 * call lower-level pieces directly: validate_resource_property on a parsed tree, then
 * text_is_whitespace, rdf_term and RdfNodeState::add_child.
 */
#include "metadata/rdf_grammar.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "metadata/parse.hpp"
#include "platform/xml/tree.hpp"
#include "support/xmp_packet.hpp"

namespace vornel::metadata {
namespace {

// Namespace URIs used to build expected messages, which print an expanded name as {uri}local.
const std::string kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string kDcNs = "http://purl.org/dc/elements/1.1/";
// Duplicate xml:lang declarations are reported under this URI, so xml:lang is checked like any
// other property name.
const std::string kXmlNs = "http://www.w3.org/XML/1998/namespace";

// A packet whose rdf:RDF element holds `body`, with the prefixes the
// fixtures use declared on it (dcold is the Dublin Core URI without
// "elements/").
std::string packet(const std::string& body) {
    // Declaring dcold next to dc lets the naming tests show that a name under the legacy URI is
    // reported under kDcNs, so the two collide as one property.
    return test::xmp_packet(body, " xmlns:dc='" + kDcNs + "' xmlns:dcold='http://purl.org/dc/1.1/'"
                                  " xmlns:ex='urn:ex' xmlns:iX='http://ns.adobe.com/iX/1.0/'");
}

// One top-level description holding `content`.
std::string described(const std::string& content) { return packet(test::xmp_description(content)); }

// Reduces parse_xmp's result to its error text, so an accepted packet compares equal to
// std::nullopt in a Case.
std::optional<std::string> grammar_message(const std::string& text) {
    auto result = parse_xmp(text);
    // The parsed value is dropped because only success or failure and the message matter here.
    if (result) return std::nullopt;
    return result.error();
}

// what labels the case in failure output, text is the whole packet, and message is the exact
// expected error or std::nullopt for acceptance.
struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> message;
};

void run(const std::vector<Case>& cases) {
    // EXPECT rather than ASSERT, so one failing case does not hide the ones after it.
    for (const Case& c : cases) EXPECT_EQ(grammar_message(c.text), c.message) << c.what;
}

TEST(RdfGrammar, AcceptsTheUsualPacketForms) {
    // Each case must parse with no error; the last one bypasses packet(), so its rdf:RDF declares
    // only the rdf prefix, and the unqualified junk attribute is still accepted.
    run({
        {"typical packet",
         described("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li><rdf:li xml:lang='en'>T</rdf:li>"
                   "</rdf:Alt></dc:title>"
                   "<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>A</rdf:li></rdf:Seq></dc:creator>"
                   "<ex:list><rdf:Bag><rdf:li rdf:parseType='Resource'><ex:f>1</ex:f></rdf:li>"
                   "<rdf:li rdf:parseType='Resource'><ex:f>2</ex:f></rdf:li></rdf:Bag></ex:list>"
                   "<ex:link rdf:resource='urn:x'/>"),
         std::nullopt},
        {"properties as attributes, typed nested node",
         packet("<rdf:Description about='' ex:a='1' ex:b='2'>"
                "<ex:s><ex:Point ex:x='1'/></ex:s></rdf:Description>"),
         std::nullopt},
        {"comments and white space around the single node element",
         described("<ex:s> <!--c-->\n<rdf:Description ex:f='1'/>\t<!--d--> </ex:s>"), std::nullopt},
        {"empty and equal rdf:about values",
         packet("<rdf:Description rdf:about=''/><rdf:Description rdf:about='u'/>"
                "<!--between-->\n<rdf:Description rdf:about='u'/>"),
         std::nullopt},
        {"a property holding only a comment is literal", described("<ex:p><!--c--></ex:p>"), std::nullopt},
        {"rdf:value with rdf:nodeID", described("<ex:p rdf:nodeID='n' rdf:value='v'/>"), std::nullopt},
        {"an empty property with field attributes is a structure",
         described("<ex:p ex:f='1' ex:g='2' xml:lang='en'/>"), std::nullopt},
        {"qualified value",
         described("<ex:p rdf:parseType='Resource'><rdf:value>v</rdf:value><ex:q>1</ex:q></ex:p>"), std::nullopt},
        {"literal with rdf:ID and rdf:datatype", described("<ex:p rdf:datatype='t' rdf:ID='i'>1</ex:p>"),
         std::nullopt},
        {"exempt iX:changes may hold anything",
         described("<iX:changes><rdf:li>x</rdf:li><rdf:RDF/></iX:changes><ex:p>1</ex:p>"), std::nullopt},
        {"rdf:RDF's own attributes are not examined",
         "<rdf:RDF xmlns:rdf='" + kRdfNs + "' rdf:about='x' junk='1'/>", std::nullopt},
    });
}

TEST(RdfGrammar, NodeElementViolations) {
    // In the rdf:about case, an empty value sits between 'a' and 'b' yet a mismatch is still
    // reported, and the unqualified about attribute takes part in the comparison; the accepted
    // case with '' and two 'u' values shows that an empty value alone does not conflict.
    run({
        {"text between descriptions", packet("<rdf:Description/>junk<rdf:Description/>"), "expected RDF element"},
        {"processing instruction among properties", described("<?pi x?>"), "expected RDF element"},
        {"rdf:li as a node element", packet("<rdf:li/>"), "node element must be rdf:Description or a typed node"},
        {"rdf:li as the node of a resource property", described("<ex:p><rdf:li/></ex:p>"),
         "node element must be rdf:Description or a typed node"},
        {"top-level rdf:Bag", packet("<rdf:Bag/>"), "top-level typed RDF node is not allowed"},
        {"two identity attributes", packet("<rdf:Description rdf:about='' rdf:ID='i'/>"),
         "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
        {"different rdf:about values",
         packet("<rdf:Description rdf:about='a'/><rdf:Description rdf:about=''/><rdf:Description about='b'/>"),
         "mismatched top-level rdf:about values"},
        {"rdf:resource on a node element", packet("<rdf:Description rdf:resource='r'/>"),
         "invalid RDF node-element attribute"},
    });
}

TEST(RdfGrammar, PropertyElementViolations) {
    // The two parseType Literal cases get different messages: with content and three attributes
    // the Literal refusal is reported, but on an empty element with four attributes the
    // empty-property check fires first. 'resource' in lower case is not read as Resource.
    run({
        {"rdf:Description as a property", described("<rdf:Description/>"), "invalid RDF property-element name"},
        {"rdf:about as a property", described("<rdf:about>x</rdf:about>"), "invalid RDF property-element name"},
        {"parseType Literal first of three attributes",
         described("<ex:p xml:lang='en' rdf:parseType='Literal' ex:a='1'>x</ex:p>"),
         "rdf:parseType Literal is not allowed in XMP"},
        {"parseType Literal among four attributes of an empty element",
         described("<ex:p rdf:parseType='Literal' ex:a='1' ex:b='2' ex:c='3'/>"),
         "unrecognized empty-property attribute"},
        {"parseType Collection", described("<ex:p rdf:parseType='Collection'/>"),
         "rdf:parseType Collection is not allowed in XMP"},
        {"other parseType", described("<ex:p rdf:parseType='resource'/>"), "unsupported rdf:parseType value"},
        {"literal with another attribute", described("<ex:p rdf:datatype='t' ex:q='1'>x</ex:p>"),
         "invalid literal-property attribute"},
        {"literal with an unqualified ID",
         described("<ex:p><rdf:Seq><rdf:li rdf:datatype='t' ID='i'>x</rdf:li></rdf:Seq></ex:p>"),
         "invalid literal-property attribute"},
        {"literal holding an element", described("<ex:p rdf:datatype='t'><ex:q/></ex:p>"),
         "invalid child of literal RDF property"},
        {"resource property with two elements", described("<ex:p><rdf:Seq/><ex:q/></ex:p>"),
         "resource property must contain exactly one RDF node element"},
        {"resource property with text and an element", described("<ex:p>t<rdf:Seq/></ex:p>"),
         "resource property must contain exactly one RDF node element"},
        {"resource property with only a processing instruction", described("<ex:p><?pi?></ex:p>"),
         "resource property must contain exactly one RDF node element"},
        {"parseType Resource with another attribute",
         described("<ex:p rdf:parseType='Resource' ex:q='1'><ex:f>1</ex:f></ex:p>"),
         "invalid rdf:parseType Resource attribute"},
    });
}

TEST(RdfGrammar, EmptyPropertyViolations) {
    // Messages depend on attribute order: rdf:ID before rdf:parseType sends the element down the
    // empty-property path, and rdf:resource first gives a narrower conflict message than
    // rdf:nodeID or rdf:value first.
    run({
        {"rdf:ID before rdf:parseType, with content",
         described("<ex:p rdf:ID='i' rdf:parseType='Resource'><ex:f>1</ex:f></ex:p>"),
         "nested content is not allowed on an empty RDF property"},
        {"rdf:ID before rdf:parseType, without content", described("<ex:p rdf:ID='i' rdf:parseType='Resource'/>"),
         "unrecognized empty-property attribute"},
        {"four attributes and text", described("<ex:p ex:a='1' ex:b='2' ex:c='3' ex:d='4'>x</ex:p>"),
         "nested content is not allowed on an empty RDF property"},
        {"rdf:nodeID then rdf:resource", described("<ex:p rdf:nodeID='n' rdf:resource='r'/>"),
         "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {"rdf:value then rdf:resource", described("<ex:p rdf:value='v' rdf:resource='r'/>"),
         "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {"rdf:resource then rdf:nodeID", described("<ex:p rdf:resource='r' rdf:nodeID='n'/>"),
         "conflicting rdf:resource and rdf:nodeID"},
        {"rdf:resource then rdf:value", described("<ex:p rdf:resource='r' rdf:value='v'/>"),
         "conflicting rdf:value and rdf:resource"},
        {"unqualified qualifier", described("<ex:p rdf:resource='r' q='1'/>"), "qualifier has no XML namespace"},
        {"unqualified field", described("<ex:p ex:a='1' q='1'/>"), "property \"q\" has no XML namespace"},
    });
}

TEST(RdfGrammar, NamingViolations) {
    // Duplicates are found across separate descriptions, between attribute and element forms, and
    // after the legacy Dublin Core URI is mapped to kDcNs. The qualifiers of rdf:value are checked
    // against both the structure's qualifiers and its fields. The iX:changes exemption applies
    // only directly under a description, not inside a structure.
    run({
        {"unqualified property attribute", packet("<rdf:Description x='1'/>"), "property \"x\" has no XML namespace"},
        {"unqualified property element", described("<p>1</p>"), "property \"p\" has no XML namespace"},
        {"rdf:li under a description", described("<rdf:li>x</rdf:li>"), "misplaced rdf:li element"},
        {"rdf:li in a structure", described("<ex:p rdf:parseType='Resource'><rdf:li>x</rdf:li></ex:p>"),
         "misplaced rdf:li element"},
        {"rdf:value under a description", described("<rdf:value>x</rdf:value>"), "misplaced rdf:value element"},
        {"rdf:value as a description attribute", packet("<rdf:Description rdf:value='x'/>"),
         "misplaced rdf:value element"},
        {"rdf:value in an array", described("<ex:p><rdf:Bag><rdf:value>x</rdf:value></rdf:Bag></ex:p>"),
         "misplaced rdf:value element"},
        {"dc:title in two descriptions",
         packet("<rdf:Description><dc:title>a</dc:title></rdf:Description>"
                "<rdf:Description><dc:title>b</dc:title></rdf:Description>"),
         "XMP property {" + kDcNs + "}title is declared more than once"},
        {"legacy and current Dublin Core", described("<dcold:title>a</dcold:title><dc:title>b</dc:title>"),
         "XMP property {" + kDcNs + "}title is declared more than once"},
        {"attribute and element", packet("<rdf:Description ex:a='1'><ex:a>2</ex:a></rdf:Description>"),
         "XMP property {urn:ex}a is declared more than once"},
        {"xml:lang on two descriptions",
         packet("<rdf:Description xml:lang='en'/><rdf:Description xml:lang='de'/>"),
         "XMP property {" + kXmlNs + "}lang is declared more than once"},
        {"qualifier named twice through the legacy Dublin Core URI",
         described("<ex:p rdf:resource='r' dc:q='1' dcold:q='2'/>"), "duplicate qualifier {" + kDcNs + "}q"},
        {"xml:lang on the structure and on its rdf:value",
         described("<ex:p rdf:parseType='Resource' xml:lang='en'><rdf:value xml:lang='en'>v</rdf:value></ex:p>"),
         "duplicate qualifier on rdf:value property"},
        {"a field named like a qualifier of rdf:value",
         described("<ex:p rdf:parseType='Resource'><rdf:value xml:lang='en'>v</rdf:value>"
                   "<xml:lang>de</xml:lang></ex:p>"),
         "duplicate field and qualifier on rdf:value property"},
        {"iX:changes inside a structure is an ordinary property",
         described("<ex:p rdf:parseType='Resource'><iX:changes><rdf:li>x</rdf:li></iX:changes></ex:p>"),
         "node element must be rdf:Description or a typed node"},
    });
}

// Dispatch never hands a property with attributes other than xml:lang to
// the resource production, so its attribute check is exercised directly.
TEST(RdfGrammar, ResourcePropertyRefusesOtherAttributes) {
    // A bare property element with its own namespace declarations, not a packet, so the resource
    // production can be called without the dispatch in front of it.
    const std::string text = "<ex:p xmlns:ex='urn:ex' xmlns:rdf='" + kRdfNs +
                             "' rdf:ID='i' xml:lang='en' ex:q='1'><rdf:Seq/></ex:p>";
    auto document = xml::Document::parse(text);
    // ASSERT stops here, because the next line dereferences the document and indexes its children.
    ASSERT_TRUE(document) << document.error();
    // The ex:p element is expected to be the first child of the tree's root.
    const xml::Node& property = *document->root().children()[0];
    // A TopLevel node state and an empty about string are the least context the production needs;
    // the source text is passed as the last argument.
    RdfNodeState state(RdfNodeKind::TopLevel);
    std::string about;
    // The production reports a refused attribute as a returned message, compared here as a plain
    // string.
    EXPECT_EQ(validate_resource_property(property, state, about, text), "invalid resource-property attribute");
}

TEST(RdfGrammar, WhitespaceAndTerms) {
    // The empty string counts as white space, so an empty text run between elements is never an
    // error.
    EXPECT_TRUE(text_is_whitespace(""));
    // Besides ASCII space, tab, line feed, carriage return, vertical tab and form feed, this set
    // includes the separators 0x1C to 0x1F and several Unicode space and line or paragraph
    // separators, written as UTF-8.
    EXPECT_TRUE(text_is_whitespace(" \t\n\r\x0B\x0C\x1C\x1F\u1680\u2000\u2006\u2008\u200A\u2028\u2029\u205F\u3000"));
    // No-break spaces and NEL are not white space, and one visible character, as in " x", makes
    // the whole text fail.
    for (const char* not_blank : {"\u00A0", "\u2007", "\u202F", "\u0085", " x"}) {
        EXPECT_FALSE(text_is_whitespace(not_blank)) << not_blank;
    }
    // rdf:bagID is classed as an old term, rdf:value is not a special term for rdf_term, and
    // "about" outside the RDF namespace is None, so the class depends on the namespace as well as
    // the local name.
    EXPECT_EQ(rdf_term(kRdfNs, "bagID"), RdfTerm::OldTerm);
    EXPECT_EQ(rdf_term(kRdfNs, "value"), RdfTerm::None);
    EXPECT_EQ(rdf_term("urn:ex", "about"), RdfTerm::None);

    // add_child returns a result holding a bool on success or a message on failure; the bool is
    // checked against the node kind below.
    RdfNodeState array(RdfNodeKind::Array);
    EXPECT_EQ(array.add_child(kRdfNs, "li").value(), false);
    // A second rdf:li is not a duplicate because items are never added to children, as the next
    // check confirms.
    EXPECT_TRUE(array.add_child(kRdfNs, "li"));  // items repeat without being recorded
    EXPECT_TRUE(array.children.empty());
    // The name is quoted as a debug string; characters that would not show
    // are escaped.
    EXPECT_EQ(array.add_child("", "a\"\\\u200Cb").error(),
              "property \"a\\\"\\\\\\u{200c}b\" has no XML namespace");
    // rdf:value is accepted in a Structure state with the value true, unlike the misplaced
    // rdf:value errors that description and array contexts give in NamingViolations.
    RdfNodeState structure(RdfNodeKind::Structure);
    EXPECT_EQ(structure.add_child(kRdfNs, "value").value(), true);
}

}  // namespace
}  // namespace vornel::metadata
