// The identification properties: prefix issue codes of pdfaid and pdfuaid
// properties, part numbers read as integers (any decimal digit of the Basic
// Multilingual Plane, within 32 bits), and the ASCII digit reader of the
// date grammar.
#include "metadata/identification.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "metadata/parse.hpp"
#include "support/xmp_packet.hpp"

namespace vornel::metadata {
namespace {

using Codes = std::set<std::uint8_t>;

// Identification namespaces; the tests bind them under various prefixes to see which prefix texts
// raise codes.
const std::string kPdfaid = "http://www.aiim.org/pdfa/ns/id/";
const std::string kPdfuaid = "http://www.aiim.org/pdfua/ns/id/";

// A packet with the given namespace declarations on rdf:RDF and the given
// descriptions.
std::string packet(const std::string& declarations, const std::string& descriptions) {
    // The empty third argument leaves out whatever else test::xmp_packet can add, so only the
    // given declarations and descriptions appear.
    return test::xmp_packet(descriptions, declarations, "");
}

using test::xmp_description;

// Returns the pdfaid and pdfuaid prefix issue codes; a parse failure is recorded as a test failure
// and gives two empty sets.
std::pair<Codes, Codes> prefix_issues(const std::string& declarations, const std::string& descriptions) {
    auto result = parse_xmp(packet(declarations, descriptions));
    EXPECT_TRUE(result.has_value()) << result.error();
    if (!result) return {};
    return {result->pdfaid_prefix_issues, result->pdfuaid_prefix_issues};
}

TEST(XmpIdentification, PrefixIssueCodes) {
    const std::string pdfa = " xmlns:pdfa='" + kPdfaid + "'";
    const std::string pdfaid = " xmlns:pdfaid='" + kPdfaid + "'";
    const std::string upper = " xmlns:PDFAID='" + kPdfaid + "'";
    // Binds the same pdfaid URI under both pdfaid and pdfa prefixes.
    const std::string both = pdfaid + pdfa;
    struct Case {
        const char* name;
        std::string declarations;
        std::string descriptions;
        Codes pdfaid_codes;
        Codes pdfuaid_codes;
    };
    // The pdfaid codes follow the property: 4 part, 5 conformance, 6 amd, 7 corr; for pdfuaid, 3
    // part, 4 amd, 5 corr.
    const std::vector<Case> cases = {
        {"correct prefixes", pdfaid,
         xmp_description("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"), {}, {}},
        {"part as an element with another prefix", pdfa, xmp_description("<pdfa:part>1</pdfa:part>"), {4}, {}},
        {"part as an attribute with another prefix", pdfa, xmp_description("", " pdfa:part='1'"), {4}, {}},
        {"every property with another prefix", pdfa,
         xmp_description("<pdfa:part>2</pdfa:part><pdfa:conformance>B</pdfa:conformance><pdfa:amd>1</pdfa:amd>"
                     "<pdfa:corr>1</pdfa:corr>"),
         {4, 5, 6, 7}, {}},
        {"a default namespace has no prefix", "",
         xmp_description("<part xmlns='" + kPdfaid + "'>1</part>"), {}, {}},
        {"case matters", upper, xmp_description("<PDFAID:part>1</PDFAID:part>"), {4}, {}},
        {"only the first property of a name counts", both,
         xmp_description("<pdfaid:part>1</pdfaid:part>") + xmp_description("<pdfa:conformance>B</pdfa:conformance>"),
         {5}, {}},
        {"pdfuaid properties", " xmlns:pdfaid='" + kPdfuaid + "'",
         xmp_description("<pdfaid:part>1</pdfaid:part><pdfaid:amd>1</pdfaid:amd><pdfaid:corr>1</pdfaid:corr>"), {},
         {3, 4, 5}},
        {"pdfuaid correct", " xmlns:pdfuaid='" + kPdfuaid + "'", xmp_description("<pdfuaid:part>1</pdfuaid:part>"),
         {}, {}},
    };
    // SCOPED_TRACE names the case in every failure raised inside this loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [pdfaid_codes, pdfuaid_codes] = prefix_issues(c.declarations, c.descriptions);
        EXPECT_EQ(pdfaid_codes, c.pdfaid_codes);
        EXPECT_EQ(pdfuaid_codes, c.pdfuaid_codes);
    }
}

TEST(XmpIdentification, IntegerValues) {
    // Results are 32-bit signed; out-of-range, blank, signed-only, padded or non-digit text gives
    // nullopt.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"2", 2},
        {"+2", 2},
        {"-0", 0},
        {"-12", -12},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"1,000", std::nullopt},
        {"x", std::nullopt},
        // Decimal digits of other scripts: fullwidth two, Arabic-Indic three,
        // Devanagari nine, Myanmar Shan one.
        {"\xEF\xBC\x92", 2},
        {"\xD9\xA3", 3},
        {"1\xE0\xA5\xAF", 19},
        {"\xE1\x82\x91", 1},
        // A mathematical bold digit lies outside the Basic Multilingual Plane.
        {"\xF0\x9D\x9F\x8F", std::nullopt},
        // Superscript two and a Roman numeral are numbers but not decimal digits.
        {"\xC2\xB2", std::nullopt},
        {"\xE2\x85\xA0", std::nullopt},
    };
    // Each text is printed next to any mismatch so the failing case shows.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(xmp_integer_value(text), expected) << text;
    }
}

TEST(XmpIdentification, DecimalDigitValues) {
    // Takes a single UTF-16 unit, so a surrogate alone never forms a digit and gives nullopt.
    const std::pair<char16_t, std::optional<std::uint8_t>> cases[] = {
        {u'0', 0},
        {u'9', 9},
        {u'a', std::nullopt},
        {u'\u0660', 0},
        {u'\u0669', 9},
        {u'\uFF10', 0},
        {u'\uFF19', 9},
        {u'\u06F4', 4},
        {static_cast<char16_t>(0xD835), std::nullopt},  // a high surrogate
        {u'\u00B2', std::nullopt},
    };
    for (const auto& [unit, expected] : cases) {
        EXPECT_EQ(decimal_digit_value(unit), expected) << static_cast<unsigned>(unit);
    }
}

// gather_xmp_integer reads ASCII digits from position and moves position past them; with no digit
// at position, or position past the end, it returns {false, 0} and leaves position unchanged.
TEST(XmpIdentification, GatherDigits) {
    struct Case {
        std::string bytes;
        std::size_t start;
        std::int32_t maximum;
        GatheredInteger expected;
        std::size_t end;
    };
    // Values above maximum come back as maximum: "45" with maximum 31 gives 31; leading zeros may
    // run to any length.
    const Case cases[] = {
        {"07T", 0, 31, {true, 7}, 2},
        {"45", 0, 31, {true, 31}, 2},
        {"T", 0, 31, {false, 0}, 0},
        {"", 0, 31, {false, 0}, 0},
        {"12", 5, 31, {false, 0}, 5},
        {"a12b", 1, 99, {true, 12}, 3},
        {"0000000000000000000000007", 0, 9999, {true, 7}, 25},
        // 4294967296 wraps to 0; 2147483648 wraps to a negative number.
        {"4294967296", 0, 9999, {true, 0}, 10},
        {"4294967303", 0, 9999, {true, 7}, 10},
        {"2147483648", 0, 9999, {true, 0}, 10},
        // Only ASCII digits count here.
        {"\xEF\xBC\x92", 0, 9, {false, 0}, 0},
    };
    // position starts at each case's start and must end at its end value.
    for (const Case& c : cases) {
        std::size_t position = c.start;
        EXPECT_EQ(gather_xmp_integer(c.bytes, position, c.maximum), c.expected) << c.bytes;
        EXPECT_EQ(position, c.end) << c.bytes;
    }
}

}  // namespace
}  // namespace vornel::metadata
