// The rendered-code checks over built fonts of every program kind: .notdef
// references, glyph presence and glyph widths of the codes content showed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "font_embedding/inspection_fixture.hpp"
#include "font_embedding/scanner.hpp"
#include "support/font_builder.hpp"
#include "support/pdf_builder.hpp"
#include "validation/validation.hpp"

namespace vornel::font_embedding {
namespace {

using test::cff_integer;
using test::cff_real;
using test::type1_hsbw;

struct Findings {
    Strings notdef, presence, type1_presence, width;
    friend bool operator==(const Findings&, const Findings&) = default;
};

std::ostream& operator<<(std::ostream& out, const Findings& f) {
    for (const Strings* list : {&f.notdef, &f.presence, &f.type1_presence, &f.width}) {
        out << "[";
        for (const std::string& m : *list) out << m << "; ";
        out << "] ";
    }
    return out;
}

// Font 1 shows `bytes`; the other objects follow it.
Findings inspect(const std::vector<test::FixtureObject>& objects, const std::string& bytes) {
    FontInspection inspection(objects);
    const FontEmbeddingSummary s = inspection.use(1, 0, bytes).summary();
    return {messages(s.notdef_glyph_failures), messages(s.glyph_presence_failures),
            messages(s.type1_glyph_presence_failures), messages(s.glyph_width_failures)};
}

const std::string kNotdefByte = kWhere + "references the .notdef glyph for a rendered byte";
const std::string kNotdefCid = kWhere + "references the .notdef glyph for a rendered CID";

std::string type1_program() {
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", type1_hsbw(0, 250)}, {"A", type1_hsbw(10, 600)}, {"B", type1_hsbw(0, 700)},
                   {"f_f", type1_hsbw(0, 550)}};
    return test::type1_program(spec);
}

// A Type 1 font 1 with descriptor 2 and program 3.
std::vector<test::FixtureObject> type1_font(const std::string& entries, const std::string& program) {
    return {{"<< /Type /Font /Subtype /Type1 /BaseFont /T " + entries + " /FontDescriptor 2 0 R >>"},
            {"<< /Type /FontDescriptor /FontName /T /Flags 32 /FontFile 3 0 R >>"},
            stream_object("", program)};
}

TEST(RenderedGlyphs, Type1Fonts) {
    // Code 65 maps to .notdef: the .notdef and Type 1 passes find it once each
    // and the sort leaves one; its width is the program's .notdef width.
    EXPECT_EQ(inspect(type1_font("/FirstChar 65 /Widths [600 700] /Encoding << /Differences [65 /.notdef] >>",
                                 type1_program()),
                      "AAB"),
              (Findings{{kNotdefByte},
                        {},
                        {},
                        {kWhere + "has rendered byte 65 width 250.000 in its embedded Type1 program but 600.000 in "
                                  "/Widths"}}));
    // A glyph the program lacks; a byte below /FirstChar compared with 0; the
    // built-in StandardEncoding names code 66 when the font has no encoding.
    EXPECT_EQ(inspect(type1_font("/FirstChar 65 /Widths [600 700 0] /Encoding << /Differences [64 /A 67 /C] >>",
                                 type1_program()),
                      "@BC"),
              (Findings{{},
                        {},
                        {kWhere + "has no embedded Type1 glyph for rendered byte 67"},
                        {kWhere + "has rendered byte 64 width 600.000 in its embedded Type1 program but 0.000 in "
                                  "/Widths"}}));
    // A "/f_f" glyph has its width.
    EXPECT_EQ(inspect(type1_font("/FirstChar 65 /Widths [550] /Encoding << /Differences [65 /f_f] >>",
                                 type1_program()),
                      "A"),
              Findings{});
}

TEST(RenderedGlyphs, Type1CharstringFormsAndDataThatHoldsASlash) {
    // Plain charstrings introduced by "-|", whose data holds "/a": the width
    // of A is read and "a" is still missing.
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", type1_hsbw(0, 250)}, {"A", type1_hsbw(0, 600) + "/a"}};
    spec.marker = "-|";
    spec.len_iv = -1;
    for (const bool pfb : {false, true}) {
        spec.pfb = pfb;
        EXPECT_EQ(inspect(type1_font("/FirstChar 65 /Widths [600] /Encoding << /Differences [97 /a] >>",
                                     test::type1_program(spec)),
                          "Aa"),
                  (Findings{{}, {}, {kWhere + "has no embedded Type1 glyph for rendered byte 97"}, {}}))
            << pfb;
    }
}

// Glyph A of a Type 1 program whose FontMatrix is [scale 0 0 scale 0 0],
// drawn by `charstring`; the other glyphs are what a subset keeps.
std::string type1_program_with(const std::string& scale, const std::string& charstring) {
    test::Type1Spec spec;
    spec.font_matrix = "/FontMatrix [" + scale + " 0 0 " + scale + " 0 0] readonly def";
    spec.glyphs = {{".notdef", type1_hsbw(0, 0)}, {"A", charstring}};
    return test::type1_program(spec);
}

TEST(RenderedGlyphs, Type1WidthsAfterDivScaledByTheFontMatrix) {
    const std::string div = "\x0C\x0C";
    const std::string hsbw = "\x0D";
    const std::string sbw = "\x0C\x07";
    const std::string endchar = "\x0E";
    // The charstring forms of a glyph 500 thousandths of an em wide, `units`
    // being 500 in the program's own units.
    const auto forms = [&](std::int32_t units) {
        using test::type1_number;
        return std::vector<std::pair<std::string, std::string>>{
            {"hsbw", type1_hsbw(12, units)},
            {"a b div w hsbw", type1_number(12682) + type1_number(100) + div + type1_number(units) + hsbw + endchar},
            {"a b div c d div wx wy sbw", type1_number(1) + type1_number(3) + div + type1_number(2) +
                                              type1_number(3) + div + type1_number(units) + type1_number(0) + sbw +
                                              endchar},
        };
    };
    // The /Widths entry differs by 0, 1.0 or 1.5: only more than 1.0 fails.
    const std::vector<std::pair<std::string, bool>> declared = {{"500", false}, {"501", false}, {"498.5", true}};
    for (const auto& [scale, units] : {std::pair<std::string, std::int32_t>{"0.001", 500}, {"0.0005", 1000}}) {
        for (const auto& [what, charstring] : forms(units)) {
            for (const auto& [width, fails] : declared) {
                SCOPED_TRACE(what + " with FontMatrix " + scale + " against " + width);
                const Findings found =
                    inspect(type1_font("/FirstChar 65 /Widths [" + width + "]", type1_program_with(scale, charstring)),
                            "A");
                const Findings expected{
                    {},
                    {},
                    {},
                    fails ? Strings{kWhere + "has rendered byte 65 width 500.000 in its embedded Type1 program but "
                                             "498.500 in /Widths"}
                          : Strings{}};
                EXPECT_EQ(found, expected);
            }
        }
    }
    // A charstring that starts with callsubr gives no width to compare: no
    // finding whatever /Widths says, and the glyph is still present.
    const std::string callsubr = test::type1_number(0) + "\x0A" + endchar;
    EXPECT_EQ(inspect(type1_font("/FirstChar 65 /Widths [100]", type1_program_with("0.001", callsubr)), "A"),
              Findings{});
    EXPECT_EQ(inspect(type1_font("/FirstChar 65 /Widths [100] /Encoding << /Differences [65 /B] >>",
                                 type1_program_with("0.001", callsubr)),
                      "A"),
              (Findings{{}, {}, {kWhere + "has no embedded Type1 glyph for rendered byte 65"}, {}}));
}

TEST(RenderedGlyphs, Type1BuiltInEncodingNamesCodesTheFontLeavesOut) {
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", type1_hsbw(0, 250)}, {"B", type1_hsbw(0, 700)}};
    spec.encoding = "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /B put readonly def";
    spec.hexadecimal = true;
    const auto objects = type1_font("/FirstChar 65 /Widths [700 0]", test::type1_program(spec));
    // 65 is B through the built-in encoding; 66 has no name there: .notdef.
    EXPECT_EQ(inspect(objects, "AB"),
              (Findings{{kNotdefByte},
                        {},
                        {},
                        {kWhere + "has rendered byte 66 width 250.000 in its embedded Type1 program but 0.000 in "
                                  "/Widths"}}));

    FontInspection inspection(objects);
    FontStreamMemo streams(1 << 20);
    const pdf::Dictionary* font = inspection.document.find({1, 0})->as_dictionary();
    ASSERT_NE(font, nullptr);
    auto encoding = embedded_type1_program_encoding(inspection.document, *font, 1 << 20, 8, streams);
    ASSERT_TRUE(encoding.has_value());
    ASSERT_TRUE(encoding->has_value());
    EXPECT_EQ((*encoding)->codes, (std::map<std::uint8_t, std::string>{{65, "B"}}));
    EXPECT_FALSE((*encoding)->uses_standard_encoding);
    const pdf::Dictionary* descriptor = inspection.document.find({2, 0})->as_dictionary();
    auto none = embedded_type1_program_encoding(inspection.document, *descriptor, 1 << 20, 8, streams);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST(RenderedGlyphs, Type3Fonts) {
    const std::vector<test::FixtureObject> objects = {
        {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /A 2 0 R /D "
         "3 0 R >> /Encoding << /Differences [65 /A /B /.notdef /D] >> /FirstChar 65 /Widths [750 500 0 9] >>"},
        stream_object("", "750 0 d0"),
        stream_object("", "750 d0")};
    EXPECT_EQ(inspect(objects, "ABCD"),
              (Findings{{kNotdefByte},
                        {},
                        {kWhere + "has no Type3 /CharProcs entry for rendered byte 66",
                         kWhere + "has no Type3 /CharProcs entry for rendered byte 67"},
                        {kWhere + "has rendered Type3 byte 66 width 0.000 in its /CharProc but 500.000 in /Widths",
                         kWhere + "has rendered Type3 byte 68 width 0.000 in its /CharProc but 9.000 in /Widths"}}));
}

// A TrueType font 1 with descriptor 2 and program 3 of 2048 units per em.
std::vector<test::FixtureObject> truetype_font(int flags, const std::string& entries, const std::string& cmap) {
    test::TrueTypeSpec layout;
    layout.units_per_em = 2048;
    layout.advances = {1000, 1024, 1024, 1024};
    layout.cmap = cmap;
    return {{"<< /Type /Font /Subtype /TrueType /BaseFont /T " + entries + " /FontDescriptor 2 0 R >>"},
            {"<< /Type /FontDescriptor /FontName /T /Flags " + std::to_string(flags) + " /FontFile2 3 0 R >>"},
            stream_object("", test::truetype_font(layout))};
}

TEST(RenderedGlyphs, TrueTypeFonts) {
    const std::string unicode = test::cmap_table({{3, 1, test::cmap_format4({{0x41, 1}, {0x42, 2}})}});
    EXPECT_EQ(inspect(truetype_font(32, "/Encoding /WinAnsiEncoding /FirstChar 65 /Widths [500 498.9]", unicode),
                      "ABC@"),
              (Findings{{},
                        {kWhere + "has no embedded TrueType glyph for rendered byte 64",
                         kWhere + "has no embedded TrueType glyph for rendered byte 67"},
                        {},
                        {kWhere + "has rendered byte 66 width 500.000 in its embedded TrueType program but 498.900 "
                                  "in /Widths"}}));
    // Differences the lookup ignores, when accepted; unaccepted ones skip the font.
    EXPECT_EQ(inspect(truetype_font(32,
                                    "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >> "
                                    "/FirstChar 65 /Widths [500]",
                                    unicode),
                      "A"),
              Findings{});
    EXPECT_EQ(inspect(truetype_font(32,
                                    "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /notaglyph] >> "
                                    "/FirstChar 65 /Widths [1]",
                                    unicode),
                      "AC"),
              Findings{});
    // A symbolic font finds byte 65 at 0xF041 of its Symbol subtable.
    const std::string symbol = test::cmap_table({{3, 0, test::cmap_format4({{0xF041, 1}})}});
    EXPECT_EQ(inspect(truetype_font(4, "/FirstChar 65 /Widths [500]", symbol), "A"), Findings{});
    // An earlier subtable that maps the byte to the missing glyph decides:
    // the byte references .notdef and the Symbol subtable is not asked.
    const std::string zero_first = test::cmap_table(
        {{1, 0, test::cmap_format0({{0x41, 0}})}, {3, 0, test::cmap_format4({{0xF041, 1}})}});
    EXPECT_EQ(inspect(truetype_font(4, "", zero_first), "A").notdef, Strings{kNotdefByte});
    // A byte outside every range of a subtable gives no identifier there.
    const std::string unmapped_first = test::cmap_table(
        {{3, 1, test::cmap_format4({{0x42, 1}})}, {3, 0, test::cmap_format4({{0xF041, 1}})}});
    EXPECT_EQ(inspect(truetype_font(4, "", unmapped_first), "A"), Findings{});
}

// A Type1C program: .notdef and A, whose width 500 is written in its charstring.
std::string type1c_program(const std::string& matrix) {
    test::CffSpec spec;
    spec.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, cff_integer(500) + "\x0E"}};
    if (!matrix.empty())
        spec.font_matrix = cff_real(matrix) + cff_integer(0) + cff_integer(0) + cff_real(matrix) + cff_integer(0) +
                           cff_integer(0);
    return test::cff_program(spec);
}

std::vector<test::FixtureObject> type1c_font(const std::string& entries, const std::string& program) {
    return {{"<< /Type /Font /Subtype /Type1 /BaseFont /T " + entries + " /FontDescriptor 2 0 R >>"},
            {"<< /Type /FontDescriptor /FontName /T /Flags 32 /FontFile3 3 0 R >>"},
            stream_object("/Subtype /Type1C", program)};
}

TEST(RenderedGlyphs, Type1CFonts) {
    // Found by code through the program's standard encoding; FontMatrix 0.001
    // makes the width the advance.
    EXPECT_EQ(inspect(type1c_font("/FirstChar 65 /Widths [500]", type1c_program("")), "A"), Findings{});
    EXPECT_EQ(inspect(type1c_font("/FirstChar 65 /Widths [500]", type1c_program("0.001")), "A"), Findings{});
    // FontMatrix 0.0005 halves it: the advance is read in program units.
    EXPECT_EQ(inspect(type1c_font("/FirstChar 65 /Widths [500]", type1c_program("0.0005")), "A"),
              (Findings{{},
                        {},
                        {},
                        {kWhere + "has rendered byte 65 width 250.000 in its embedded Type1C program but 500.000 in "
                                  "/Widths"}}));
    // A name the program lacks; a code its encoding leaves out renders .notdef.
    EXPECT_EQ(inspect(type1c_font("/Encoding << /Differences [66 /Z] >>", type1c_program("")), "BC"),
              (Findings{{kNotdefByte}, {}, {kWhere + "has no embedded Type1C glyph for rendered byte 66"}, {}}));
}

// A 16.16 fixed-point number as a Type 2 charstring writes it (255 and four
// bytes), rounded to the nearest 1/65536.
std::string cff_fixed(double value) {
    const auto raw = static_cast<std::int32_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
    return "\xFF" + test::be32(static_cast<std::uint32_t>(raw));
}

// The width check holds the tolerance of 1.0 against the program's own
// width, fractions kept: the charstring's width operand (or the Private
// DICT's defaultWidthX) scaled by FontMatrix[0], not an advance rounded to
// whole program units.
TEST(RenderedGlyphs, Type1CWidthsKeepTheirFractions) {
    const std::string endchar = "\x0E";
    // A, 667.59 thousandths of an em: written as a fixed-point width, as
    // 6675.9 units under FontMatrix 0.0001 (written 6676), and as
    // defaultWidthX 667.59 of a charstring without a width.
    struct Form {
        const char* name;
        std::string charstring;
        std::string matrix;
        std::string private_dict;
    };
    const std::string tenth = cff_real("0.0001") + cff_integer(0) + cff_integer(0) + cff_real("0.0001") +
                              cff_integer(0) + cff_integer(0);
    const Form forms[] = {
        {"fixed-point width", cff_fixed(667.59) + endchar, "", ""},
        {"FontMatrix 0.0001", cff_integer(6676) + endchar, tenth, ""},
        {"defaultWidthX", endchar, "", cff_real("667.59") + "\x14"},
        {"nominalWidthX plus width", cff_fixed(0.59) + endchar, "", cff_integer(667) + "\x15"},
        // An accented character: "w adx ady bchar achar endchar".
        {"accented-character endchar",
         cff_fixed(667.59) + cff_integer(0) + cff_integer(0) + cff_integer(65) + cff_integer(66) + endchar, "", ""},
    };
    for (const Form& form : forms) {
        test::CffSpec spec;
        spec.glyphs = {{".notdef", 0, 0, endchar}, {"A", 0, 0, form.charstring}};
        spec.font_matrix = form.matrix;
        spec.private_dicts = {form.private_dict};
        const std::string program = test::cff_program(spec);
        const double width = form.matrix.empty() ? 667.59 : 667.6;
        for (const auto& [widths, expected] : std::vector<std::pair<std::string, bool>>{
                 {"667", false}, {"668", false}, {"667.59", false}, {"665", true}, {"670", true}}) {
            SCOPED_TRACE(std::string(form.name) + " against /Widths " + widths);
            Findings findings;
            if (expected)
                findings.width = {kWhere + fmt::format("has rendered byte 65 width {:.3f} in its embedded Type1C "
                                                       "program but {:.3f} in /Widths",
                                                       width, std::stod(widths))};
            EXPECT_EQ(inspect(type1c_font("/FirstChar 65 /Widths [" + widths + "]", program), "A"), findings);
        }
    }
    // 2800 units under FontMatrix 0.001 are exactly 2800 thousandths of an
    // em: against 2799 the difference is exactly 1, which passes.
    test::CffSpec wide;
    wide.glyphs = {{".notdef", 0, 0, endchar}, {"A", 0, 0, cff_integer(2800) + endchar}};
    wide.font_matrix = cff_real("0.001") + cff_integer(0) + cff_integer(0) + cff_real("0.001") + cff_integer(0) +
                       cff_integer(0);
    EXPECT_EQ(inspect(type1c_font("/FirstChar 65 /Widths [2799]", test::cff_program(wide)), "A"), Findings{});
}

// A Type0 font 1 over descendant 2, descriptor 3 and program 4.
std::vector<test::FixtureObject> cid_font(const std::string& subtype, const std::string& entries,
                                          const std::string& file_key, const std::string& file_entries,
                                          const std::string& program) {
    return {{"<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H /DescendantFonts [2 0 R] >>"},
            {"<< /Type /Font /Subtype /" + subtype +
             " /BaseFont /T /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
             "/FontDescriptor 3 0 R " + entries + " >>"},
            {"<< /Type /FontDescriptor /FontName /T /Flags 4 /" + file_key + " 4 0 R >>"},
            stream_object(file_entries, program)};
}

// A CFF program's Name INDEX begins at the header size its header declares:
// the widths of a program whose header declares 5, 7 or 255 bytes are
// checked as those of one that declares 4 (a /Widths entry of 900 for a
// glyph of 600 is a finding either way), name-keyed or CID-keyed.
TEST(RenderedGlyphs, CffWidthsAreCheckedAtEveryHeaderSize) {
    for (const std::uint8_t header_size : {4, 5, 7, 255}) {
        SCOPED_TRACE(static_cast<int>(header_size));
        test::CffSpec named;
        named.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, cff_integer(600) + "\x0E"}};
        named.header_size = header_size;
        EXPECT_EQ(inspect(type1c_font("/FirstChar 65 /Widths [900]", test::cff_program(named)), "A"),
                  (Findings{{},
                            {},
                            {},
                            {kWhere + "has rendered byte 65 width 600.000 in its embedded Type1C program but "
                                      "900.000 in /Widths"}}));
        test::CffSpec cid_keyed;
        cid_keyed.cid_keyed = true;
        cid_keyed.glyphs = {{"", 0, 0, "\x0E"}, {"", 5, 0, cff_integer(600) + "\x0E"}};
        cid_keyed.header_size = header_size;
        EXPECT_EQ(inspect(cid_font("CIDFontType0", "/W [5 [900]]", "FontFile3", "/Subtype /CIDFontType0C",
                                   test::cff_program(cid_keyed)),
                          std::string("\x00\x05", 2)),
                  (Findings{{},
                            {},
                            {},
                            {kWhere + "has rendered CID 5 width 600.000 in its embedded CIDFontType0C program but "
                                      "900.000 in /W or /DW"}}));
    }
}

std::string cid_program(const std::string& matrix) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    if (!matrix.empty())
        spec.font_matrix = cff_real(matrix) + cff_integer(0) + cff_integer(0) + cff_real(matrix) + cff_integer(0) +
                           cff_integer(0);
    // CID 5 twice: the lower glyph (width 600) wins.
    spec.glyphs = {{"", 0, 0, "\x0E"}, {"", 5, 0, cff_integer(600) + "\x0E"}, {"", 5, 0, cff_integer(900) + "\x0E"},
                   {"", 9, 0, cff_integer(400) + "\x0E"}};
    return test::cff_program(spec);
}

TEST(RenderedGlyphs, CidKeyedCffFonts) {
    // CID 0 is found by the .notdef pass and again by the CID pass, after the
    // sort: both stay. CID 7 is missing; CID 9 is 400 against /DW 398.999.
    const std::string shown("\x00\x00\x00\x05\x00\x07\x00\x09\x00\x05", 10);
    EXPECT_EQ(inspect(cid_font("CIDFontType0", "/DW 398.999 /W [5 [600]]", "FontFile3", "/Subtype /CIDFontType0C",
                               cid_program("")),
                      shown),
              (Findings{{kNotdefCid, kNotdefCid},
                        {kWhere + "has no embedded CIDFontType0C glyph for rendered CID 7"},
                        {},
                        {kWhere + "has rendered CID 9 width 400.000 in its embedded CIDFontType0C program but 398.999 "
                                  "in /W or /DW"}}));
    // FontMatrix 0.0005 gives CID 5 the width 300; a difference of exactly 1 passes.
    EXPECT_EQ(inspect(cid_font("CIDFontType0", "/DW 201 /W [5 [300]]", "FontFile3", "/Subtype /CIDFontType0C",
                               cid_program("0.0005")),
                      std::string("\x00\x05\x00\x09", 4)),
              Findings{});
}

// A name-keyed CFF program (no ROS) of three glyphs: .notdef, A and B,
// whose charstrings give 500 + nominalWidthX 100 and defaultWidthX 300.
std::string name_keyed_program(const std::string& matrix) {
    test::CffSpec spec;
    if (!matrix.empty())
        spec.font_matrix = cff_real(matrix) + cff_integer(0) + cff_integer(0) + cff_real(matrix) + cff_integer(0) +
                           cff_integer(0);
    spec.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, cff_integer(500) + "\x0E"}, {"B", 0, 0, "\x0E"}};
    spec.private_dicts = {cff_integer(300) + "\x14" + cff_integer(100) + "\x15"};
    return test::cff_program(spec);
}

TEST(RenderedGlyphs, NameKeyedCffUnderCidFontType0cUsesCidsAsGlyphIndices) {
    // CIDs 1 and 2 are glyphs 1 (600) and 2 (300); CID 3 is past the three
    // glyphs; CID 0 is .notdef as for any CIDFont.
    const std::string shown("\x00\x01\x00\x02\x00\x03\x00\x00", 8);
    EXPECT_EQ(inspect(cid_font("CIDFontType0", "/W [1 [600 300]]", "FontFile3", "/Subtype /CIDFontType0C",
                               name_keyed_program("")),
                      shown),
              (Findings{{kNotdefCid, kNotdefCid},
                        {kWhere + "has no embedded CIDFontType0C glyph for rendered CID 3"},
                        {},
                        {}}));
    // The widths are the program's, from the Private DICT of its Top DICT
    // and scaled by its FontMatrix.
    EXPECT_EQ(inspect(cid_font("CIDFontType0", "/W [1 [601 298.5]]", "FontFile3", "/Subtype /CIDFontType0C",
                               name_keyed_program("")),
                      std::string("\x00\x01\x00\x02", 4)),
              (Findings{{},
                        {},
                        {},
                        {kWhere + "has rendered CID 2 width 300.000 in its embedded CIDFontType0C program but 298.500 "
                                  "in /W or /DW"}}));
    EXPECT_EQ(inspect(cid_font("CIDFontType0", "/DW 600", "FontFile3", "/Subtype /CIDFontType0C",
                               name_keyed_program("0.0005")),
                      std::string("\x00\x01\x00\x02", 4)),
              (Findings{{},
                        {},
                        {},
                        {kWhere + "has rendered CID 1 width 300.000 in its embedded CIDFontType0C program but 600.000 "
                                  "in /W or /DW",
                         kWhere + "has rendered CID 2 width 150.000 in its embedded CIDFontType0C program but 600.000 "
                                  "in /W or /DW"}}));
}

TEST(RenderedGlyphs, CidKeyedTrueTypeFonts) {
    test::TrueTypeSpec layout;  // 4 glyphs of 1000 units per em
    const std::string program = test::truetype_font(layout);
    EXPECT_EQ(inspect(cid_font("CIDFontType2", "/CIDToGIDMap /Identity /DW 600 /W [1 [600]]", "FontFile2", "",
                               program),
                      std::string("\x00\x01\x00\x02\x00\x04\x00\x00", 8)),
              (Findings{{kNotdefCid, kNotdefCid},
                        {kWhere + "has no embedded CIDFontType2 glyph for rendered CID 4"},
                        {},
                        {kWhere + "has rendered CID 2 width 700.000 in its embedded CIDFontType2 program but 600.000 "
                                  "in /DW"}}));
    // Without /CIDToGIDMap the font is skipped by the CID pass.
    EXPECT_EQ(inspect(cid_font("CIDFontType2", "/DW 600", "FontFile2", "", program), std::string("\x00\x02", 2)),
              Findings{});
}

TEST(RenderedGlyphs, InvisibleTextIsExaminedByTheNotdefPassOnly) {
    auto objects = type1_font("/FirstChar 65 /Widths [1] /Encoding << /Differences [65 /.notdef] >>", type1_program());
    FontInspection inspection(objects);
    inspection.use(1, 3, "A");
    EXPECT_EQ(inspection.summary().notdef_glyph_failures.size(), 0u);  // mode 3 shows no bytes
    inspection.use(1, 0, "A");
    const FontEmbeddingSummary s = inspection.summary();
    EXPECT_EQ(messages(s.notdef_glyph_failures), Strings{kNotdefByte});
    EXPECT_TRUE(s.glyph_width_failures.empty());
}

}  // namespace
}  // namespace vornel::font_embedding

namespace vornel::font_embedding {
namespace {

// Fonts 1 to 3, which share what objects 4 on hold, each showing the same
// bytes; and what one font alone finds.
struct SharedProgramCase {
    const char* name;
    std::string font;
    std::vector<test::FixtureObject> shared;
    std::string shown;
    // Widths derived once for all fonts, and the width findings of each font.
    std::uint64_t cff_widths;
    std::uint64_t type3_widths;
    std::size_t width_findings_per_font;
    // The charstring steps of the widths (each glyph's once).
    std::uint64_t steps;
};

std::vector<SharedProgramCase> shared_program_cases() {
    test::CffSpec type1c;
    type1c.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, cff_integer(500) + "\x0E"},
                     {"B", 0, 0, cff_integer(600) + "\x0E"}};
    return {
        {"Type1C fonts over one program",
         "<< /Type /Font /Subtype /Type1 /BaseFont /T /FirstChar 65 /Widths [400 600] /FontDescriptor 4 0 R >>",
         {{"<< /Type /FontDescriptor /FontName /T /Flags 32 /FontFile3 5 0 R >>"},
          stream_object("/Subtype /Type1C", test::cff_program(type1c))},
         "ABAB",
         2,
         0,
         1,
         4},
        {"Type0 fonts whose own CIDFontType0 descendants share one program",
         "<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
         "/Subtype /CIDFontType0 /BaseFont /T /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
         ">> /FontDescriptor 4 0 R /DW 500 >>] >>",
         {{"<< /Type /FontDescriptor /FontName /T /Flags 4 /FontFile3 5 0 R >>"},
          stream_object("/Subtype /CIDFontType0C", cid_program(""))},
         std::string("\x00\x05\x00\x09\x00\x05", 6),
         2,
         0,
         2,
         4},
        {"Type 3 fonts whose codes all reach one procedure",
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs 4 0 R /Encoding 5 0 "
         "R /FirstChar 65 /Widths [750 750 9] >>",
         {{"<< /g 6 0 R >>"}, {"<< /Differences [65 /g /g /g] >>"}, stream_object("", "750 0 d0")},
         "ABC",
         0,
         1,
         1,
         0},
    };
}

FontInspection shared_program_inspection(const SharedProgramCase& c) {
    std::vector<test::FixtureObject> objects(3, test::FixtureObject{c.font});
    objects.insert(objects.end(), c.shared.begin(), c.shared.end());
    FontInspection inspection(objects);
    for (std::uint32_t font = 1; font <= 3; ++font) inspection.use(font, 0, c.shown);
    return inspection;
}

// However many fonts and codes reach a glyph of a shared program, its width
// is derived once, and every font still gets its findings.
TEST(RenderedGlyphs, WidthsOfASharedProgramAreDerivedOncePerGlyph) {
    for (const SharedProgramCase& c : shared_program_cases()) {
        SCOPED_TRACE(c.name);
        const FontInspection inspection = shared_program_inspection(c);
        const SafetyLimits limits;
        Scanner scanner(inspection.document, limits);
        for (const content_support::FontUse& use : inspection.content.font_uses) {
            const SelectedFont selected{&use.font.get(), use.location, use.key};
            ASSERT_TRUE(scanner.record_font(selected, use.text_rendering_mode, use.shown_bytes, use.runs));
        }
        for (auto pass : {&Scanner::inspect_rendered_type3_glyphs, &Scanner::inspect_rendered_cff_glyphs,
                          &Scanner::inspect_rendered_cid_glyphs})
            ASSERT_TRUE((scanner.*pass)());
        EXPECT_EQ(scanner.streams.cff_width_derivations(), c.cff_widths);
        EXPECT_EQ(scanner.streams.type3_width_derivations(), c.type3_widths);
        EXPECT_EQ(scanner.streams.charstring_work().spent, c.steps);
        EXPECT_EQ(scanner.streams.decode_count(), c.type3_widths + (c.cff_widths > 0 ? 1 : 0));
        ASSERT_EQ(scanner.lists.glyph_width_failures.size(), 3 * c.width_findings_per_font);
        for (std::size_t font = 0; font < 3; ++font)
            EXPECT_EQ(scanner.lists.glyph_width_failures[font * c.width_findings_per_font].object,
                      (PdfObjectId{static_cast<std::uint32_t>(font + 1), 0}));
    }
}

// Fonts 1 to N taking in turn two programs, each behind a descriptor of its
// own (objects N + 1 and N + 2, N + 3 and N + 4), each font showing the same
// bytes.
struct ProgramsInTurnCase {
    const char* name;
    // The font's entries given its descriptor's number, and the descriptor's
    // given its program's.
    std::string (*font)(std::uint32_t descriptor);
    std::string (*descriptor)(std::uint32_t program);
    test::FixtureObject programs[2];
    std::string shown;
    // The width findings of a font over each program.
    std::size_t width_findings[2];
    // The /CharSet findings of every font.
    std::size_t charset_findings;
    // The widths, glyph lookups and advances the memo derives in all.
    std::uint64_t derivations;
};

// A font descriptor of the given /Flags over the TrueType program `program`.
template <int Flags>
std::string truetype_descriptor(std::uint32_t program) {
    return fmt::format("<< /Type /FontDescriptor /FontName /T /Flags {} /FontFile2 {} 0 R >>", Flags, program);
}

std::vector<ProgramsInTurnCase> programs_in_turn_cases() {
    const auto type1c = [](int b_width) {
        test::CffSpec spec;
        spec.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, cff_integer(500) + "\x0E"},
                       {"B", 0, 0, cff_integer(b_width) + "\x0E"}};
        return test::cff_program(spec);
    };
    // A, B and CIDs 1 and 2 are glyphs 1 and 2 of the TrueType programs.
    const auto truetype = [](std::uint16_t a_width, std::uint16_t b_width) {
        test::TrueTypeSpec layout;
        layout.advances = {500, a_width, b_width, 800};
        return stream_object("", test::truetype_font(layout));
    };
    return {
        {"Type1C subset fonts",
         [](std::uint32_t descriptor) {
             return fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+T /Encoding /WinAnsiEncoding "
                                "/FirstChar 65 /Widths [400 600] /FontDescriptor {} 0 R >>",
                                descriptor);
         },
         [](std::uint32_t program) {
             return fmt::format("<< /Type /FontDescriptor /FontName /ABCDEF+T /Flags 32 /CharSet (/A) /FontFile3 {} "
                                "0 R >>",
                                program);
         },
         {stream_object("/Subtype /Type1C", type1c(600)), stream_object("/Subtype /Type1C", type1c(700))},
         "AB",
         {1, 2},
         1,
         4},
        {"Type0 fonts over CID-keyed programs",
         [](std::uint32_t descriptor) {
             return fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H /DescendantFonts "
                                "[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /T /CIDSystemInfo << /Registry "
                                "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor {} 0 R /DW 400 >>] >>",
                                descriptor);
         },
         [](std::uint32_t program) {
             return fmt::format("<< /Type /FontDescriptor /FontName /T /Flags 4 /FontFile3 {} 0 R >>", program);
         },
         {stream_object("/Subtype /CIDFontType0C", cid_program("")),
          stream_object("/Subtype /CIDFontType0C", cid_program("0.0005"))},
         std::string("\x00\x05\x00\x09\x00\x07", 6),
         {1, 2},
         0,
         4},
        {"symbolic TrueType fonts",
         [](std::uint32_t descriptor) {
             return fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /T /FirstChar 65 /Widths [600 600] "
                                "/FontDescriptor {} 0 R >>",
                                descriptor);
         },
         truetype_descriptor<4>,
         {truetype(600, 700), truetype(500, 800)},
         "AB",
         {1, 2},
         0,
         8},
        {"non-symbolic TrueType fonts",
         [](std::uint32_t descriptor) {
             return fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /T /Encoding /WinAnsiEncoding /FirstChar "
                                "65 /Widths [600 600] /FontDescriptor {} 0 R >>",
                                descriptor);
         },
         truetype_descriptor<32>,
         {truetype(600, 700), truetype(500, 800)},
         "AB",
         {1, 2},
         0,
         8},
        {"Type0 fonts over CIDFontType2 programs",
         [](std::uint32_t descriptor) {
             return fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H /DescendantFonts "
                                "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /T /CIDSystemInfo << /Registry "
                                "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor {} 0 R /DW 600 "
                                "/CIDToGIDMap /Identity >>] >>",
                                descriptor);
         },
         truetype_descriptor<4>,
         {truetype(600, 700), truetype(500, 800)},
         std::string("\x00\x01\x00\x02", 4),
         {1, 2},
         0,
         4},
    };
}

// Programs that the memo of decoded streams cannot hold together, taken in
// turn by any number of fonts, are each decoded once by the rendered-glyph
// and /CharSet passes, whose lookups and widths are kept per program: the
// findings are those of a memo that holds both.
TEST(RenderedGlyphs, ProgramsTakenInTurnAreDecodedOnceByThePasses) {
    for (const ProgramsInTurnCase& c : programs_in_turn_cases()) {
        const std::uint64_t larger = std::max(c.programs[0].data->size(), c.programs[1].data->size());
        for (const std::uint32_t fonts : {2u, 8u}) {
            SCOPED_TRACE(fmt::format("{}, {} fonts", c.name, fonts));
            std::vector<test::FixtureObject> objects;
            for (std::uint32_t font = 0; font < fonts; ++font) objects.push_back({c.font(fonts + 1 + 2 * (font % 2))});
            for (std::uint32_t k = 0; k < 2; ++k) {
                objects.push_back({c.descriptor(fonts + 2 + 2 * k)});
                objects.push_back(c.programs[k]);
            }
            FontInspection inspection(objects);
            for (std::uint32_t font = 1; font <= fonts; ++font) inspection.use(font, 0, c.shown);

            // Memos that hold one program at a time and both (with what
            // their readers hold, which counts as well).
            std::vector<RuleFailure> findings[2];
            const std::uint64_t both = 4 * larger + (std::uint64_t{1} << 20);
            for (const std::uint64_t capacity : {larger, both}) {
                SafetyLimits limits;
                limits.max_decoded_stream_size = capacity;
                Scanner scanner(inspection.document, limits);
                for (const content_support::FontUse& use : inspection.content.font_uses) {
                    const SelectedFont selected{&use.font.get(), use.location, use.key};
                    ASSERT_TRUE(scanner.record_font(selected, use.text_rendering_mode, use.shown_bytes, use.runs));
                }
                const std::uint64_t recorded = scanner.streams.decode_count();
                for (auto pass : {&Scanner::inspect_rendered_cff_glyphs, &Scanner::inspect_rendered_cid_glyphs,
                                  &Scanner::inspect_rendered_truetype_glyphs,
                                  &Scanner::inspect_rendered_type1_subset_charsets})
                    ASSERT_TRUE((scanner.*pass)());
                EXPECT_EQ(scanner.streams.decode_count() - recorded, capacity == larger ? 2u : 0u);
                EXPECT_EQ(scanner.streams.cff_width_derivations() + scanner.streams.truetype_derivations(),
                          c.derivations);
                EXPECT_EQ(scanner.lists.glyph_width_failures.size(),
                          fonts / 2 * (c.width_findings[0] + c.width_findings[1]));
                EXPECT_EQ(scanner.lists.type1_charset_failures.size(), fonts * c.charset_findings);
                std::vector<RuleFailure>& found = findings[capacity == larger ? 0 : 1];
                for (const auto* list : {&scanner.lists.glyph_width_failures, &scanner.lists.glyph_presence_failures,
                                         &scanner.lists.type1_glyph_presence_failures,
                                         &scanner.lists.notdef_glyph_failures, &scanner.lists.type1_charset_failures})
                    found.insert(found.end(), list->begin(), list->end());
            }
            EXPECT_EQ(findings[0], findings[1]);
        }
    }
}

// The widths spend their steps from the charstring total they are given:
// a total that holds them gives the findings of an unbounded one, one step
// less ends the inspection with the total's resource-limit error.
TEST(RenderedGlyphs, TheCharstringTotalEndsTheInspection) {
    for (const SharedProgramCase& c : shared_program_cases()) {
        if (c.steps == 0) continue;
        SCOPED_TRACE(c.name);
        const FontInspection inspection = shared_program_inspection(c);
        const FontEmbeddingSummary unbounded = inspection.summary();
        for (const std::uint64_t limit : {c.steps, c.steps - 1}) {
            StreamDecoding decoding;
            LoadBudgets budgets;
            budgets.charstrings.limit = limit;
            auto inspected =
                font_embedding::inspect(inspection.document, inspection.content, {}, decoding, {}, &budgets);
            EXPECT_EQ(budgets.charstrings.spent, c.steps);
            if (limit == c.steps) {
                ASSERT_TRUE(inspected);
                EXPECT_EQ(*inspected, unbounded);
                continue;
            }
            ASSERT_FALSE(inspected);
            EXPECT_EQ(inspected.error().kind(), PdfError::Kind::WorkBudgetExceeded);
            EXPECT_EQ(inspected.error().display(),
                      fmt::format("the charstring work of the fonts' glyph widths exceeds the limit of {} steps",
                                  limit));
        }
    }
}

// The whole validation: a CID-keyed program whose glyphs together spend more
// than the load's charstring total ends it there, which follows the
// file's size, with the one resource-limit finding that names the total.
TEST(RenderedGlyphs, ProgramsPastTheLoadsCharstringTotalEndTheValidation) {
    const std::string numbers(30000, '\x8B');
    const std::string call = cff_integer(-107) + "\x1D";
    test::CffSpec spec;
    spec.cid_keyed = true;
    spec.global_subrs = {numbers + "\x0B"};
    std::string shown;
    for (std::uint16_t cid = 0; cid < 600; ++cid) {
        spec.glyphs.push_back({"", cid, 0, cid == 0 ? std::string("\x0E") : call + call + call + "\x0E"});
        if (cid > 0) shown += fmt::format("{:04X}", cid);
    }
    test::PdfBuilder builder;
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /Font << /F 5 "
                   "0 R >> >> >>");
    builder.set_stream(4, "", "BT /F 12 Tf <" + shown + "> Tj ET");
    builder.set(5, "<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
    builder.set(6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /T /CIDSystemInfo << /Registry (Adobe) /Ordering "
                   "(Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 500 >>");
    builder.set(7, "<< /Type /FontDescriptor /FontName /T /Flags 4 /FontFile3 8 0 R >>");
    builder.set_stream(8, "/Subtype /CIDFontType0C", test::cff_program(spec));
    builder.trailer("/Root 1 0 R");
    const std::string file = builder.build();
    // 599 glyphs of 90,010 steps (three calls of 30,003 and endchar) are more
    // than the total of a file this small.
    ASSERT_GT(599 * std::uint64_t{90010}, cff_charstring_total(file.size()));
    for (const ValidationProfile profile : {ValidationProfile::PdfA2b, ValidationProfile::PdfUa1}) {
        const ValidationReport ended = validation::validate_bytes_with_profile(test::PdfBuilder::bytes(file), profile, {});
        ASSERT_EQ(ended.failures.size(), 1u);
        EXPECT_EQ(ended.failures[0].rule_id, "RESOURCE-LIMIT-001");
        EXPECT_EQ(ended.failures[0].message,
                  fmt::format("the charstring work of the fonts' glyph widths exceeds the limit of {} steps",
                              cff_charstring_total(file.size())));
    }
}

}  // namespace
}  // namespace vornel::font_embedding
