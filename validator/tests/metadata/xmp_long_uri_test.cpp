// Namespace URIs of any length give the same findings and messages: a packet
// is parsed once with short URIs and again with each URI lengthened by the
// same run of bytes after "urn:", which keeps the URIs' order; with that run
// taken out again, every finding, key and message must read as for the short
// packet, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "metadata/parse.hpp"

namespace vornel::metadata {
namespace {

// "urn:" + infix + rest.
std::string uri(const std::string& infix, const std::string& rest) { return "urn:" + infix + rest; }

std::string element(const std::string& name, const std::string& content) {
    return "<" + name + ">" + content + "</" + name + ">";
}
std::string resource(const std::string& fields) { return "<rdf:li rdf:parseType='Resource'>" + fields + "</rdf:li>"; }
std::string seq(const std::string& items) { return "<rdf:Seq>" + items + "</rdf:Seq>"; }

std::string property_definition(const std::string& name, const std::string& type) {
    return resource(element("pdfaProperty:name", name) + element("pdfaProperty:valueType", type) +
                    element("pdfaProperty:category", "internal") + element("pdfaProperty:description", "d"));
}

std::string field_definition(const std::string& name, const std::string& type) {
    return resource(element("pdfaField:name", name) + element("pdfaField:valueType", type) +
                    element("pdfaField:description", "d"));
}

// One extension schema for the namespace "e", declaring "ok" (Text), "n"
// (Integer), "pt" and "pt2" (structures whose fields lie in namespace "f").
std::string extension_schemas(const std::string& infix) {
    const std::string type = resource(
        element("pdfaType:type", "Point") + element("pdfaType:namespaceURI", uri(infix, "f/")) +
        element("pdfaType:prefix", "f") + element("pdfaType:description", "d") +
        element("pdfaType:field", seq(field_definition("x", "Integer") + field_definition("y", "Integer"))));
    const std::string schema = resource(
        element("pdfaSchema:schema", "Example") + element("pdfaSchema:namespaceURI", uri(infix, "e/")) +
        element("pdfaSchema:prefix", "e") +
        element("pdfaSchema:property",
                seq(property_definition("ok", "Text") + property_definition("n", "Integer") +
                    property_definition("pt", "Point") + property_definition("pt2", "Point"))) +
        element("pdfaSchema:valueType", seq(type)));
    return element("pdfaExtension:schemas", "<rdf:Bag>" + schema + "</rdf:Bag>");
}

// A packet with `count` properties spread over namespaces that share long
// prefixes: "a" and "b" differ in their last byte, the URI of "c" is that of
// "a" followed by "}x" (so "{a}..." keys and "{c}..." keys interleave), "d"
// is written with characters outside ASCII, and "e" is declared by an
// extension schema. `extra` goes at the end of the first description.
std::string packet(const std::string& infix, int count, const std::string& extra = {}) {
    std::string text =
        "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
        " xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'"
        " xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#'"
        " xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'"
        " xmlns:pdfaType='http://www.aiim.org/pdfa/ns/type#'"
        " xmlns:pdfaField='http://www.aiim.org/pdfa/ns/field#'"
        " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>";
    text += "<rdf:Description rdf:about='' xmlns:a='" + uri(infix, "s/a") + "' xmlns:b='" + uri(infix, "s/b") +
            "' xmlns:c='" + uri(infix, "s/a}x") + "' xmlns:d='" + uri(infix, "d\xC3\xA9/") + "' xmlns:e='" +
            uri(infix, "e/") + "' xmlns:f='" + uri(infix, "f/") +
            "' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:bogus='x' pdfaid:part='2'";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += " a:p" + n + "='1' b:p" + n + "='2' c:p" + n + "='3'";
        if (i % 7 == 0) text += " d:q" + n + "='4'";
    }
    // A name after "x": its "{a}" key sorts after its "{c}" key, which reads "{a}x}...".
    text += " a:yy='7' c:yy='8' e:ok='text' e:n='not a number' e:undeclared='1'>";
    text += extension_schemas(infix);
    text += "<e:pt rdf:parseType='Resource'><f:x>1</f:x><f:y>2</f:y></e:pt>";
    text += extra + "</rdf:Description>";
    // A second description of the same namespaces under other prefixes.
    text += "<rdf:Description rdf:about='' xmlns:a2='" + uri(infix, "s/a") + "' xmlns:e2='" + uri(infix, "e/") +
            "' xmlns:f2='" + uri(infix, "f/") + "' a2:late='5' e2:late='6'>";
    text += "<e2:pt2 rdf:parseType='Resource'><f2:x>1</f2:x><f2:z>2</f2:z></e2:pt2>";
    text += "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    return text;
}

std::string without(std::string text, const std::string& infix) {
    if (infix.empty()) return text;
    for (std::size_t at = text.find(infix); at != std::string::npos; at = text.find(infix, at)) {
        text.erase(at, infix.size());
    }
    return text;
}

// Everything a parse gives, as lines, with `infix` taken out.
std::vector<std::string> outcome(const std::string& bytes, const std::string& infix) {
    const auto parsed = parse_xmp(bytes);
    if (!parsed) return {"error: " + without(parsed.error(), infix)};
    std::vector<std::string> lines;
    auto keys = [&](const char* what, const XmpPropertyKeys& set) {
        lines.push_back(what);
        // The keys come in the byte order of their whole texts.
        std::string previous;
        for (const XmpPropertyKey& key : set) {
            const std::string text = key.text();
            EXPECT_LT(previous, text) << what;
            previous = text;
            lines.push_back(without(text, infix));
        }
    };
    keys("undefined predefined", parsed->undefined_predefined_properties);
    keys("predefined mismatches", parsed->predefined_value_type_mismatches);
    keys("undefined extension", parsed->undefined_extension_properties);
    keys("extension mismatches", parsed->extension_value_type_mismatches);
    lines.push_back("schema issues");
    for (std::uint8_t code : parsed->extension_schema_issues) lines.push_back(std::to_string(code));
    for (const std::string& part : parsed->pdfaid_part_values) lines.push_back("part " + part);
    return lines;
}

// Infix lengths around the points where the handling of a URI changes: URIs
// of "a" reach 64 bytes at 57 (compared through the memo from there), the
// namespace declarations reach 256 bytes at 249 (expat then reads a
// stand-in), and a run far longer than both.
const std::size_t kInfixLengths[] = {1, 56, 57, 58, 248, 249, 250, 100000};

std::string infix_of(std::size_t length) { return std::string(length, '~'); }

TEST(XmpLongUri, FindingsDoNotDependOnTheUriLength) {
    const std::vector<std::string> expected = outcome(packet("", 40), "");
    // The packet exercises every kind of finding.
    ASSERT_GT(expected.size(), 100u);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "{http://purl.org/dc/elements/1.1/}bogus"), expected.end());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "{urn:e/}n (Integer)"), expected.end());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "{urn:e/}pt2 (Point)"), expected.end());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "{urn:e/}late (undefined)"), expected.end());
    EXPECT_EQ(std::find(expected.begin(), expected.end(), "{urn:e/}pt (Point)"), expected.end());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "{urn:e/}undeclared (undefined)"), expected.end());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "{urn:s/a}x}p0"), expected.end());
    EXPECT_EQ(std::find(expected.begin(), expected.end(), "{urn:e/}ok (Text)"), expected.end());
    for (std::size_t length : kInfixLengths) {
        const std::string infix = infix_of(length);
        EXPECT_EQ(outcome(packet(infix, 40), infix), expected) << length;
    }
}

TEST(XmpLongUri, RdfMessagesDoNotDependOnTheUriLength) {
    const struct {
        const char* what;
        std::string extra;
    } cases[] = {
        {"a property given twice", "<a:p3>again</a:p3>"},
        {"a property of the interleaving namespace given twice", "<c:p39>again</c:p39>"},
        {"the last property given twice", "<d:q35>again</d:q35>"},
        {"a duplicate field", "<e:pt2 rdf:parseType='Resource'><f:x>1</f:x><f:x>2</f:x></e:pt2>"},
        {"a duplicate qualifier", "<b:v rdf:parseType='Resource'><rdf:value>1</rdf:value><b:q>2</b:q>"
                                  "<b:q>3</b:q></b:v>"},
        {"no duplicate", "<b:w rdf:parseType='Resource'><rdf:value>1</rdf:value><a:q>2</a:q>"
                         "<b:q>3</b:q><c:q>4</c:q></b:w>"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> expected = outcome(packet("", 40, c.extra), "");
        for (std::size_t length : kInfixLengths) {
            const std::string infix = infix_of(length);
            EXPECT_EQ(outcome(packet(infix, 40, c.extra), infix), expected) << c.what << " " << length;
        }
    }
}

}  // namespace
}  // namespace vornel::metadata
