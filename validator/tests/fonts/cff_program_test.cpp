#include "fonts/cff_program.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/font_builder.hpp"

namespace vornel::font_embedding {
namespace {

using test::be16;
using test::cff_integer;
using test::cff_real;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// "width endchar" as a Type 2 charstring.
std::string width_charstring(std::int32_t width) { return cff_integer(width) + "\x0E"; }

std::string font_matrix(const std::string& scale) {
    return cff_real(scale) + cff_integer(0) + cff_integer(0) + cff_real(scale) + cff_integer(0) + cff_integer(0);
}

TEST(CffNumber, DecodesEveryForm) {
    struct Case {
        std::string bytes;
        std::optional<std::pair<double, std::size_t>> expected;
    };
    const Case cases[] = {
        {bytes({139}), std::pair{0.0, 1}},
        {bytes({32}), std::pair{-107.0, 1}},
        {bytes({246, 99}), std::pair{107.0, 1}},
        {bytes({247, 0}), std::pair{108.0, 2}},
        {bytes({250, 255}), std::pair{1131.0, 2}},
        {bytes({251, 0}), std::pair{-108.0, 2}},
        {bytes({254, 255}), std::pair{-1131.0, 2}},
        {bytes({28, 0x01, 0x00}), std::pair{256.0, 3}},
        {bytes({28, 0xFF, 0xFF}), std::pair{-1.0, 3}},
        {bytes({29, 0x00, 0x01, 0x00, 0x00}), std::pair{65536.0, 5}},
        {bytes({29, 0xFF, 0xFF, 0xFF, 0xFE}), std::pair{-2.0, 5}},
        {bytes({255, 0x00, 0x01, 0x80, 0x00}), std::pair{1.5, 5}},
        {bytes({30, 0x1F}), std::nullopt},
        {bytes({31}), std::nullopt},
        {bytes({0}), std::nullopt},
        {bytes({28, 0x01}), std::nullopt},
        {bytes({247}), std::nullopt},
        {bytes({255, 0, 0, 0}), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cff_number(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(CffDict, ReadsOperatorsOperandsAndReals) {
    EXPECT_EQ(cff_dict(bytes({139, 17})).entries, (std::map<std::uint16_t, std::vector<double>>{{17, {0}}}));
    EXPECT_EQ(cff_dict(bytes({28, 0x01, 0x00, 17})).entries,
              (std::map<std::uint16_t, std::vector<double>>{{17, {256}}}));
    // Two-byte operators, a later entry replacing an earlier one, operands
    // left at the end dropped, a trailing 12 ending the walk.
    EXPECT_EQ(cff_dict(bytes({140, 12, 7, 141, 142, 17, 143, 17, 150, 12})).entries,
              (std::map<std::uint16_t, std::vector<double>>{{1207, {1}}, {17, {4}}}));
    // A number form cut short at the end is a one-byte operator.
    EXPECT_EQ(cff_dict(bytes({140, 28, 1})).entries,
              (std::map<std::uint16_t, std::vector<double>>{{28, {1}}, {1, {}}}));

    const CffDict matrix = cff_dict(font_matrix("0.0005") + "\x0C\x07");
    ASSERT_TRUE(matrix.find(kCffFontMatrix));
    EXPECT_EQ(*matrix.find(kCffFontMatrix), (std::vector<double>{0.0005, 0, 0, 0.0005, 0, 0}));
    const CffDict reals = cff_dict(cff_real("-1.5E-3") + cff_real("2E2") + cff_real(".25") + "\x0C\x07");
    EXPECT_EQ(*reals.find(1207), (std::vector<double>{-0.0015, 200, 0.25}));
    // A real cut short is operator 30; a reserved nibble reads as 0.
    EXPECT_EQ(cff_dict(bytes({140, 30, 0x12})).entries,
              (std::map<std::uint16_t, std::vector<double>>{{30, {1}}, {18, {}}}));
    EXPECT_EQ(*cff_dict(bytes({30, 0x1D, 0xFF, 17})).find(17), (std::vector<double>{0}));
}

TEST(CffDict, ARealBlueScaleKeepsTheWidthDefaultsOfAPrivateDict) {
    const std::string private_dict = cff_real("0.039625") + "\x0C\x09" + cff_integer(500) + "\x14" +
                                     cff_integer(-100) + "\x15";
    const CffDict dict = cff_dict(private_dict);
    EXPECT_EQ(*dict.find(kCffDefaultWidthX), (std::vector<double>{500}));
    EXPECT_EQ(*dict.find(kCffNominalWidthX), (std::vector<double>{-100}));
}

TEST(CffOperatorOffset, TruncatesAndRefusesNegativeValues) {
    CffDict dict;
    dict.entries = {{1237, {12.9}}, {17, {-0.5}}, {18, {-3}}, {20, {}}, {21, {std::nan("")}}, {1236, {1e30}}};
    EXPECT_EQ(cff_dict_offset(dict), 12u);
    EXPECT_EQ(cff_operator_offset(dict, 17), 0u);
    EXPECT_EQ(cff_operator_offset(dict, 18), std::nullopt);
    EXPECT_EQ(cff_operator_offset(dict, 20), std::nullopt);
    EXPECT_EQ(cff_operator_offset(dict, 21), 0u);
    EXPECT_EQ(cff_operator_offset(dict, 1236), static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(cff_operator_offset(dict, 99), std::nullopt);
}

TEST(CffIndex, ReadsElementsAndRefusesMalformedIndexes) {
    const auto one_empty = cff_index(bytes({0, 1, 1, 1, 1}), 0);
    ASSERT_TRUE(one_empty);
    EXPECT_EQ(one_empty->elements, (std::vector<std::string_view>{""}));
    EXPECT_EQ(one_empty->end, 5u);

    const std::string two = "xx" + bytes({0, 2, 2, 0, 1, 0, 3, 0, 4}) + "abc" + "tail";
    const auto read = cff_index(two, 2);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->elements, (std::vector<std::string_view>{"ab", "c"}));
    EXPECT_EQ(read->end, 14u);

    const auto empty = cff_index(bytes({0, 0}), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->elements.empty());
    EXPECT_EQ(empty->end, 2u);

    for (const std::string& bad : {bytes({0}), bytes({0, 1}), bytes({0, 1, 0, 1, 1}), bytes({0, 1, 5, 1, 1}),
                                   bytes({0, 1, 1, 0, 1}), bytes({0, 2, 1, 1, 3, 2, 0, 0}), bytes({0, 1, 1, 1, 9}),
                                   bytes({0, 3, 1, 1, 1})}) {
        EXPECT_FALSE(cff_index(bad, 0)) << testing::PrintToString(bad);
    }
    EXPECT_FALSE(cff_index(bytes({0, 0}), 3));
}

TEST(CffFdSelect, ReadsFormatsZeroAndThree) {
    const std::string format3 = "pad" + bytes({3}) + be16(2) + be16(0) + bytes({0}) + be16(100) + bytes({1}) + be16(200);
    EXPECT_EQ(cff_fd_select(format3, 3, 50), 0);
    EXPECT_EQ(cff_fd_select(format3, 3, 150), 1);
    EXPECT_EQ(cff_fd_select(format3, 3, 200), std::nullopt);
    // Records running past the end, another format, an offset outside.
    EXPECT_EQ(cff_fd_select(format3.substr(0, format3.size() - 1), 3, 50), std::nullopt);
    EXPECT_EQ(cff_fd_select(bytes({4, 0, 0}), 0, 0), std::nullopt);
    EXPECT_EQ(cff_fd_select(format3, format3.size(), 0), std::nullopt);

    const std::string format0 = bytes({0, 2, 7, 1});
    EXPECT_EQ(cff_fd_select(format0, 0, 1), 7);
    EXPECT_EQ(cff_fd_select(format0, 0, 3), std::nullopt);
}

TEST(CffCharstringWidth, TakesTheWidthFromTheOperandsBeforeTheFirstOperator) {
    const double nominal = 1000;
    const double fallback = 7;
    struct Case {
        const char* what;
        std::string charstring;
        std::optional<double> expected;
    };
    const std::string n500 = cff_integer(500);
    const std::string n100 = cff_integer(100);
    const Case cases[] = {
        {"500 100 hmoveto", n500 + n100 + "\x16", nominal + 500},
        {"100 hmoveto", n100 + "\x16", fallback},
        {"500 100 vmoveto", n500 + n100 + "\x04", nominal + 500},
        {"500 10 20 rmoveto", n500 + cff_integer(10) + cff_integer(20) + "\x15", nominal + 500},
        {"10 20 rmoveto", cff_integer(10) + cff_integer(20) + "\x15", fallback},
        {"endchar", "\x0E", fallback},
        {"500 endchar", n500 + "\x0E", nominal + 500},
        {"1 2 3 4 endchar", cff_integer(1) + cff_integer(2) + cff_integer(3) + cff_integer(4) + "\x0E", fallback},
        // The accented-character form of endchar after a width.
        {"500 1 2 3 4 endchar", n500 + cff_integer(1) + cff_integer(2) + cff_integer(3) + cff_integer(4) + "\x0E",
         nominal + 500},
        {"500 1 2 endchar", n500 + cff_integer(1) + cff_integer(2) + "\x0E", nominal + 500},
        {"500 hstem-ish escape", n500 + "\x0C\x22", nominal + 500},
        {"number cut short", n500 + bytes({28, 1}), nominal + 500},
        {"16.16 operand", bytes({255, 0, 1, 0x80, 0}) + "\x0E", nominal + 1.5},
        {"numbers only", n500 + n100, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cff_charstring_width(c.charstring, nominal, fallback), c.expected) << c.what;
}

test::CffSpec cid_program(const std::string& matrix) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    spec.font_matrix = matrix.empty() ? "" : font_matrix(matrix);
    spec.glyphs = {{"", 0, 0, "\x0E"}, {"", 5, 0, width_charstring(600)}, {"", 7, 1, width_charstring(100)},
                   {"", 9, 1, "\x0E"}};
    spec.private_dicts = {std::string(),
                          cff_real("0.039625") + "\x0C\x09" + cff_integer(321) + "\x14" + cff_integer(400) + "\x15"};
    return spec;
}

TEST(CffCidGlyphWidth, ScalesTheCharstringWidthByTheFontMatrix) {
    for (const bool format3 : {false, true}) {
        auto spec = cid_program("");
        spec.fd_select_format3 = format3;
        const std::string program = test::cff_program(spec);
        EXPECT_EQ(cff_cid_glyph_width(program, 1), 600.0) << format3;
        // Font DICT 1: nominalWidthX 400 and defaultWidthX 321 past a real BlueScale.
        EXPECT_EQ(cff_cid_glyph_width(program, 2), 500.0) << format3;
        EXPECT_EQ(cff_cid_glyph_width(program, 3), 321.0) << format3;
        EXPECT_EQ(cff_cid_glyph_width(program, 4), std::nullopt) << format3;
    }
    auto spec = cid_program("0.0005");
    const std::string scaled = test::cff_program(spec);
    EXPECT_EQ(cff_cid_glyph_width(scaled, 1), 300.0);
    EXPECT_EQ(CffCidProgram::parse(scaled)->font_matrix_scale(), 0.0005);
    EXPECT_EQ(CffCidProgram::parse(test::cff_program(cid_program("")))->font_matrix_scale(), 0.001);
}

TEST(CffCidGlyphWidth, IsAbsentWhenAStepFails) {
    auto spec = cid_program("");
    // Glyph 3 selects font DICT 2, which the FDArray does not have.
    spec.glyphs[3].fd = 2;
    const std::string program = test::cff_program(spec);
    EXPECT_EQ(cff_cid_glyph_width(program, 3), std::nullopt);
    EXPECT_EQ(cff_cid_glyph_width(program, 1), 600.0);
    // A Private DICT that runs past the end of the program.
    const std::string cut = program.substr(0, program.size() - 2);
    EXPECT_EQ(cff_cid_glyph_width(cut, 2), std::nullopt);
    // A name-keyed program whose Private DICT runs past the end.
    test::CffSpec plain;
    plain.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, width_charstring(600)}};
    plain.private_dicts = {cff_integer(300) + "\x14"};
    const std::string name_keyed = test::cff_program(plain);
    EXPECT_EQ(cff_cid_glyph_width(name_keyed.substr(0, name_keyed.size() - 1), 1), std::nullopt);
    EXPECT_EQ(cff_cid_glyph_width("", 0), std::nullopt);
}

TEST(CffCidGlyphWidth, ANameKeyedProgramTakesTheWidthDefaultsOfItsTopDict) {
    // Without ROS the Top DICT's Private DICT holds defaultWidthX and
    // nominalWidthX for every glyph, as in a simple font's program.
    test::CffSpec spec;
    spec.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, width_charstring(500)}, {"B", 0, 0, "\x0E"}};
    spec.private_dicts = {cff_integer(321) + "\x14" + cff_integer(100) + "\x15"};
    const std::string program = test::cff_program(spec);
    EXPECT_EQ(cff_cid_glyph_width(program, 1), 600.0);
    EXPECT_EQ(cff_cid_glyph_width(program, 2), 321.0);
    EXPECT_EQ(cff_cid_glyph_width(program, 3), std::nullopt);
    // Without width operators in the Private DICT both are 0.
    spec.private_dicts = {std::string()};
    EXPECT_EQ(cff_cid_glyph_width(test::cff_program(spec), 1), 500.0);
    // The FontMatrix scales them as it does a CID-keyed program's.
    spec.font_matrix = font_matrix("0.0005");
    EXPECT_EQ(cff_cid_glyph_width(test::cff_program(spec), 1), 250.0);
}

std::uint64_t fd_select_offset(std::string_view program) {
    const auto names = cff_index(program, 4);
    const auto tops = cff_index(program, names->end);
    return *cff_dict_offset(cff_dict(tops->elements.front()));
}

TEST(CffCidProgram, ReadsFdSelectAsTheRangeByRangeLookupDoes) {
    // Font DICTs 0, 1, 0, 1 give four format 3 ranges; they are rewritten as
    // (0 -> 0), (2 -> 1), (1 -> 1), (3 -> 0) with sentinel 4: the second is
    // empty and the third overlaps the first, which wins for glyph 1.
    auto spec = cid_program("0.002");
    spec.glyphs[1].fd = 1;
    spec.glyphs[2].fd = 0;
    spec.fd_select_format3 = true;
    std::string program = test::cff_program(spec);
    const auto at = static_cast<std::size_t>(fd_select_offset(program));
    const std::string written = bytes({3}) + be16(4) + be16(0) + bytes({0}) + be16(1) + bytes({1}) + be16(2) +
                                bytes({0}) + be16(3) + bytes({1}) + be16(4);
    ASSERT_EQ(program.substr(at, written.size()), written);
    program.replace(at, written.size(),
                    bytes({3}) + be16(4) + be16(0) + bytes({0}) + be16(2) + bytes({1}) + be16(1) + bytes({1}) +
                        be16(3) + bytes({0}) + be16(4));
    const auto parsed = CffCidProgram::parse(program);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->glyph_count(), 4u);
    EXPECT_EQ(parsed->font_matrix_scale(), 0.002);
    for (std::uint32_t glyph = 0; glyph < 6; ++glyph)
        EXPECT_EQ(parsed->font_dict_for(glyph), glyph < 4 ? cff_fd_select(program, at, glyph) : std::nullopt) << glyph;
    EXPECT_EQ(parsed->font_dict_for(1), 0);
    EXPECT_EQ(parsed->font_dict_for(2), 1);
    // Glyph 1 (600 units) under font DICT 0, glyph 2 (100 + 400) under font DICT 1, at scale 0.002.
    EXPECT_EQ(parsed->glyph_width(1), 1200.0);
    EXPECT_EQ(parsed->glyph_width(2), 1000.0);
    EXPECT_EQ(parsed->glyph_width(3), 0.0);  // font DICT 0 has no defaults
}

TEST(Type3CharprocWidth, ReadsTheWidthOfD0AndD1) {
    struct Case {
        std::string procedure;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"500 0 d0\n0 0 m", 500},
        {"% glyph A\n500 0 d0", 500},
        {"0.5 0 0 0 1 1 d1", 0.5},
        {"750 0 0 0 700 700 d1 q", 750},
        {"750 0%\n d0", 750},
        {"+12.5 0 d0", 12.5},
        {"-3 0 d0", -3},
        {"q 0 0 0 1 1 d1", std::nullopt},
        {"q 0.5 0 0 0 1 1 d1", std::nullopt},
        {"750 d0", std::nullopt},
        {"750 0 0 d0", std::nullopt},
        {"abc 0 d0", std::nullopt},
        {"nan 0 d0", std::nullopt},
        {"\xFF 0 d0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(type3_charproc_width(c.procedure), c.expected) << c.procedure;
}

}  // namespace
}  // namespace vornel::font_embedding
