/*
 * Tests parse_xmp end to end, along with the helpers it relies on: refusals made by scanning the
 * text before any XML parse, the retry after control characters are repaired, the node and depth
 * limits, finding rdf:RDF, the xpacket header flags, UTF-8 detection from the raw bytes, and the
 * CDATA rule with its iX:changes exemption. Packets are built from string pieces. packet wraps a
 * body in a header, x:xmpmeta and rdf:RDF; described puts content into a single rdf:Description;
 * message_of reduces a parse to its error text. Most checks compare exact message texts, so any
 * change to a message's wording must be made here as well.
 */
#include "metadata/parse.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "metadata/packet.hpp"
#include "platform/xml/tree.hpp"

namespace vornel::metadata {
namespace {

using namespace std::string_literals;

// The same RDF namespace URI is used both in the shared declarations and in the bare packets that
// the node-limit tests build without x:xmpmeta.
const std::string kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Every prefix is declared once on x:xmpmeta, so every element nested below inherits it; iX is
// bound because the CDATA exemption is tested against its namespace.
const std::string kNamespaces = " xmlns:rdf='" + kRdfNs +
                                "' xmlns:ex='urn:ex' xmlns:iX='http://ns.adobe.com/iX/1.0/'"
                                " xmlns:x='adobe:ns:meta/'";
// This header has neither a bytes nor an encoding assignment, so the first header-flag case
// expects both flags to be false.
const std::string kHeader = "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>";
const std::string kTrailer = "<?xpacket end='w'?>";

// An ordinary packet: header, x:xmpmeta, rdf:RDF holding `body`, trailer.
std::string packet(const std::string& body, const std::string& header = kHeader) {
    // The header is a parameter so that ReadsTheXpacketHeaderFlags can swap in each of its header
    // variants.
    return header + "<x:xmpmeta" + kNamespaces + "><rdf:RDF>" + body + "</rdf:RDF></x:xmpmeta>" + kTrailer;
}

std::string described(const std::string& content) {
    return packet("<rdf:Description rdf:about=''>" + content + "</rdf:Description>");
}

// A successful parse maps to std::nullopt, so EXPECT_EQ(message_of(...), std::nullopt) asserts
// success; the parsed summary is thrown away.
std::optional<std::string> message_of(const std::string& bytes) {
    auto result = parse_xmp(bytes);
    if (result) return std::nullopt;
    return result.error();
}

// None of these inputs is well-formed XML, yet each one gets its own text-level message. For
// example, 130 unclosed "<ex:e>" tags are refused for depth rather than reported as unterminated
// elements, which shows the scan runs before the parser.
TEST(XmpParse, TextLevelRefusalsComeBeforeAnyParse) {
    EXPECT_EQ(message_of("<!DOCTYPE x:xmpmeta>" + described("")),
              "DTD and XML declarations other than comments or CDATA are disabled");
    EXPECT_EQ(message_of("<"), "unterminated XML tag");
    EXPECT_EQ(message_of("<a><!-- x</a>"), "unterminated XML construct");
    std::string open;
    for (int i = 0; i < 130; ++i) open += "<ex:e>";
    EXPECT_EQ(message_of(open), "XMP XML nesting depth exceeds 128");
    // The same declaration written in UTF-16 is decoded first.
    std::string utf16 = "\xFF\xFE"s;
    // A std::string literal yields no terminating NUL in the loop, so each character c becomes the
    // pair c, '\0', which after the FF FE mark is little-endian UTF-16.
    for (char c : "<!DOCTYPE a><a/>"s) utf16 += std::string{c, '\0'};
    EXPECT_EQ(message_of(utf16), "DTD and XML declarations other than comments or CDATA are disabled");
}

TEST(XmpParse, ParserFailuresAndTheControlRepairRetry) {
    // A raw U+0007 makes the first parse fail; the repaired text parses.
    const std::string with_bell = described("<ex:p>a\x07z</ex:p>");
    EXPECT_EQ(message_of(with_bell), std::nullopt);
    // With a second fault the retry fails too, with the parser's own text.
    const auto undeclared = message_of(described("<ex:p>a\x07z</ex:p><un:q>1</un:q>"));
    ASSERT_TRUE(undeclared);
    // Only the first 30 characters, "undeclared namespace prefix at", are compared, because the
    // position that follows depends on where the fault lies.
    EXPECT_EQ(undeclared->substr(0, 30), "undeclared namespace prefix at");
    // The position reported for a missing root is where the input ends: 1:1 for empty input, and
    // 2:1 after the single newline in "   \n".
    EXPECT_EQ(message_of(""), "the document has no root element at 1:1");
    EXPECT_EQ(message_of("   \n"), "the document has no root element at 2:1");
}

// The count here is 3 + n nodes: 99997 comments make exactly 100000 nodes, which is accepted, and
// 99998 make 100001, which is refused. Comments therefore count as nodes.
TEST(XmpParse, NodeLimitCountsEveryNodeOfThePacket) {
    // The root node, rdf:RDF, rdf:Description and n comments.
    auto with_comments = [](std::size_t n) {
        std::string text = "<rdf:RDF xmlns:rdf='" + kRdfNs + "'><rdf:Description>";
        for (std::size_t i = 0; i < n; ++i) text += "<!---->";
        return text + "</rdf:Description></rdf:RDF>";
    };
    EXPECT_EQ(message_of(with_comments(99997)), std::nullopt);
    const auto refused = message_of(with_comments(99998));
    ASSERT_TRUE(refused);
    // The 39 characters compared are the fixed start of the message.
    EXPECT_EQ(refused->substr(0, 39), "the document has more than 100000 nodes");
}

// Attributes count toward the same limit: 3 + 99997 = 100000 is accepted and one more is refused.
// Each attribute is reported both as an undefined extension property and as an extension mismatch.
TEST(XmpParse, NodeLimitCountsPropertyAttributes) {
    // The root node, rdf:RDF, rdf:Description and n property attributes of
    // one long namespace, which no schema declares.
    const std::string uri = "urn:" + std::string(4096, 'n');
    auto with_attributes = [&](std::size_t n) {
        std::string text = "<rdf:RDF xmlns:rdf='" + kRdfNs + "' xmlns:l='" + uri + "'><rdf:Description";
        for (std::size_t i = 0; i < n; ++i) text += " l:p" + std::to_string(i) + "=''";
        return text + "/></rdf:RDF>";
    };
    auto parsed = parse_xmp(with_attributes(99997));
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->undefined_extension_properties.size(), 99997u);
    // Keys sort by byte order, so "p0" comes before "p1", "p10" and the rest and is the first key.
    EXPECT_EQ(parsed->undefined_extension_properties.begin()->text(), "{" + uri + "}p0");
    EXPECT_EQ(parsed->extension_value_type_mismatches.size(), 99997u);
    const auto refused = message_of(with_attributes(99998));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->substr(0, 39), "the document has more than 100000 nodes");
}

TEST(XmpParse, LargeTextNodeIsAccepted) {
    // 30u << 20 is 31457280 bytes of 'x' in a single text node.
    auto parsed = parse_xmp(described("<ex:p>" + std::string(30u << 20, 'x') + "</ex:p>"));
    EXPECT_TRUE(parsed) << parsed.error();
}

// In nested(128) the text and the comment sit inside the 128th element and add no level, so 128
// passes and 129 fails.
TEST(XmpParse, DepthWalkCountsElementsOnly) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<e>";
        text += "text<!--c-->";
        for (int i = 0; i < depth; ++i) text += "</e>";
        return text;
    };
    auto ok = xml::Document::parse(nested(128));
    ASSERT_TRUE(ok);
    EXPECT_EQ(validate_xml_depth(ok->root()), std::nullopt);
    auto deep = xml::Document::parse(nested(129));
    ASSERT_TRUE(deep);
    EXPECT_EQ(validate_xml_depth(deep->root()), "XMP XML nesting depth exceeds 128");

    // The walks use explicit stacks: a tree far deeper than the limit.
    auto very_deep = xml::Document::parse(nested(100000), xml::ParseOptions{200000});
    ASSERT_TRUE(very_deep);
    EXPECT_EQ(validate_xml_depth(very_deep->root()), "XMP XML nesting depth exceeds 128");
    std::optional<std::string_view> xpacket;
    // The tree holds no rdf:RDF, so find_xmp_root returns nullptr after walking all 100000 levels.
    EXPECT_EQ(find_xmp_root(very_deep->root(), xpacket), nullptr);
}

// Because the header before rdf:RDF is never reached, even bytes='1' leaves
// packet_has_bytes_attribute false in the empty summary.
TEST(XmpParse, FindsTheRdfRoot) {
    // rdf:RDF after an x:xmpmeta that holds none is never seen: the empty
    // summary, every flag false, is the result, however bad the later RDF.
    const std::string beside = "<?xpacket begin='' bytes='1'?><root" + kNamespaces +
                               "><x:xmpmeta><ex:a/></x:xmpmeta><rdf:RDF><rdf:Bag/></rdf:RDF></root>";
    auto empty = parse_xmp(beside);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, XmpMetadata{});

    // Without x:xmpmeta, rdf:RDF is found at the top or inside other
    // elements (shown here by its grammar violation).
    EXPECT_EQ(message_of("<rdf:RDF" + kNamespaces + "><rdf:Bag/></rdf:RDF>"),
              "top-level typed RDF node is not allowed");
    // Here rdf:RDF lies two levels down, after the whole ex:b subtree, so the search continues
    // past earlier subtrees.
    EXPECT_EQ(message_of("<ex:a" + kNamespaces + "><ex:b><ex:c/></ex:b><ex:d><rdf:RDF><rdf:Bag/></rdf:RDF></ex:d>"
                         "</ex:a>"),
              "top-level typed RDF node is not allowed");
    // A packet without rdf:RDF at all.
    auto none = parse_xmp("<ex:a xmlns:ex='urn:ex'/>");
    ASSERT_TRUE(none);
    // packet_is_utf8 stays false for this ASCII packet, although packet_is_utf8 on raw bytes
    // accepts plain ASCII; the flag is set only once rdf:RDF is found.
    EXPECT_FALSE(none->packet_is_utf8);
}

// Cases to note: an unquoted value (bytes=1024) does not count; spaces around "=" and double
// quotes do count; only the last header before rdf:RDF is read, and a comment between two headers
// does not change that.
TEST(XmpParse, ReadsTheXpacketHeaderFlags) {
    const struct {
        std::string header;
        bool bytes;
        bool encoding;
    } cases[] = {
        {kHeader, false, false},
        {"<?xpacket begin='' id='W' bytes='1024'?>", true, false},
        {"<?xpacket begin='' id='W' bytes=1024?>", false, false},
        {"<?xpacket begin='' encoding = \"UTF-8\"?>", false, true},
        {"<?xpacket?>", false, false},
        // The last header before rdf:RDF counts.
        {"<?xpacket bytes='1'?><?xpacket begin=''?>", false, false},
        {"<?xpacket begin=''?><!--c--><?xpacket bytes='1' encoding='x'?>", true, true},
    };
    for (const auto& c : cases) {
        auto result = parse_xmp(packet("<rdf:Description/>", c.header));
        ASSERT_TRUE(result) << c.header << ": " << result.error();
        EXPECT_EQ(result->packet_has_bytes_attribute, c.bytes) << c.header;
        EXPECT_EQ(result->packet_has_encoding_attribute, c.encoding) << c.header;
        EXPECT_TRUE(result->packet_is_utf8);
    }
}

// Any characters may come before the name ("xbytes" matches); whitespace including \v and \f may
// surround "="; a later occurrence can match ("bytes bytes='1'"); the quotes must be present and
// of the same kind; an empty quoted value is enough.
TEST(XmpParse, QuotedAssignment) {
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"bytes='1'", true},      {"bytes = \"1\"", true}, {"bytes\v=\f''", true},   {"xbytes='1'", true},
        {"bytes bytes='1'", true}, {"bytes=1", false},      {"bytes='1", false},      {"bytes=\"1'", false},
        {"byte='1'", false},      {"bytes=", false},       {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_quoted_assignment(c.text, "bytes"), c.found) << c.text;
}

// Valid UTF-8 alone is not enough. Any NUL byte gives false, and so does a leading multibyte
// character other than the EF BB BF prefix ("\xC3\xA9<"), while the same bytes after a leading '<'
// give true.
TEST(XmpParse, PacketIsUtf8FromTheRawBytes) {
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"<", true},
        {"\x80", false},  // not valid UTF-8
        {"\xEF\xBB\xBF<", true},
        {"\xC3\xA9<", false},
        {"\xFE\xFF\x00<"s, false},
        {"\x00<"s, false},
        {"<\x00"s, false},
        {"<a>\xE9</a>", false},  // a Windows-1252 packet that begins with ASCII
        {"<a>\xC3\xA9</a>", true},
    };
    for (const auto& c : cases) EXPECT_EQ(packet_is_utf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);

    std::string utf16 = "\xFE\xFF"s;
    // Putting '\0' before each character gives big-endian UTF-16 after FE FF. The packet decodes
    // and parses, but its raw bytes contain NULs, so the flag is false.
    for (char c : described("")) utf16 += std::string{'\0', c};
    auto decoded = parse_xmp(utf16);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_FALSE(decoded->packet_is_utf8);
}

// The exemption depends on the iX namespace URI rather than the prefix, allows no attribute other
// than xml:lang, and covers only that one property. CDATA text inside comments or escaped in
// attribute values, as well as anything outside rdf:RDF, is never refused.
TEST(XmpParse, CdataOnlyInsideExemptIxChanges) {
    const std::string refused = "CDATA nodes are not accepted by the XMP 2004 RDF parser";
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> message;
    } cases[] = {
        {"CDATA in an ordinary property", described("<ex:p><![CDATA[x]]></ex:p>"), refused},
        {"CDATA in an iX:changes property with an element",
         described("<iX:changes><ex:e/><![CDATA[<x>]]></iX:changes>"), std::nullopt},
        {"iX:changes with xml:lang, holding only CDATA",
         described("<iX:changes xml:lang='en'>a<![CDATA[x]]>b</iX:changes>"), std::nullopt},
        {"iX:changes with another attribute", described("<iX:changes ex:a='1'><ex:e/><![CDATA[x]]></iX:changes>"),
         refused},
        {"iX:changes under another prefix", described("<ex:changes><ex:e/><![CDATA[x]]></ex:changes>"), refused},
        {"exempt iX:changes, then CDATA in a later property",
         described("<iX:changes><ex:e/></iX:changes><ex:p><![CDATA[x]]></ex:p>"), refused},
        {"CDATA mentioned in a comment", described("<ex:p><!-- <![CDATA[ --></ex:p>"), std::nullopt},
        {"CDATA in an attribute value", described("<ex:p ex:a='&lt;![CDATA[x]]>'/>"), std::nullopt},
        {"CDATA outside rdf:RDF",
         "<x:xmpmeta" + kNamespaces + "><rdf:RDF/><ex:o><![CDATA[x]]></ex:o></x:xmpmeta>", std::nullopt},
        // Exempt properties are skipped by the grammar, so two of them do
        // not clash; two plain-text ones are ordinary properties and do.
        {"two exempt iX:changes",
         packet("<rdf:Description><iX:changes><ex:e/></iX:changes></rdf:Description>"
                "<rdf:Description><iX:changes><ex:e/></iX:changes></rdf:Description>"),
         std::nullopt},
        {"two plain-text iX:changes",
         packet("<rdf:Description><iX:changes>a</iX:changes></rdf:Description>"
                "<rdf:Description><iX:changes>b</iX:changes></rdf:Description>"),
         "XMP property {http://ns.adobe.com/iX/1.0/}changes is declared more than once"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(c.text), c.message) << c.what;
}

// Offsets: the opening tag fills bytes 0 to 16 and the comment bytes 17 to 34, so the real
// sections start at 35, 52 and 65; the unterminated last section still counts.
TEST(XmpParse, CdataPositionsSkipCommentsAndTags) {
    const std::string text = "<a b='<![CDATA['><!-- <![CDATA[ --><![CDATA[1]]><c/><![CDATA[2]]><![CDATA[3";
    EXPECT_EQ(cdata_positions(text, 0, text.size()), (std::vector<std::size_t>{35, 52, 65}));
    // The section at 52 runs to byte 64, past the end of 62, and is still listed: a section is
    // included by its start. The one at 65 is not.
    EXPECT_EQ(cdata_positions(text, 0, 62), (std::vector<std::size_t>{35, 52}));
    // The unterminated comment swallows the rest of the text, so the marker inside it is never
    // reported.
    EXPECT_EQ(cdata_positions("<a><!-- x <![CDATA[", 0, 19), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace vornel::metadata
