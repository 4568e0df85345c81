// Whole validations of built files whose glyph widths come from a program
// that has to be read with care: CFF charstrings that reach their width
// inside subroutines, a CFF program whose glyph INDEX is damaged, and a
// Type 3 glyph procedure whose d0 a delimiter follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/font_builder.hpp"
#include "support/validation_files.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {
namespace {

using enum ValidationProfile;

using test::cff_integer;
using test::failure;
using test::font_file;

constexpr const char* kWidthRule = "PDFA1B-TRUETYPE-GLYPH-WIDTH-001";
constexpr const char* kEmbeddingRule = "PDFA1B-FONT-EMBEDDING-001";

// A subset as fontTools writes it with subroutines kept: glyph "l" is
// "-393 -95 callgsubr endchar" and its moveto lies in global subroutine 12;
// defaultWidthX 1000, nominalWidthX 615, so its width is 222.
std::string subroutinized_type1c() {
    test::CffSpec spec;
    spec.glyphs = {{".notdef", 0, 0, "\x0E"},
                   {"l", 0, 0, cff_integer(-393) + cff_integer(-95) + "\x1D\x0E"}};
    spec.private_dicts = {cff_integer(1000) + "\x14" + cff_integer(615) + "\x15"};
    spec.global_subrs = std::vector<std::string>(13, "\x0B");
    spec.global_subrs[12] = cff_integer(0) + cff_integer(-12) + "\x15" + cff_integer(80) + "\x06\x0B";
    return test::cff_program(spec);
}

std::string type1c_file(const std::string& widths, const std::string& program) {
    return font_file({{"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular /FirstChar 108 "
                       "/LastChar 108 /Widths [" + widths + "] /FontDescriptor 6 0 R >>"},
                      {"<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32 /FontFile3 7 0 R "
                       ">>"},
                      {"/Subtype /Type1C", program}},
                     "BT /F1 12 Tf (l) Tj ET");
}

// A CID-keyed program whose CID 22 begins "-80 -13 76 340 69 183 79 -103
// callgsubr" and finds its hint operator in global subroutine 4; with
// nominalWidthX 635 its width is 555.
std::string subroutinized_cid_file(const std::string& widths) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    std::string glyph;
    for (const int operand : {-80, -13, 76, 340, 69, 183, 79, -103}) glyph += cff_integer(operand);
    spec.glyphs = {{"", 0, 0, "\x0E"}, {"", 22, 0, glyph + "\x1D" + "\x0E"}};
    spec.private_dicts = {cff_integer(1000) + "\x14" + cff_integer(635) + "\x15"};
    spec.global_subrs = std::vector<std::string>(5, "\x0B");
    spec.global_subrs[4] = "\x12" + cff_integer(10) + "\x16\x0B";
    return font_file({{"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NotoSansCJKjp-Regular /Encoding "
                       "/Identity-H /DescendantFonts [6 0 R] >>"},
                      {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+NotoSansCJKjp-Regular "
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W [22 [" +
                       widths + "]] /FontDescriptor 7 0 R >>"},
                      {"<< /Type /FontDescriptor /FontName /ABCDEF+NotoSansCJKjp-Regular /Flags 4 /FontFile3 8 0 R "
                       ">>"},
                      {"/Subtype /CIDFontType0C", test::cff_program(spec)}},
                     "BT /F1 12 Tf <0016> Tj ET");
}

TEST(GlyphProgramWidths, CffWidthsReachedThroughSubroutines) {
    const std::string program = subroutinized_type1c();
    for (const ValidationProfile profile : {PdfA1b, PdfA2b, PdfA3u}) {
        EXPECT_EQ(failure(type1c_file("222", program), kWidthRule, profile), "absent");
        EXPECT_EQ(failure(subroutinized_cid_file("555"), kWidthRule, profile), "absent");
    }
    EXPECT_EQ(failure(type1c_file("1000", program), kWidthRule, PdfA1b),
              "5 0: font object 5 0 has rendered byte 108 width 222.000 in its embedded Type1C program but 1000.000 "
              "in /Widths");
    EXPECT_EQ(failure(subroutinized_cid_file("607"), kWidthRule, PdfA2b),
              "5 0: font object 5 0 has rendered CID 22 width 555.000 in its embedded CIDFontType0C program but "
              "607.000 in /W or /DW");
}

TEST(GlyphProgramWidths, ACffProgramWhoseCharStringsRunPastItsDataIsNotEmbedded) {
    std::string program = subroutinized_type1c();
    EXPECT_EQ(failure(type1c_file("222", program), kEmbeddingRule, PdfA1b), "absent");
    // The CharStrings INDEX: two glyphs, four-byte offsets. The offset
    // between the glyphs is set past the program, so that .notdef runs past
    // the data and "l" ends before it begins. FreeType checks only the last
    // offset when it opens the program.
    const auto charstrings = program.find(std::string("\x00\x02\x04\x00\x00\x00\x01", 7));
    ASSERT_NE(charstrings, std::string::npos);
    program[charstrings + 9] = static_cast<char>(0x01);
    for (const ValidationProfile profile : {PdfA1b, PdfA2b, PdfA3b})
        EXPECT_EQ(failure(type1c_file("222", program), kEmbeddingRule, profile),
                  "5 0: font program is not embedded for font object 5 0");
}

TEST(GlyphProgramWidths, Type3WidthBeforeADelimiter) {
    // As Typst writes a colour-emoji glyph: no space between d0 and the name.
    const auto type3_file = [](const std::string& procedure) {
        return font_file({{"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 2550 2550] /FontMatrix [0.001 0 0 0.001 0 "
                           "0] /CharProcs << /g0 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /g0] >> "
                           "/FirstChar 65 /LastChar 65 /Widths [2550] /Resources << /XObject << /x0 7 0 R >> >> >>"},
                          {"", procedure},
                          {"/Type /XObject /Subtype /Form /BBox [0 0 2550 2550]", ""}});
    };
    for (const std::string procedure : {"2550 0 d0/x0 Do", "2550 0 d0 /x0 Do"})
        EXPECT_EQ(failure(type3_file(procedure), kWidthRule, PdfA2b), "absent") << procedure;
    EXPECT_EQ(failure(type3_file("q 2550 0 d0 /x0 Do Q"), kWidthRule, PdfA2b),
              "5 0: font object 5 0 has rendered Type3 byte 65 width 0.000 in its /CharProc but 2550.000 in /Widths");
}

}  // namespace
}  // namespace vornel::validation
