/*
 * Tests for the two font readers: SfntFont, which reads a table directory from a plain font or
 * from the first face of a collection, and CmapTable, which reads a character-map header and hands
 * out subtables that map codes to glyphs. The fixtures are built byte by byte by the test helpers.
 * Several cases then overwrite single fields to push a count, length or offset past the data.
 * SfntFont has a second reading, parse_as_freetype, and the tests compare its results with parse
 * wherever parse accepts the data.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/font/cmap.hpp"
#include "platform/font/sfnt.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_files {
namespace {

using test::be16;
using test::be32;
using test::CmapEncoding;

TEST(Sfnt, ReadsTablesOfTheFirstFaceAndDropsTablesOutsideTheData) {
    const std::string font = test::sfnt({{"abcd", "0123"}, {"efgh", "xyz"}});
    const auto parsed = SfntFont::parse(font);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->table("abcd"), "0123");
    EXPECT_EQ(parsed->table("efgh"), "xyz");
    EXPECT_FALSE(parsed->table("cmap"));

    // The second table's length reaches past the end of the file.
    std::string broken = font;
    // The header takes 12 bytes and each record 16, and a record ends with its length field, so
    // byte 40 is the length of the second record.
    broken.replace(12 + 16 + 12, 4, be32(1000));
    const auto truncated = SfntFont::parse(broken);
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->table("abcd"), "0123");
    EXPECT_FALSE(truncated->table("efgh"));
    // The directory gives every table where it says it is, within the data
    // or not, and ends after its two records.
    const auto entries = truncated->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].tag, SfntFont::tag_value("abcd"));
    // With two records the directory ends at 44, so the first table starts there; "0123" needs no
    // padding, so the second starts at 48.
    EXPECT_EQ(entries[0].offset, 12u + 2 * 16);
    EXPECT_EQ(entries[0].length, 4u);
    EXPECT_EQ(entries[1].offset, 12u + 2 * 16 + 4);
    EXPECT_EQ(entries[1].length, 1000u);
    EXPECT_EQ(truncated->directory_end(), 12u + 2 * 16);
    EXPECT_FALSE(truncated->collection());
    // Only the broken copy, whose second length reaches to 1048, fails the check that every table
    // lies within the data.
    EXPECT_TRUE(parsed->tables_within_data());
    EXPECT_FALSE(truncated->tables_within_data());
    // Cut after the first table: the second lies past the end.
    EXPECT_FALSE(SfntFont::parse(font.substr(0, font.find("xyz")))->tables_within_data());
    // The last table unpadded is whole; one byte less is not.
    const std::string unpadded = font.substr(0, font.find("xyz") + 3);
    EXPECT_TRUE(SfntFont::parse(unpadded)->tables_within_data());
    EXPECT_FALSE(SfntFont::parse(unpadded.substr(0, unpadded.size() - 1))->tables_within_data());

    // A collection: face 0 is the first font it lists.
    const std::string collection_bytes = test::ttc({{{"abcd", "first"}}, {{"abcd", "second"}}});
    const auto collection = SfntFont::parse(collection_bytes);
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->table("abcd"), "first");
    EXPECT_TRUE(collection->collection());
}

TEST(Sfnt, RefusesWhatIsNoTableDirectory) {
    const std::string font = test::sfnt({{"abcd", "0123"}});
    // Each input is refused at a different point: it is empty; it is a version with no header; it
    // has a header with only 8 of the 16 bytes of a record; it is a 'wOFF' signature; it is a
    // collection of zero fonts; or it is a collection whose only font offset, 500, lies past its
    // 16 bytes.
    for (const std::string& data : {std::string(), std::string("\0\1\0\0", 4), font.substr(0, 20),
                                    std::string("wOFF") + font.substr(4), std::string("ttcf") + be32(0x10000) + be32(0),
                                    std::string("ttcf") + be32(0x10000) + be32(1) + be32(500)}) {
        EXPECT_FALSE(SfntFont::parse(data)) << data.size();
    }
    // The 'OTTO' version is accepted when it comes with a 'CFF ' table.
    EXPECT_TRUE(SfntFont::parse(test::sfnt({{"CFF ", "x"}}, 0x4F54544F)));
}

// Overwrites with.size() bytes in place, so the length stays the same. The bytes are taken by
// value, so each call returns a new copy and the original fixture is left as it was.
std::string replaced(std::string bytes, std::size_t at, const std::string& with) {
    return bytes.replace(at, with.size(), with);
}

// FreeType's reading of the directory beside ours: the versions FreeType's
// TrueType driver opens besides ours, and the records that fit where
// numTables runs past the data; ours refuses both, and the two agree
// wherever ours reads.
TEST(Sfnt, FreeTypesReadingTakesItsVersionsAndTheRecordsThatFit) {
    const std::vector<test::SfntTable> tables = {{"abcd", "0123"}, {"efgh", "4567"}, {"ijkl", "89ab"}};
    const std::string base = test::sfnt(tables);
    // numTables one past the records that fit: the bytes after the last
    // whole record are the tables' 12 bytes, less than a record.
    const std::string past = replaced(base, 4, be16(4));
    const std::string far_past = replaced(base, 4, be16(0xFFFF));
    struct Case {
        const char* name;
        std::string data;
        bool ours;
        // The ours field says whether parse accepts the data, and cut is the directory_cut value
        // expected from the FreeType reading.
        std::optional<std::size_t> freetype_records;  // none: refused
        bool cut;
    };
    // The 'true', 'typ1' and 'OTTO' versions are read by both. Versions 0x00020000 and the two
    // 0xA5 ones are read only by the FreeType reading, and 0x00030000 by neither. A numTables past
    // the data is cut back to the 3 whole records, except under 'OTTO', where it is refused. A
    // bare 12-byte header yields zero records and is marked cut.
    const Case cases[] = {
        {"version 0x00010000", base, true, 3, false},
        {"version 'true'", test::sfnt(tables, 0x74727565), true, 3, false},
        {"version 'typ1'", test::sfnt(tables, 0x74797031), true, 3, false},
        {"version 'OTTO'", test::sfnt(tables, 0x4F54544F), true, 3, false},
        {"version 0x00020000", test::sfnt(tables, 0x00020000), false, 3, false},
        {"version 0xA5'kbd'", test::sfnt(tables, 0xA56B6264), false, 3, false},
        {"version 0xA5'lst'", test::sfnt(tables, 0xA56C7374), false, 3, false},
        {"version 0x00030000", test::sfnt(tables, 0x00030000), false, std::nullopt, false},
        {"numTables one past the data", past, false, 3, true},
        {"numTables of 65,535", far_past, false, 3, true},
        {"numTables past the data under 'OTTO'", replaced(test::sfnt(tables, 0x4F54544F), 4, be16(4)), false,
         std::nullopt, false},
        {"a header of 11 bytes", base.substr(0, 11), false, std::nullopt, false},
        {"a header alone, numTables past it", base.substr(0, 12), false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SfntFont> ours = SfntFont::parse(c.data);
        const std::optional<SfntFont> freetype = SfntFont::parse_as_freetype(c.data);
        EXPECT_EQ(ours.has_value(), c.ours);
        ASSERT_EQ(freetype.has_value(), c.freetype_records.has_value());
        if (!freetype) continue;
        EXPECT_EQ(freetype->entries().size(), *c.freetype_records);
        EXPECT_EQ(freetype->directory_cut(), c.cut);
        // The directory ends right after the records that were kept, for example 12 + 16 * 3 = 60.
        EXPECT_EQ(freetype->directory_end(), 12 + 16 * *c.freetype_records);
        if (*c.freetype_records == 3) {
            EXPECT_EQ(freetype->freetype_table("efgh"), "4567");
        }
        // Wherever parse accepts the data, both readings see the same records and the same end,
        // and parse never reports a cut directory.
        if (ours) {
            EXPECT_EQ(ours->entries().size(), freetype->entries().size());
            EXPECT_EQ(ours->directory_end(), freetype->directory_end());
            EXPECT_FALSE(ours->directory_cut());
        }
    }
}


// A subtable of the given format with one record, (3,1).
std::string one(const std::string& subtable) { return test::cmap_table({{3, 1, subtable}}); }

TEST(Cmap, FormatsMapCodesAndRefuseArraysOutsideTheTable) {
    // In this map 'A' (0x41) gives glyph 5 and 'B' (0x42) gives glyph 6.
    const test::CodeMap small = {{0x41, 5}, {0x42, 6}};
    struct Case {
        const char* name;
        std::string table;
        std::uint16_t index;
        bool readable;
        std::uint32_t code;
        std::optional<std::uint16_t> glyph;
    };
    const std::string format4 = test::cmap_format4(small);
    const std::string format4_array = test::cmap_format4(small, true);
    // Every table starts with 12 bytes: a 4-byte header and one 8-byte record, so each subtable
    // begins at byte 12. The cut cases end the data partway through an array. Format 0 keeps 100
    // of its 256 glyph bytes. Format 6, after its 10-byte header, keeps only the first of its
    // three entries. Format 12 ends inside its first group.
    const Case cases[] = {
        {"format 0 mapped", one(test::cmap_format0(small)), 0, true, 0x42, 6},
        {"format 0 unmapped", one(test::cmap_format0(small)), 0, true, 0x43, std::nullopt},
        {"format 0 above a byte", one(test::cmap_format0(small)), 0, true, 0x141, std::nullopt},
        {"format 0 array cut", one(test::cmap_format0(small)).substr(0, 12 + 6 + 100), 0, false, 0, std::nullopt},
        {"format 2 single byte", one(test::cmap_format2({{0x41, 5}, {0x8140, 9}})), 0, true, 0x41, 5},
        {"format 2 two bytes", one(test::cmap_format2({{0x41, 5}, {0x8140, 9}})), 0, true, 0x8140, 9},
        {"format 2 lead byte alone", one(test::cmap_format2({{0x41, 5}, {0x8140, 9}})), 0, true, 0x81, std::nullopt},
        {"format 2 unmapped high byte", one(test::cmap_format2({{0x41, 5}, {0x8140, 9}})), 0, true, 0x8240,
         std::nullopt},
        {"format 2 glyph array cut", one(test::cmap_format2({{0x41, 5}, {0x8140, 9}})).substr(0, 12 + 1000), 0, false,
         0, std::nullopt},
        {"format 4 delta", one(format4), 0, true, 0x41, 5},
        {"format 4 glyph array", one(format4_array), 0, true, 0x42, 6},
        {"format 4 between segments", one(format4), 0, true, 0x50, std::nullopt},
        {"format 4 beyond 16 bits", one(format4), 0, true, 0x10041, std::nullopt},
        {"format 4 segments cut", one(format4).substr(0, 12 + 20), 0, false, 0, std::nullopt},
        {"format 4 glyph array cut", one(format4_array).substr(0, one(format4_array).size() - 2), 0, false, 0,
         std::nullopt},
        {"format 6 mapped", one(test::cmap_format6(0x20, {0, 7, 8})), 0, true, 0x22, 8},
        {"format 6 below first", one(test::cmap_format6(0x20, {0, 7, 8})), 0, true, 0x1F, std::nullopt},
        {"format 6 glyph 0", one(test::cmap_format6(0x20, {0, 7, 8})), 0, true, 0x20, std::nullopt},
        {"format 6 array cut", one(test::cmap_format6(0x20, {0, 7, 8})).substr(0, 12 + 12), 0, false, 0,
         std::nullopt},
        {"format 10 mapped", one(test::cmap_format10(0x10000, {3, 4})), 0, true, 0x10001, 4},
        {"format 10 past the end", one(test::cmap_format10(0x10000, {3, 4})), 0, true, 0x10002, std::nullopt},
        {"format 12 mapped", one(test::cmap_format12({{0x41, 0x43, 10}, {0x1F600, 0x1F601, 20}})), 0, true, 0x1F601,
         21},
        {"format 12 gap", one(test::cmap_format12({{0x41, 0x43, 10}, {0x1F600, 0x1F601, 20}})), 0, true, 0x44,
         std::nullopt},
        {"format 12 groups cut", one(test::cmap_format12({{0x41, 0x43, 10}})).substr(0, 12 + 20), 0, false, 0,
         std::nullopt},
        {"format 12 count above the groups",
         replaced(one(test::cmap_format12({{0x41, 0x43, 10}})), 12 + 12, be32(2)), 0, false, 0, std::nullopt},
        {"format 13 one glyph per group", one(test::cmap_format13({{0x41, 0x43, 10}})), 0, true, 0x43, 10},
        {"unknown format read, maps nothing", one(be16(14) + be32(10) + be32(0)), 0, true, 0x41, std::nullopt},
        {"subtable header outside the table", replaced(one(format4), 8, be32(5000)), 0, false, 0, std::nullopt},
        {"declared count above the records", test::cmap_table({}, 2), 0, false, 0, std::nullopt},
        {"record within the declared count", test::cmap_table({{3, 1, format4}}, 3), 0, true, 0x41, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cmap = CmapTable::parse(c.table);
        // The header parses in every case, so faults in the records or subtables show up only when
        // a subtable is requested.
        ASSERT_TRUE(cmap);
        const auto subtable = cmap->subtable(c.index);
        ASSERT_EQ(subtable.has_value(), c.readable);
        if (subtable) {
            EXPECT_EQ(subtable->glyph(c.code), c.glyph);
        }
    }
}

TEST(Cmap, HeaderGivesTheDeclaredCountAndRecordIdentifiers) {
    // Three bytes are fewer than the 4-byte header, so parse refuses them.
    EXPECT_FALSE(CmapTable::parse(std::string("\0\0\0", 3)));
    const std::string table =
        test::cmap_table({{1, 0, test::cmap_format0({})}, {3, 10, test::cmap_format12({})}}, 7);
    const auto cmap = CmapTable::parse(table);
    ASSERT_TRUE(cmap);
    EXPECT_EQ(cmap->declared_count(), 7);
    const auto second = cmap->subtable(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->platform_id(), 3);
    EXPECT_EQ(second->encoding_id(), 10);
    EXPECT_EQ(second->format(), 12);
    // Index 7 equals the declared count of 7, so it is out of range.
    EXPECT_FALSE(cmap->subtable(7));  // beyond the declared count
}

}  // namespace
}  // namespace vornel::font_files
