#include "platform/font/cff_face.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/font/font_acceptance.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_files {
namespace {

using test::cff_integer;

std::string width_charstring(std::int32_t width) { return cff_integer(width) + "\x0E"; }

test::CffSpec named_program() {
    test::CffSpec spec;
    spec.glyphs = {{".notdef", 0, 0, width_charstring(250)},
                   {"A", 0, 0, width_charstring(600)},
                   {"f_f", 0, 0, width_charstring(700)},
                   {"B", 0, 0, "\x0E"},
                   {"A", 0, 0, width_charstring(1)}};
    // defaultWidthX 333, nominalWidthX 100.
    spec.private_dicts = {cff_integer(333) + "\x14" + cff_integer(100) + "\x15"};
    return spec;
}

TEST(CffFace, ReadsNamesAndCodesOfANameKeyedProgram) {
    FontAcceptance fonts;
    const auto face = CffFace::open(fonts, test::cff_program(named_program()));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->glyph_count(), 5u);
    EXPECT_FALSE(face->cid_keyed());
    EXPECT_EQ(face->glyph_name(0), ".notdef");
    EXPECT_EQ(face->glyph_name(2), "f_f");
    EXPECT_EQ(face->glyph_name(5), std::nullopt);
    // The first glyph with a name wins.
    EXPECT_EQ(face->glyph_by_name("A"), 1u);
    EXPECT_EQ(face->glyph_by_name("f_f"), 2u);
    EXPECT_EQ(face->glyph_by_name("C"), std::nullopt);
    // The standard encoding: code 65 is A, 66 is B.
    EXPECT_EQ(face->glyph_by_code(65), 1u);
    EXPECT_EQ(face->glyph_by_code(66), 3u);
    EXPECT_EQ(face->glyph_by_code(67), 0u);
    EXPECT_EQ(face->glyph_cid(1), std::nullopt);
}

TEST(CffFace, FindsGlyphsThroughACustomEncoding) {
    auto spec = named_program();
    spec.encoding_codes = {0x80, 0x41, 0x20};  // glyphs 1, 2 and 3
    FontAcceptance fonts;
    const auto face = CffFace::open(fonts, test::cff_program(spec));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->glyph_by_code(0x80), 1u);
    EXPECT_EQ(face->glyph_by_code(0x41), 2u);
    EXPECT_EQ(face->glyph_by_code(0x20), 3u);
}

TEST(CffFace, MapsTheCidsOfACidKeyedProgram) {
    test::CffSpec spec;
    spec.cid_keyed = true;
    spec.glyphs = {{"", 0, 0, "\x0E"}, {"", 5, 0, width_charstring(600)}, {"", 7, 0, "\x0E"}, {"", 5, 0, "\x0E"}};
    FontAcceptance fonts;
    const auto face = CffFace::open(fonts, test::cff_program(spec));
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->cid_keyed());
    EXPECT_EQ(face->glyph_count(), 4u);
    EXPECT_EQ(face->glyph_cid(1), 5u);
    EXPECT_EQ(face->glyph_cid(2), 7u);
    EXPECT_EQ(face->glyph_name(1), std::nullopt);
    // CID 5 belongs to two glyphs: the lower one wins.
    EXPECT_EQ(face->cid_glyphs(), (std::map<std::uint32_t, std::uint32_t>{{0, 0}, {5, 1}, {7, 2}}));
    EXPECT_EQ(face->glyph_cid(4), std::nullopt);
}

// A name that many glyphs share is kept once: what the face keeps follows
// the program's distinct strings, not the glyph count times their length.
TEST(CffFace, KeepsEachDistinctGlyphNameOnce) {
    const std::string long_name(2000, 'n');
    test::CffSpec spec;
    spec.glyphs = {{".notdef", 0, 0, "\x0E"}};
    for (int i = 0; i < 300; ++i) spec.glyphs.push_back({long_name, 0, 0, "\x0E"});
    spec.glyphs.push_back({"A", 0, 0, "\x0E"});
    FontAcceptance fonts;
    const auto face = CffFace::open(fonts, test::cff_program(spec));
    ASSERT_TRUE(face);
    ASSERT_EQ(face->glyph_count(), 302u);
    EXPECT_EQ(face->kept_name_bytes(), std::string(".notdef").size() + long_name.size() + 1);
    for (std::uint32_t glyph = 1; glyph <= 300; ++glyph) EXPECT_EQ(face->glyph_name(glyph), long_name);
    EXPECT_EQ(face->glyph_name(301), "A");
    EXPECT_EQ(face->glyph_by_name(long_name), 1u);
    EXPECT_EQ(face->glyph_names().size(), 3u);
}

TEST(CffFace, RefusesSfntAndUnreadablePrograms) {
    FontAcceptance fonts;
    EXPECT_FALSE(CffFace::open(fonts, test::truetype_font()));
    EXPECT_FALSE(CffFace::open(fonts, test::opentype_cff_font()));
    // A cmap of repeated records: FreeType opens its copy, an sfnt all the same.
    test::TrueTypeSpec repeated;
    const std::string subtable = test::cmap_format4({{0x41, 1}});
    repeated.cmap = test::cmap_table({{3, 0, subtable}, {3, 1, subtable}});
    repeated.cmap.replace(16, 4, test::be32(20));  // the second record points at the first subtable
    ASSERT_TRUE(program_with_distinct_cmap_records(test::truetype_font(repeated)) == std::nullopt);
    repeated.cmap.replace(4, 4, test::be16(3) + test::be16(1));  // the first record is the second one again
    ASSERT_TRUE(program_with_distinct_cmap_records(test::truetype_font(repeated)).has_value());
    EXPECT_FALSE(CffFace::open(fonts, test::truetype_font(repeated)));
    // The same with the cmap's data after every other table's.
    std::vector<test::SfntTable> cmap_last = test::truetype_tables(repeated);
    std::rotate(cmap_last.begin(), cmap_last.begin() + 1, cmap_last.end());
    ASSERT_TRUE(program_with_distinct_cmap_records(test::sfnt(cmap_last)).has_value());
    EXPECT_FALSE(CffFace::open(fonts, test::sfnt(cmap_last)));
    EXPECT_FALSE(CffFace::open(fonts, test::type1_pfb()));
    EXPECT_FALSE(CffFace::open(fonts, ""));
    EXPECT_FALSE(CffFace::open(fonts, std::string(100, '\x01')));
    EXPECT_TRUE(CffFace::open(fonts, test::bare_cff()));
}

}  // namespace
}  // namespace vornel::font_files
