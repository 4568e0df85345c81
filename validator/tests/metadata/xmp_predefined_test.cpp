/*
 * Tests the predefined XMP 2004 property table and the inspections built on it: the line format
 * and counts per namespace, type lookup where the PDF/A-2/3 block comes before the base lines so
 * its first match wins, the pdfaid:part flag, and which properties are reported as undefined or as
 * having the wrong value type. Packet parses rdf:RDF content through test::XmpTree. Before each
 * inspection it derives the PDF/A-2/3 flag from every pdfaid:part value in the packet, so
 * undefined and mismatches always see the same part as pdfa2_or_3.
 */
#include "metadata/predefined_schemas.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "metadata/packet.hpp"
#include "metadata/property_view.hpp"
#include "metadata/schema_namespaces.hpp"
#include "platform/xml/tree.hpp"
#include "support/xmp_tree.hpp"

namespace vornel::metadata {
namespace {

const std::string kDc = "http://purl.org/dc/elements/1.1/";
const std::string kExif = "http://ns.adobe.com/exif/1.0/";
const std::string kPdfaid = "http://www.aiim.org/pdfa/ns/id/";
const std::string kXmpDm = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
const std::string kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";

// olddc binds a Dublin Core URI that differs from kDc; WhichPropertiesAreInspected uses it to show
// that such properties are reported under the kDc key.
const std::string kNamespaces =
    " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns:x='adobe:ns:meta/' xmlns:dc='" + kDc +
    "' xmlns:olddc='http://purl.org/dc/1.1/' xmlns:exif='" + kExif + "' xmlns:pdfaid='" + kPdfaid +
    "' xmlns:xmpDM='" + kXmpDm + "' xmlns:photoshop='" + kPhotoshop +
    "' xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/' xmlns:ex='urn:ex'";

// A parsed packet: `descriptions` is the content of rdf:RDF.
class Packet : public test::XmpTree {
public:
    explicit Packet(const std::string& descriptions)
        : XmpTree("<x:xmpmeta" + kNamespaces + "><rdf:RDF>" + descriptions + "</rdf:RDF></x:xmpmeta>") {}

    // property_values gathers pdfaid:part values from every description, in both element and
    // attribute form, so parts written in separate descriptions are combined.
    bool pdfa2_or_3() const {
        return is_pdfa2_or_3_packet(property_view::property_values(rdf_root(), text(), kPdfaid, "part"));
    }
    XmpPropertyKeys undefined() const {
        return inspect_predefined_xmp_properties(rdf_root(), text(), pdfa2_or_3());
    }
    XmpPropertyKeys mismatches() const {
        return inspect_predefined_xmp_value_types(rdf_root(), text(), pdfa2_or_3());
    }
};

// The attributes are appended right after rdf:about='', so they must begin with a space.
std::string description(const std::string& content, const std::string& attributes = "") {
    return "<rdf:Description rdf:about=''" + attributes + ">" + content + "</rdf:Description>";
}

std::string with_part(const std::string& part, const std::string& content) {
    return description("<pdfaid:part>" + part + "</pdfaid:part>" + content);
}

// Splits the block into lines that each end with LF and counts them by the URI between the braces.
// The loop stops at a missing LF, so a last line without one is flagged and left uncounted.
std::map<std::string, int> lines_per_namespace(std::string_view block) {
    std::map<std::string, int> counts;
    std::vector<std::string_view> lines;
    while (!block.empty()) {
        const std::size_t lf = block.find('\n');
        EXPECT_NE(lf, std::string_view::npos) << "the last line ends with LF";
        if (lf == std::string_view::npos) break;
        const std::string_view line = block.substr(0, lf);
        block.remove_prefix(lf + 1);
        // "{uri}name=type": one brace pair at the start, a name, "=", a type.
        EXPECT_EQ(line.front(), '{') << line;
        const std::size_t close = line.find('}');
        const std::size_t equals = line.find('=');
        EXPECT_NE(close, std::string_view::npos) << line;
        // Only one '}' is allowed per line, so neither a URI nor a name in the table may contain
        // '}'.
        EXPECT_EQ(line.find('}', close + 1), std::string_view::npos) << line;
        EXPECT_NE(equals, std::string_view::npos) << line;
        // close + 1 < equals requires a name of at least one byte between "}" and "=".
        EXPECT_LT(close + 1, equals) << line;
        // No whitespace may appear before "="; a type may hold inner spaces ("lang alt", "bag
        // text") but none at either end and no tab or CR.
        EXPECT_EQ(line.substr(0, equals).find_first_of(" \t\r"), std::string_view::npos) << line;
        const std::string_view type = line.substr(equals + 1);
        EXPECT_FALSE(type.empty()) << line;
        EXPECT_TRUE(type.front() != ' ' && type.back() != ' ' && type.find_first_of("\t\r") == std::string_view::npos)
            << line;
        ++counts[std::string(line.substr(1, close - 1))];
    }
    return counts;
}

// The base counts add up to 172 and the PDF/A-2 counts to 110, which gives 282 in all. The
// combined list is the 110 PDF/A-2 lines followed by the 172 base lines, so its first line is
// pdfaid corr.
TEST(XmpPredefined, TableLinesPerNamespace) {
    namespace sn = schema_ns;
    const std::map<std::string, int> base = {
        {std::string(sn::dc), 15},       {std::string(sn::xmp), 9},    {std::string(sn::xmp_rights), 5},
        {std::string(sn::xmp_mm), 16},   {std::string(sn::xmp_bj), 1}, {std::string(sn::xmp_tpg), 2},
        {std::string(sn::pdf), 3},       {std::string(sn::photoshop), 14}, {std::string(sn::tiff), 25},
        {std::string(sn::exif), 79},     {std::string(sn::pdfaid), 3},
    };
    const std::map<std::string, int> pdfa2 = {
        {std::string(sn::pdfaid), 1},  {std::string(sn::xmp), 2},        {std::string(sn::xmp_tpg), 3},
        {std::string(sn::xmp_dm), 57}, {std::string(sn::photoshop), 1},  {std::string(sn::crs), 41},
        {std::string(sn::exif), 3},    {std::string(sn::aux), 2},
    };
    EXPECT_EQ(lines_per_namespace(predefined_xmp2004_base_table()), base);
    EXPECT_EQ(lines_per_namespace(predefined_xmp2004_pdfa2_table()), pdfa2);

    const auto base_lines = predefined_xmp2004_lines(false);
    const auto all_lines = predefined_xmp2004_lines(true);
    ASSERT_EQ(base_lines.size(), 172u);
    ASSERT_EQ(all_lines.size(), 282u);
    EXPECT_EQ(all_lines.front(), "{" + kPdfaid + "}corr=text");
    EXPECT_EQ(std::vector<std::string_view>(all_lines.begin() + 110, all_lines.end()), base_lines);
}

// A property listed in both blocks takes its type from the PDF/A-2/3 line when that block is
// included. For example, GPSMeasureMode is integer in the base block and text with the PDF/A-2/3
// block. Matching is exact: "Title" differs by case, "title=lang alt" is not a name, and a URI
// without its trailing slash is a different namespace.
TEST(XmpPredefined, TypeLookupAndTheFirstMatchOfOverlappingKeys) {
    const std::tuple<std::string, std::string, std::optional<std::string>, std::optional<std::string>> cases[] = {
        // namespace, name, type without the PDF/A-2/3 block, type with it.
        {kExif, "GPSMeasureMode", "integer", "text"},
        {kPhotoshop, "SupplementalCategories", "text", "bag text"},
        {kExif, "ExifVersion", "text", "text"},
        {kExif, "FlashpixVersion", "text", "text"},
        {kDc, "title", "lang alt", "lang alt"},
        {kDc, "format", "mimetype", "mimetype"},
        {kExif, "GPSLatitude", "gpscoordinate", "gpscoordinate"},
        {kPdfaid, "part", "integer", "integer"},
        {kPdfaid, "corr", std::nullopt, "text"},
        {kXmpDm, "videoFrameRate", std::nullopt, "text"},
        {kDc, "Title", std::nullopt, std::nullopt},
        {kDc, "title=lang alt", std::nullopt, std::nullopt},
        {"http://purl.org/dc/elements/1.1", "title", std::nullopt, std::nullopt},
    };
    for (const auto& [ns, name, without, with] : cases) {
        const auto as_text = [](std::optional<std::string_view> v) {
            return v ? std::optional<std::string>(*v) : std::nullopt;
        };
        EXPECT_EQ(as_text(predefined_xmp2004_type(false, ns, name)), without) << name;
        EXPECT_EQ(as_text(predefined_xmp2004_type(true, ns, name)), with) << name;
    }

    // xmpDM, crs and aux count as predefined only together with the PDF/A-2/3 block. The olddc URI
    // is not predefined here, even though the inspections read olddc properties as Dublin Core.
    for (std::string_view ns : {schema_ns::xmp_dm, schema_ns::crs, schema_ns::aux}) {
        EXPECT_FALSE(predefined_xmp2004_namespace(false, ns)) << ns;
        EXPECT_TRUE(predefined_xmp2004_namespace(true, ns)) << ns;
    }
    EXPECT_TRUE(predefined_xmp2004_namespace(false, kDc));
    EXPECT_TRUE(predefined_xmp2004_namespace(false, kPdfaid));
    EXPECT_FALSE(predefined_xmp2004_namespace(true, "http://purl.org/dc/elements/1.1"));
    EXPECT_FALSE(predefined_xmp2004_namespace(true, "http://purl.org/dc/1.1/"));
    EXPECT_FALSE(predefined_xmp2004_namespace(true, ""));
    EXPECT_FALSE(predefined_xmp2004_namespace(true, schema_ns::pdfa_extension));
}

// The flag is true when any value is exactly "2" or "3"; no trimming or numeric reading takes
// place, and an empty list gives false.
TEST(XmpPredefined, PdfaPartFlagTakesValuesAsWritten) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"2"}, true}, {{"3"}, true}, {{"1", "3"}, true}, {{"1"}, false}, {{" 2"}, false}, {{"02"}, false},
        {{"2.0"}, false}, {{"+2"}, false}, {{"23"}, false}, {{}, false},
    };
    for (const auto& [values, flag] : cases) EXPECT_EQ(is_pdfa2_or_3_packet(values), flag) << values.size();

    EXPECT_TRUE(Packet(with_part("2", "")).pdfa2_or_3());
    EXPECT_TRUE(Packet(description("", " pdfaid:part='3'")).pdfa2_or_3());
    EXPECT_FALSE(Packet(with_part(" 2", "")).pdfa2_or_3());
    EXPECT_FALSE(Packet(with_part("02", "")).pdfa2_or_3());
    // Part "1" in one description and "3" in another still give true, because every value is taken
    // into account.
    EXPECT_TRUE(Packet(with_part("1", "") + description("<pdfaid:part>3</pdfaid:part>")).pdfa2_or_3());
}

// Under part 1, xmpDM is not a predefined namespace, so videoFrameRate is not inspected at all;
// under part 2 it is typed text and "24" fits.
TEST(XmpPredefined, InspectionsPerPart) {
    using Set = XmpPropertyKeys;
    const std::string dm = "<xmpDM:videoFrameRate>24</xmpDM:videoFrameRate>";
    for (const char* part : {"1", "2"}) {
        const Packet packet(with_part(part, dm));
        EXPECT_EQ(packet.undefined(), Set{}) << part;
        EXPECT_EQ(packet.mismatches(), Set{}) << part;
    }

    const std::string corr = "<pdfaid:corr>1</pdfaid:corr>";
    // The pdfaid namespace is predefined in the base block, but corr is not, so part 1 reports
    // corr as undefined and also as a mismatch marked "(undefined)".
    const Packet corr1(with_part("1", corr));
    EXPECT_EQ(corr1.undefined(), Set{"{" + kPdfaid + "}corr"});
    EXPECT_EQ(corr1.mismatches(), Set{"{" + kPdfaid + "}corr (undefined)"});
    for (const char* part : {"2", "3"}) {
        const Packet packet(with_part(part, corr));
        EXPECT_EQ(packet.undefined(), Set{}) << part;
        EXPECT_EQ(packet.mismatches(), Set{}) << part;
    }

    const std::string gps = "<exif:GPSMeasureMode>two</exif:GPSMeasureMode>";
    // "two" fits the PDF/A-2/3 type text, but not the base type integer, which applies when part
    // is "1".
    EXPECT_EQ(Packet(with_part("3", gps)).mismatches(), Set{});
    EXPECT_EQ(Packet(with_part("1", gps)).mismatches(), Set{"{" + kExif + "}GPSMeasureMode (integer)"});

    const std::string categories = "<photoshop:SupplementalCategories>a</photoshop:SupplementalCategories>";
    // A plain "a" fits the base type text but not the PDF/A-2/3 type bag text.
    EXPECT_EQ(Packet(with_part("1", categories)).mismatches(), Set{});
    EXPECT_EQ(Packet(with_part("2", categories)).mismatches(),
              Set{"{" + kPhotoshop + "}SupplementalCategories (bag text)"});

    // pdfaid:part itself is an integer; "x" does not fit.
    EXPECT_EQ(Packet(with_part("x", "")).mismatches(), Set{"{" + kPdfaid + "}part (integer)"});
}

TEST(XmpPredefined, WhichPropertiesAreInspected) {
    using Set = XmpPropertyKeys;
    // Unqualified properties, the extension container and other namespaces
    // are never listed.
    const Packet outside(description(
        "<pdfaExtension:schemas><rdf:Bag/></pdfaExtension:schemas><ex:own>1</ex:own>", " about2='x' plain='1'"));
    EXPECT_EQ(outside.undefined(), Set{});
    EXPECT_EQ(outside.mismatches(), Set{});

    // The same undefined property in two descriptions gives one entry each.
    const Packet twice(description("<dc:colour>red</dc:colour>") + description("", " dc:colour='blue'"));
    EXPECT_EQ(twice.undefined(), Set{"{" + kDc + "}colour"});
    EXPECT_EQ(twice.mismatches(), Set{"{" + kDc + "}colour (undefined)"});

    // A language alternative written as plain text; the legacy Dublin Core
    // URI reads as Dublin Core.
    EXPECT_EQ(Packet(description("<dc:title>Plain</dc:title>")).mismatches(), Set{"{" + kDc + "}title (lang alt)"});
    EXPECT_EQ(Packet(description("<olddc:title>Plain</olddc:title>")).mismatches(),
              Set{"{" + kDc + "}title (lang alt)"});
    const std::string good_title = "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>";
    EXPECT_EQ(Packet(description(good_title)).mismatches(), Set{});

    // Only the top-level value is tested: a bag of creators is no sequence.
    EXPECT_EQ(Packet(description("<dc:creator><rdf:Bag><rdf:li>A</rdf:li></rdf:Bag></dc:creator>")).mismatches(),
              Set{"{" + kDc + "}creator (seq propername)"});
    // "41,24.20N" is accepted as a gpscoordinate, so only dc:format is reported.
    EXPECT_EQ(Packet(description("<dc:format>text</dc:format><exif:GPSLatitude>41,24.20N</exif:GPSLatitude>"))
                  .mismatches(),
              Set{"{" + kDc + "}format (mimetype)"});
}

// Control bytes such as NUL, 0x1F, tab, CR and LF are trimmed from both ends together with spaces.
// Non-ASCII bytes at either end and inner spaces are kept, and input made only of spaces trims to
// "".
TEST(XmpPredefined, TrimRemovesControlsAndSpacesOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  \tText\r\n", "Text"}, {"   ", ""}, {"", ""}, {"Text\xC2\xA0", "Text\xC2\xA0"},
        {std::string("\0a\x1F", 3), "a"}, {"a b", "a b"}, {"\xE2\x80\x83x", "\xE2\x80\x83x"},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(xmp_trim(text), trimmed);
}

}  // namespace
}  // namespace vornel::metadata
