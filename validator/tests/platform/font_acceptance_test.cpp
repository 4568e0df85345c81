#include "platform/font/font_acceptance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/font/cmap.hpp"
#include "platform/font/sfnt.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_files {
namespace {

TEST(FontAcceptance, OpensTrueTypeAndOpenTypeAsSfntAndBareCffAlone) {
    struct Case {
        const char* name;
        std::string program;
        bool sfnt;
        bool bare_cff;
    };
    // The Type 1 programs are complete enough for FreeType's Type 1 driver
    // to open them: refusing them shows that driver is gone.
    const std::string truetype = test::truetype_font();
    const Case cases[] = {
        {"TrueType", truetype, true, false},
        {"collection", test::ttc({test::truetype_tables(), test::truetype_tables()}), true, false},
        {"OpenType with CFF outlines", test::opentype_cff_font(), true, false},
        {"bare CFF", test::bare_cff(), false, true},
        {"Type 1 as PFB", test::type1_pfb(), false, false},
        {"Type 1 as plain text", test::type1_plain(), false, false},
        {"garbage", std::string(200, '\x17'), false, false},
        {"empty", std::string(), false, false},
        {"TrueType cut short", truetype.substr(0, 40), false, false},
    };
    FontAcceptance acceptance;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acceptance.accepts_sfnt(c.program), c.sfnt);
        EXPECT_EQ(acceptance.accepts_bare_cff(c.program), c.bare_cff);
    }
}

// The Type 1 driver finds glyphs where the program's /CharStrings can be
// read, whatever word introduces each charstring's data.
TEST(FontAcceptance, FindsTheGlyphsOfType1Programs) {
    test::Type1Spec spec;
    spec.glyphs = {{".notdef", test::type1_hsbw(0, 250)}, {"A", test::type1_hsbw(0, 600)}};
    const std::string plain = test::type1_program(spec);
    spec.pfb = true;
    const std::string pfb = test::type1_program(spec);
    spec.pfb = false;
    spec.marker = "XX";
    const std::string other_marker = test::type1_program(spec);
    const std::size_t section = plain.find("eexec\n") + 6;
    std::string zeroed = plain;
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(section), zeroed.begin() + static_cast<std::ptrdiff_t>(
                                                                          zeroed.find("cleartomark")), '\0');
    const struct {
        const char* name;
        std::string program;
        bool glyphs;
    } cases[] = {
        {"plain text", plain, true},
        {"PFB", pfb, true},
        {"charstrings introduced by XX", other_marker, true},
        {"encrypted part zeroed", zeroed, false},
        {"cut inside the encrypted part", plain.substr(0, section + 40), false},
        {"TrueType", test::truetype_font(), false},
        {"bare CFF", test::bare_cff(), false},
        {"empty", std::string(), false},
    };
    FontAcceptance acceptance;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acceptance.finds_type1_glyphs(c.program), c.glyphs);
    }
    // The other test still refuses Type 1: the libraries are apart.
    EXPECT_FALSE(acceptance.accepts_sfnt(plain));
    EXPECT_FALSE(acceptance.accepts_bare_cff(plain));
}

// A 'cmap' table whose records (platform, encoding, subtable number) point at
// the given subtables, laid out after the records in order; subtable number
// -1 points past the end of the table.
std::string cmap_of_records(const std::vector<std::array<int, 3>>& records, const std::vector<std::string>& subtables,
                            int declared_count = -1) {
    const std::size_t records_end = 4 + 8 * records.size();
    std::vector<std::size_t> offsets;
    std::string body;
    for (const auto& subtable : subtables) {
        offsets.push_back(records_end + body.size());
        body += subtable;
    }
    std::string table = test::be16(0) + test::be16(static_cast<std::uint32_t>(
                                             declared_count >= 0 ? declared_count : static_cast<int>(records.size())));
    for (const auto& [platform, encoding, subtable] : records) {
        const std::size_t offset = subtable < 0 ? records_end + body.size() + 64 : offsets[static_cast<std::size_t>(subtable)];
        table += test::be16(static_cast<std::uint32_t>(platform)) + test::be16(static_cast<std::uint32_t>(encoding)) +
                 test::be32(static_cast<std::uint32_t>(offset));
    }
    return table + body;
}

std::string truetype_with_cmap(std::string cmap) {
    test::TrueTypeSpec spec;
    spec.cmap = std::move(cmap);
    return test::truetype_font(spec);
}

// numTables of the program's 'cmap' table.
std::uint16_t declared_cmap_records(std::string_view program) {
    const auto font = SfntFont::parse(program);
    const auto table = font ? font->table("cmap") : std::nullopt;
    const auto cmap = table ? CmapTable::parse(*table) : std::nullopt;
    return cmap ? cmap->declared_count() : 0;
}

// Many records over one subtable: FreeType opens the copy that lists the
// record once (its subtable checked once rather than per record) with the
// answer it gives the program as it is, and as a program written with the
// one record. The copy inserts the new 'cmap' table after the directory and
// moves every table past it unchanged.
TEST(FontAcceptance, ManyRecordsOverOneSubtableOpenAsTheirCopyWithEachRecordOnce) {
    const std::string subtable = test::cmap_format4({{0x41, 1}, {0x42, 2}});
    const std::string cmap = cmap_of_records(std::vector<std::array<int, 3>>(500, {3, 0, 0}), {subtable});
    const std::string many = truetype_with_cmap(cmap);
    const auto copy = program_with_distinct_cmap_records(many);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(declared_cmap_records(many), 500);
    EXPECT_EQ(declared_cmap_records(*copy), 1);
    // The new table: its header, one record and the original table, padded
    // to four bytes.
    const std::size_t inserted = (12 + cmap.size() + 3) / 4 * 4;
    ASSERT_EQ(copy->size(), many.size() + inserted);
    const auto original = SfntFont::parse(many);
    const auto copied = SfntFont::parse(*copy);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied->table("cmap"),
              test::be16(0) + test::be16(1) + test::be16(3) + test::be16(0) + test::be32(4 + 8 * 500 + 12) + cmap);
    EXPECT_EQ(copied->directory_end(), original->directory_end());
    for (std::size_t i = 0; i < original->entries().size(); ++i) {
        const SfntFont::Entry before = original->entries()[i];
        const SfntFont::Entry after = copied->entries()[i];
        if (before.tag == SfntFont::tag_value("cmap")) {
            EXPECT_EQ(after.offset, original->directory_end());
            continue;
        }
        EXPECT_EQ(after.offset, before.offset + inserted);
        EXPECT_EQ(after.length, before.length);
    }
    // Everything after the directory follows the new table unchanged.
    EXPECT_EQ(copy->substr(original->directory_end() + inserted), many.substr(original->directory_end()));
    const std::string one = truetype_with_cmap(cmap_of_records({{3, 0, 0}}, {subtable}));
    FontAcceptance acceptance;
    EXPECT_TRUE(acceptance.accepts_sfnt(many));
    EXPECT_TRUE(acceptance.accepts_sfnt(*copy));
    EXPECT_TRUE(acceptance.accepts_sfnt(one));
    EXPECT_FALSE(acceptance.accepts_bare_cff(many));
    // The open checks the subtable once; the records are read once, to
    // make the copy.
    const std::uint64_t subtable_bytes = cmap_subtable_check_bytes(cmap, 4 + 8 * 500);
    EXPECT_EQ(subtable_bytes, 16 + 8 * 3u);
    EXPECT_EQ(sfnt_open_check_bytes(many), 8 * 500 + subtable_bytes + kSfntOpenBytesPerCharmap);
    EXPECT_EQ(sfnt_open_check_bytes(*copy), 8 + subtable_bytes + kSfntOpenBytesPerCharmap);
    // A collection opens as it is: the subtable is checked per record.
    const std::string collection = test::ttc({test::truetype_tables([&] {
        test::TrueTypeSpec spec;
        spec.cmap = cmap;
        return spec;
    }())});
    EXPECT_FALSE(program_with_distinct_cmap_records(collection).has_value());
    EXPECT_EQ(sfnt_open_check_bytes(collection), 500 * (8 + subtable_bytes + kSfntOpenBytesPerCharmap));
}

// Which programs are opened through a copy, how many records it keeps, and
// that the answer is the program's own either way.
TEST(FontAcceptance, CmapRecordsAreListedOnceOnlyWhereNoOtherReaderSeesTheirBytes) {
    const std::string format4 = test::cmap_format4({{0x41, 1}, {0x42, 2}});
    const std::string format0 = test::cmap_format0({{0x41, 1}});
    // A format 4 subtable whose segment count runs past the table.
    const std::string broken = test::be16(4) + test::be16(24) + test::be16(0) + test::be16(0xFFFE) + std::string(16, '\0');
    std::vector<test::SfntTable> cmap_last = test::truetype_tables(
        [&] {
            test::TrueTypeSpec spec;
            spec.cmap = cmap_of_records({{3, 0, 0}, {3, 0, 0}}, {format4});
            return spec;
        }());
    std::rotate(cmap_last.begin(), cmap_last.begin() + 1, cmap_last.end());
    std::vector<test::SfntTable> headless = test::truetype_tables();
    headless[0].data = cmap_of_records({{3, 1, 0}, {3, 1, 0}, {3, 1, 0}}, {format4});
    headless.erase(headless.begin() + 2);  // 'head'
    // A record whose subtable starts at the second record.
    std::string aliased = cmap_of_records({{3, 0, 0}, {3, 0, 0}, {3, 0, 0}}, {format4});
    aliased.replace(4 + 4, 4, test::be32(12));
    std::string version1 = cmap_of_records({{3, 0, 0}, {3, 0, 0}}, {format4});
    version1[1] = 1;
    // The records repeated after another table, and the cmap last.
    std::vector<test::SfntTable> cmap_after_head = test::truetype_tables([&] {
        test::TrueTypeSpec spec;
        spec.cmap = cmap_of_records(std::vector<std::array<int, 3>>(40, {3, 0, 0}), {format4});
        return spec;
    }());
    std::swap(cmap_after_head[0], cmap_after_head[2]);
    // A table that starts within the directory.
    std::string in_directory = truetype_with_cmap(cmap_of_records({{3, 0, 0}, {3, 0, 0}}, {format4}));
    in_directory.replace(12 + 16 * 1 + 8, 4, test::be32(4));
    // A short 'hhea' last, whose fields FreeType reads past the end of the
    // data: the open fails, and fails for the copy too.
    std::vector<test::SfntTable> short_hhea_last = test::truetype_tables([&] {
        test::TrueTypeSpec spec;
        spec.cmap = cmap_of_records({{3, 1, 0}, {3, 1, 0}}, {format4});
        return spec;
    }());
    for (auto& table : short_hhea_last)
        if (table.tag == "hhea") table.data.resize(8);
    std::stable_partition(short_hhea_last.begin(), short_hhea_last.end(),
                          [](const test::SfntTable& table) { return table.tag != "hhea"; });
    const std::string opentype = test::opentype_cff_font();
    std::vector<test::SfntTable> opentype_tables;
    {
        const auto font = SfntFont::parse(opentype);
        for (const auto& entry : font->entries()) {
            std::string tag(4, ' ');
            for (int i = 0; i < 4; ++i) tag[static_cast<std::size_t>(i)] = static_cast<char>(entry.tag >> (24 - 8 * i));
            opentype_tables.push_back({tag, std::string(opentype.substr(entry.offset, entry.length))});
            if (tag == "cmap") opentype_tables.back().data = cmap_of_records({{3, 1, 0}, {3, 1, 0}, {0, 3, 0}}, {format4});
        }
    }
    const struct {
        const char* name;
        std::string program;
        int kept;  // records the copy keeps; -1: opened as it is
        bool sfnt;
    } cases[] = {
        {"repeated records", truetype_with_cmap(cmap_of_records({{3, 0, 0}, {3, 0, 0}, {3, 0, 0}}, {format4})), 1, true},
        {"distinct offsets", truetype_with_cmap(cmap_of_records({{3, 0, 0}, {3, 0, 1}}, {format4, format0})), -1, true},
        {"one offset under two encodings",
         truetype_with_cmap(cmap_of_records({{3, 0, 0}, {3, 1, 0}, {3, 0, 0}, {3, 1, 0}}, {format4})), 2, true},
        // Platform 0 under any encoding is one kind, and every pair that is
        // neither platform 0 or 2 nor (3,0), (3,1) or (3,10) another.
        {"kinds of record over one offset",
         truetype_with_cmap(cmap_of_records(
             {{0, 3, 0}, {0, 4, 0}, {1, 0, 0}, {3, 2, 0}, {3, 1, 0}, {3, 10, 0}, {2, 1, 0}, {3, 1, 0}, {0, 3, 1}},
             {format4, format0})),
         6, true},
        // FreeType checks no subtable past the table: nothing repeats.
        {"offsets past the table",
         truetype_with_cmap(cmap_of_records({{3, 1, -1}, {3, 1, -1}, {3, 0, 0}}, {format4})), -1, true},
        // FreeType reads the subtable's bytes as further records, one of
        // which points at a subtable of its own.
        {"more records declared than the records",
         truetype_with_cmap(cmap_of_records({{3, 0, 0}, {3, 0, 0}}, {format4}, 9000)), 2, true},
        {"more records declared than fit",
         truetype_with_cmap(cmap_of_records({{3, 1, -1}, {3, 1, -1}, {3, 1, -1}}, {}, 9000)), -1, true},
        {"more records declared than fit, repeated",
         truetype_with_cmap(cmap_of_records({{3, 1, 0}, {3, 1, 0}}, {format4}, 9000)), 2, true},
        {"repeated broken subtable", truetype_with_cmap(cmap_of_records({{3, 0, 0}, {3, 0, 0}}, {broken})), 1, true},
        {"cmap of version 1", truetype_with_cmap(version1), 1, true},
        {"subtable among the records", truetype_with_cmap(aliased), 2, true},
        {"other tables before the cmap", test::sfnt(cmap_last), 1, true},
        {"cmap after head", test::sfnt(cmap_after_head), 1, true},
        {"a table within the directory", in_directory, -1, true},
        {"short hhea last", test::sfnt(short_hhea_last), 1, false},
        // A program with CFF outlines opens as it is.
        {"OpenType", test::sfnt(opentype_tables, 0x4F54544F), -1, true},
        {"no head table", test::sfnt(headless), 1, false},
        {"collection", test::ttc({test::truetype_tables([&] {
             test::TrueTypeSpec spec;
             spec.cmap = cmap_of_records({{3, 0, 0}, {3, 0, 0}}, {format4});
             return spec;
         }())}),
         -1, true},
        {"bare CFF", test::bare_cff(), -1, false},
    };
    FontAcceptance acceptance;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto copy = program_with_distinct_cmap_records(c.program);
        EXPECT_EQ(copy.has_value(), c.kept >= 0);
        if (copy) {
            EXPECT_EQ(declared_cmap_records(*copy), c.kept);
            // The tables move by a multiple of four bytes.
            EXPECT_EQ((copy->size() - c.program.size()) % 4, 0u);
            EXPECT_EQ(acceptance.accepts_sfnt(*copy), c.sfnt);
        }
        EXPECT_EQ(acceptance.accepts_sfnt(c.program), c.sfnt);
    }
}

// FreeType's open of an sfnt builds tables by the glyph count 'maxp'
// declares: the estimate follows that count, and a program that is no sfnt
// or gives no count estimates nothing.
TEST(FontAcceptance, TheOpenIsEstimatedByTheGlyphCountMaxpDeclares) {
    for (const std::uint16_t glyphs : {std::uint16_t{1}, std::uint16_t{4}, std::uint16_t{65535}}) {
        test::TrueTypeSpec spec;
        spec.glyph_count = glyphs;
        EXPECT_EQ(sfnt_open_glyph_bytes(test::truetype_font(spec)), kSfntOpenBytesPerGlyph * glyphs) << glyphs;
    }
    EXPECT_EQ(sfnt_open_glyph_bytes(test::bare_cff()), 0u);
    EXPECT_EQ(sfnt_open_glyph_bytes(""), 0u);
}

}  // namespace
}  // namespace vornel::font_files
