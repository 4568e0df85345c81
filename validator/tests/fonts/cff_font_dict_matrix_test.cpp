// The widths of CID-keyed CFF glyphs whose font DICTs carry a FontMatrix of
// their own: the program's width is read at the scale FreeType renders the
// glyph's advance at, the font DICT's matrix concatenated with the Top
// DICT's, or alone where the Top DICT has none. Each case is a small program
// built here: its widths are held against FreeType's advances, and a whole
// file that declares every glyph 500 wide (/W) gets the width finding only
// where the program's width differs.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fonts/cff_program.hpp"
#include "support/font_builder.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::font_embedding {
namespace {

using test::cff_integer;
using test::cff_real;
using enum ValidationProfile;

constexpr const char* kWidthRule = "PDFA1B-TRUETYPE-GLYPH-WIDTH-001";

// FontMatrix operands [xx yx xy yy 0 0], each a real as written.
std::string matrix(const std::string& xx, const std::string& yx, const std::string& xy, const std::string& yy) {
    return cff_real(xx) + cff_real(yx) + cff_real(xy) + cff_real(yy) + cff_integer(0) + cff_integer(0);
}
std::string matrix(const std::string& scale) { return matrix(scale, "0", "0", scale); }

struct Glyph {
    std::uint8_t fd = 0;
    std::int32_t units = 0;  // the charstring's width operand
    double width = 0;        // the width expected, in thousandths of an em
};

struct Case {
    const char* what;
    std::string top_matrix;                // empty: the Top DICT has none
    std::vector<std::string> fd_matrices;  // by font DICT; empty: none
    std::vector<Glyph> glyphs;             // glyphs 1, 2, ...: CIDs 10, 20, ...
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"Top DICT 0.001 alone", matrix("0.001"), {""}, {{0, 500, 500}}},
        {"font DICT 1/64 alone, as Unifont is built", "", {matrix("0.015625")}, {{0, 32, 500}}},
        {"Top DICT 0.001 and font DICT 15.625", matrix("0.001"), {matrix("15.625")}, {{0, 32, 500}}},
        {"font DICT 0.001 alone over widths of 1/64", "", {matrix("0.001")}, {{0, 32, 32}}},
        {"two font DICTs of different matrices chosen by FDSelect",
         "",
         {matrix("0.015625"), matrix("0.0078125")},
         {{0, 32, 500}, {1, 64, 500}, {1, 32, 250}, {0, 16, 250}}},
        {"Top DICT 0.0005 over a font DICT without a matrix and one of 31.25",
         matrix("0.0005"),
         {"", matrix("31.25")},
         {{0, 1000, 500}, {1, 32, 500}, {0, 32, 16}}},
        // The product's xx takes the Top DICT's xy times the font DICT's yx.
        {"a slanted Top DICT over a font DICT with yx",
         matrix("0.001", "0", "0.0005", "0.001"),
         {matrix("15.625", "15.625", "0", "15.625")},
         {{0, 32, 750}}},
    };
    return table;
}

test::CffSpec spec_of(const Case& c, bool fd_select_format3) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    spec.fd_select_format3 = fd_select_format3;
    spec.font_matrix = c.top_matrix;
    spec.font_dict_matrices = c.fd_matrices;
    spec.private_dicts.assign(c.fd_matrices.size(), std::string());
    spec.glyphs = {{"", 0, 0, "\x0E"}};
    for (std::size_t g = 0; g < c.glyphs.size(); ++g)
        spec.glyphs.push_back({"", static_cast<std::uint16_t>(10 * (g + 1)), c.glyphs[g].fd,
                               cff_integer(c.glyphs[g].units) + "\x0E"});
    return spec;
}

// FreeType's advance of each CID, in thousandths of an em: the glyph loaded
// unhinted at 1000 pixels per em. None when FreeType does not open the
// program or load a glyph.
std::optional<std::vector<double>> freetype_advances(const std::string& program,
                                                     const std::vector<std::uint32_t>& cids) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return std::nullopt;
    std::optional<std::vector<double>> advances;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) == 0) {
        if (FT_Set_Char_Size(face, 0, 1000 * 64, 72, 72) == 0) {
            advances.emplace();
            for (const std::uint32_t cid : cids) {
                if (FT_Load_Glyph(face, cid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
                    advances.reset();
                    break;
                }
                advances->push_back(static_cast<double>(face->glyph->advance.x) / 64.0);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return advances;
}

TEST(CffFontDictMatrix, WidthsAreFreeTypesAdvances) {
    for (const Case& c : cases()) {
        for (const bool format3 : {false, true}) {
            SCOPED_TRACE(fmt::format("{}, FDSelect format {}", c.what, format3 ? 3 : 0));
            const std::string program = test::cff_program(spec_of(c, format3));
            const auto parsed = CffCidProgram::parse(program);
            ASSERT_TRUE(parsed);
            std::vector<std::uint32_t> cids;
            for (std::size_t g = 0; g < c.glyphs.size(); ++g) cids.push_back(static_cast<std::uint32_t>(10 * (g + 1)));
            const auto advances = freetype_advances(program, cids);
            ASSERT_TRUE(advances);
            for (std::size_t g = 0; g < c.glyphs.size(); ++g) {
                const auto glyph = static_cast<std::uint16_t>(g + 1);
                const auto width = cff_cid_glyph_width(program, glyph);
                ASSERT_TRUE(width) << g;
                EXPECT_NEAR(*width, c.glyphs[g].width, 1e-9) << g;
                EXPECT_EQ(parsed->glyph_width(glyph), width) << g;
                // FreeType's advance is in 64ths of a pixel of a 1000-pixel em.
                EXPECT_NEAR(*width, (*advances)[g], 1.0 / 64) << g;
            }
        }
    }
}

TEST(CffFontDictMatrix, OnlyAFontDictMatrixOfSixOperandsCounts) {
    // A FontMatrix of four operands is none as FreeType reads a font DICT
    // (it refuses the program): the glyph keeps the Top DICT's scale.
    Case c{"", matrix("0.001"), {cff_real("0.015625") + cff_integer(0) + cff_integer(0) + cff_real("0.015625")},
           {{0, 500, 500}}};
    const std::string program = test::cff_program(spec_of(c, false));
    EXPECT_EQ(cff_cid_glyph_width(program, 1), 500.0);
    EXPECT_EQ(CffCidProgram::parse(program)->font_dict_scale(0), 0.001);
    EXPECT_FALSE(freetype_advances(program, {10}));
    // A name-keyed program has no font DICTs: its Top DICT's matrix alone.
    test::CffSpec named;
    named.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, cff_integer(500) + "\x0E"}};
    named.font_matrix = matrix("0.0005");
    EXPECT_EQ(cff_cid_glyph_width(test::cff_program(named), 1), 250.0);
}

TEST(CffFontDictMatrix, ScalesAreKeptUpToTheLastFontDictWithAMatrix) {
    // A program whose font DICTs carry no FontMatrix keeps no scales; one
    // whose font DICT 1 carries one keeps two, and one whose font DICT 0
    // does keeps one, the font DICTs past it taking the Top DICT's.
    Case plain{"", matrix("0.001"), {"", ""}, {{0, 500, 500}, {1, 600, 600}}};
    Case second = plain;
    second.fd_matrices = {"", matrix("0.001")};
    Case first = plain;
    first.fd_matrices = {matrix("2"), ""};
    // The readings borrow the programs' bytes.
    const std::string programs[] = {test::cff_program(spec_of(plain, false)),
                                    test::cff_program(spec_of(second, false)),
                                    test::cff_program(spec_of(first, false))};
    const auto none = CffCidProgram::parse(programs[0]);
    const auto two = CffCidProgram::parse(programs[1]);
    const auto one = CffCidProgram::parse(programs[2]);
    ASSERT_TRUE(none && two && one);
    EXPECT_EQ(two->kept_bytes(), none->kept_bytes() + 2 * sizeof(double));
    EXPECT_EQ(one->kept_bytes(), none->kept_bytes() + sizeof(double));
    EXPECT_EQ(none->font_dict_scale(1), 0.001);
    EXPECT_EQ(two->font_dict_scale(0), 0.001);
    EXPECT_EQ(two->font_dict_scale(1), 0.001 * 0.001);
    EXPECT_EQ(one->font_dict_scale(0), 0.002);
    EXPECT_EQ(one->font_dict_scale(1), 0.001);
    EXPECT_EQ(one->glyph_width(1), 1000.0);
    EXPECT_EQ(one->glyph_width(2), 600.0);
}

// A Type0 font over a CIDFontType0 whose /FontFile3 is the program, every
// glyph declared 500 wide in /W, showing every glyph's CID.
std::string cid_file(const std::string& program, std::size_t glyphs) {
    std::string widths;
    std::string shown;
    for (std::size_t g = 1; g <= glyphs; ++g) {
        widths += fmt::format("{} [500] ", 10 * g);
        shown += fmt::format("{:04X}", 10 * g);
    }
    return test::font_file({{"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Unifont /Encoding /Identity-H "
                             "/DescendantFonts [6 0 R] >>"},
                            {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Unifont /CIDSystemInfo << "
                             "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W [" + widths +
                             "] /FontDescriptor 7 0 R >>"},
                            {"<< /Type /FontDescriptor /FontName /ABCDEF+Unifont /Flags 4 /FontFile3 8 0 R >>"},
                            {"/Subtype /CIDFontType0C", program}},
                           "BT /F1 12 Tf <" + shown + "> Tj ET");
}

TEST(CffFontDictMatrix, WholeFilesFindOnlyTheWidthsThatDiffer) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        std::string expected;
        for (std::size_t g = 0; g < c.glyphs.size(); ++g) {
            if (c.glyphs[g].width == 500) continue;
            expected += fmt::format("{}font object 5 0 has rendered CID {} width {:.3f} in its embedded "
                                    "CIDFontType0C program but 500.000 in /W or /DW",
                                    expected.empty() ? "" : "; ", 10 * (g + 1), c.glyphs[g].width);
        }
        if (expected.empty()) expected = "absent";
        const std::string file = cid_file(test::cff_program(spec_of(c, false)), c.glyphs.size());
        for (const auto profile : {PdfA1b, PdfA2b, PdfA3b})
            EXPECT_EQ(test::joined_messages(file, kWidthRule, profile, " | "), expected);
    }
}

}  // namespace
}  // namespace vornel::font_embedding
