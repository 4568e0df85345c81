#include "fonts/truetype.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/font/cmap.hpp"
#include "support/font_builder.hpp"

namespace vornel::font_embedding {
namespace {

using test::be16;
using test::cmap_format4;
using test::cmap_table;

std::string font_with_cmap(const std::string& cmap) {
    test::TrueTypeSpec spec;
    spec.cmap = cmap;
    return test::truetype_font(spec);
}

TEST(RawTrueType, MacRomanSubtableBeforeUnicodeOneDoesNotCaptureLatinCharacters) {
    // WinAnsi code 233 is U+00E9. The (1,0) subtable maps byte 0xE9 (another
    // character in MacRoman) to glyph 7 and 0x8E (e acute) to glyph 8; the
    // (3,1) subtable maps U+00E9 to glyph 3.
    const std::string font = font_with_cmap(
        cmap_table({{1, 0, test::cmap_format0({{0xE9, 7}, {0x8E, 8}})}, {3, 1, cmap_format4({{0xE9, 3}})}}));
    const auto raw = RawTrueType::parse(font);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->glyph_index(0xE9), 3);
    // Without a Unicode subtable the (1,0) one is asked for the MacRoman code.
    const std::string mac_font = font_with_cmap(cmap_table({{1, 0, test::cmap_format0({{0xE9, 7}, {0x8E, 8}})}}));
    const auto mac_only = RawTrueType::parse(mac_font);
    ASSERT_TRUE(mac_only);
    EXPECT_EQ(mac_only->glyph_index(0xE9), 8);
    EXPECT_EQ(mac_only->glyph_index(0x41), std::nullopt);
    // U+00A0 has no MacRomanEncoding code: the (1,0) subtable is passed over.
    EXPECT_EQ(mac_only->glyph_index(0xA0), std::nullopt);
}

TEST(RawTrueType, LookupOrderSkipsSymbolAndStopsAtAnUnreadableSubtable) {
    const std::string symbol = cmap_format4({{0x41, 9}});
    const std::string latin = cmap_format4({{0x41, 2}});
    struct Case {
        const char* name;
        std::string cmap;
        std::optional<std::uint16_t> glyph;
    };
    // An unreadable subtable: its record points past the table.
    std::string broken = cmap_table({{3, 1, latin}, {0, 3, latin}});
    broken.replace(4 + 8 + 4, 4, test::be32(100000));
    std::string broken_first = cmap_table({{0, 3, latin}, {3, 1, latin}});
    broken_first.replace(4 + 4, 4, test::be32(100000));
    const Case cases[] = {
        {"symbol skipped", cmap_table({{3, 0, symbol}}), std::nullopt},
        {"symbol then unicode", cmap_table({{3, 0, symbol}, {3, 1, latin}}), 2},
        {"other windows encoding last", cmap_table({{3, 2, symbol}, {1, 0, cmap_format4({})}, {3, 10, latin}}), 2},
        {"other windows encoding asked", cmap_table({{3, 2, symbol}}), 9},
        {"unicode found before the unreadable one", broken, 2},
        {"unreadable one ends the search", broken_first, std::nullopt},
        {"platform 2 and 4 skipped", cmap_table({{2, 0, symbol}, {4, 0, symbol}}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string font = font_with_cmap(c.cmap);
        const auto raw = RawTrueType::parse(font);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->glyph_index(0x41), c.glyph);
    }
}

TEST(RawTrueType, AdvancesAndGlyphCount) {
    test::TrueTypeSpec spec;
    spec.glyph_count = 6;
    spec.advances = {500, 600, 700};
    const std::string font = test::truetype_font(spec);
    const auto raw = RawTrueType::parse(font);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->glyph_count, 6u);
    EXPECT_EQ(raw->units_per_em, 1000);
    EXPECT_EQ(raw->number_of_h_metrics, 3);
    EXPECT_EQ(raw->glyph_hor_advance(1), 600);
    EXPECT_EQ(raw->glyph_hor_advance(5), 700);  // the last long metric
    EXPECT_EQ(raw->glyph_hor_advance(6), std::nullopt);
    EXPECT_EQ(raw->glyph_index(0x42), 2);
    EXPECT_FALSE(RawTrueType::parse("not a font"));
}

TEST(RawTrueType, GlyphCountFallsBackToLocaThenHmtx) {
    // head with indexToLocFormat 1 (long offsets), 11 offsets in loca, no maxp.
    const std::string head = std::string(18, '\0') + be16(2048) + std::string(30, '\0') + be16(1) + be16(0);
    const std::string hhea = std::string(34, '\0') + be16(2);
    const auto loca_font = test::sfnt({{"head", head}, {"loca", std::string(44, '\0')}});
    const auto from_loca = RawTrueType::parse(loca_font);
    ASSERT_TRUE(from_loca);
    EXPECT_EQ(from_loca->glyph_count, 10u);
    EXPECT_EQ(from_loca->units_per_em, 2048);
    EXPECT_FALSE(from_loca->cmap);
    EXPECT_EQ(from_loca->glyph_index(0x41), std::nullopt);

    const auto hmtx_font = test::sfnt({{"hhea", hhea}, {"hmtx", be16(300) + be16(0) + be16(400) + be16(0) + be16(7)}});
    const auto from_hmtx = RawTrueType::parse(hmtx_font);
    ASSERT_TRUE(from_hmtx);
    EXPECT_EQ(from_hmtx->glyph_count, 3u);
    EXPECT_EQ(from_hmtx->glyph_hor_advance(2), 400);
    EXPECT_FALSE(from_hmtx->units_per_em);
}

TEST(TrueTypeCmap, SummaryCountsDeclaredRecordsAndFindsSymbolInRecordOrder) {
    const std::string sub = cmap_format4({{0x41, 1}});
    struct Case {
        const char* name;
        std::string program;
        std::optional<std::uint16_t> count;
        bool symbol;
    };
    std::string unreadable_first = cmap_table({{1, 0, sub}, {3, 0, sub}});
    unreadable_first.replace(4 + 4, 4, test::be32(100000));
    const Case cases[] = {
        {"two subtables", font_with_cmap(cmap_table({{1, 0, sub}, {3, 1, sub}})), 2, false},
        {"symbol third", font_with_cmap(cmap_table({{1, 0, sub}, {3, 1, sub}, {3, 0, sub}})), 3, true},
        {"declared above the records", font_with_cmap(cmap_table({{3, 0, sub}}, 4)), 4, true},
        {"symbol after an unreadable subtable", font_with_cmap(unreadable_first), 2, false},
        {"no subtables", font_with_cmap(cmap_table({})), 0, false},
        {"no cmap table", test::sfnt({{"head", std::string(54, '\0')}}), std::nullopt, false},
        {"cmap header cut", test::sfnt({{"cmap", "\0\0"}}), std::nullopt, false},
        {"not a font", "garbage", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = program_cmap_summary(c.program);
        ASSERT_EQ(summary.has_value(), c.count.has_value());
        if (!summary) continue;
        EXPECT_EQ(summary->subtable_count, *c.count);
        EXPECT_EQ(summary->has_symbol_subtable, c.symbol);
    }
}

}  // namespace
}  // namespace vornel::font_embedding

namespace vornel::font_embedding {
namespace {

// A 'cmap' table of `records` records, each (platform, encoding, subtable
// index into `subtables`), the subtables written once each after the records.
std::string shared_subtable_cmap(const std::vector<std::array<std::uint16_t, 3>>& records,
                                 const std::vector<std::string>& subtables) {
    std::string out = be16(0) + be16(static_cast<std::uint32_t>(records.size()));
    std::vector<std::uint32_t> offsets;
    std::uint32_t at = 4 + 8 * static_cast<std::uint32_t>(records.size());
    for (const std::string& subtable : subtables) {
        offsets.push_back(at);
        at += static_cast<std::uint32_t>(subtable.size());
    }
    for (const auto& [platform, encoding, index] : records)
        out += be16(platform) + be16(encoding) + test::be32(offsets[index]);
    for (const std::string& subtable : subtables) out += subtable;
    return out;
}

// However many records point at a subtable, it is checked once; the records
// keep their order and their own platform and encoding, and the lookups
// give what asking the records one by one gives.
TEST(CmapSubtables, EachSubtableIsCheckedOnceForAllItsRecords) {
    const std::string symbol = cmap_format4({{0xF041, 5}, {0x42, 6}});
    const std::string plain = cmap_format4({{0x41, 7}, {0x43, 0}});
    const std::string unreadable = be16(4) + be16(100) + be16(0) + be16(2000);  // segments past the table
    struct Case {
        const char* name;
        std::vector<std::array<std::uint16_t, 3>> records;
        std::vector<std::string> subtables;
        std::size_t readable;
        bool cut;
        std::uint64_t checked;
        bool has_unicode;
        // The symbolic glyphs of the codes A, B, C and D.
        std::array<std::optional<std::uint16_t>, 4> symbolic;
    };
    std::vector<std::array<std::uint16_t, 3>> many_symbol(200, {3, 0, 0});
    std::vector<std::array<std::uint16_t, 3>> symbol_then_unicode = many_symbol;
    symbol_then_unicode.push_back({3, 1, 1});
    std::vector<std::array<std::uint16_t, 3>> interleaved;
    for (std::uint16_t i = 0; i < 100; ++i) {
        interleaved.push_back({3, 0, 1});
        interleaved.push_back({1, 0, 0});
    }
    std::vector<std::array<std::uint16_t, 3>> cut_short = many_symbol;
    cut_short.insert(cut_short.begin() + 50, {3, 1, 1});
    cut_short.insert(cut_short.begin() + 100, {3, 1, 2});
    const std::vector<Case> cases = {
        {"200 (3,0) records, one subtable", many_symbol, {symbol}, 200, false, 1, false, {5, 6, {}, {}}},
        {"then a Unicode record of another subtable", symbol_then_unicode, {symbol, plain}, 201, false, 2, true,
         {5, 6, 0, {}}},
        // The plain subtable asked as (3,0) finds A at A itself, and maps C to
        // glyph 0, which decides; the symbol subtable asked as (1,0) finds B.
        {"records of two subtables in turn", interleaved, {symbol, plain}, 200, false, 2, false, {7, 6, 0, {}}},
        {"an unreadable subtable cuts the list", cut_short, {symbol, plain, unreadable}, 100, true, 3, true,
         {5, 6, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = shared_subtable_cmap(c.records, c.subtables);
        const auto cmap = font_files::CmapTable::parse(table);
        ASSERT_TRUE(cmap);
        const CmapSubtables subtables = read_cmap_subtables(*cmap);
        EXPECT_EQ(subtables.readable.size(), c.readable);
        EXPECT_EQ(subtables.cut, c.cut);
        EXPECT_EQ(subtables.checked, c.checked);
        EXPECT_EQ(subtables.has(3, 1), c.has_unicode);
        for (std::size_t i = 0; i < subtables.readable.size(); ++i) {
            EXPECT_EQ(subtables.readable[i].platform_id(), c.records[i][0]);
            EXPECT_EQ(subtables.readable[i].encoding_id(), c.records[i][1]);
        }
        EXPECT_EQ(program_cmap_summary(font_with_cmap(table))->has_symbol_subtable, true);

        const std::string font = font_with_cmap(table);
        // The reading's check is spent per record and per distinct subtable
        // offset.
        std::uint64_t distinct_bytes = 8 * c.records.size();
        std::uint32_t at = 4 + 8 * static_cast<std::uint32_t>(c.records.size());
        for (const std::string& subtable : c.subtables) {
            distinct_bytes += font_files::cmap_subtable_check_bytes(table, at);
            at += static_cast<std::uint32_t>(subtable.size());
        }
        EXPECT_EQ(truetype_cmap_check_bytes(font), distinct_bytes);
        const auto raw = RawTrueType::parse(font);
        ASSERT_TRUE(raw);
        // The summary is read off the same reading.
        EXPECT_EQ(cmap_summary(&*raw)->subtable_count, c.records.size());
        EXPECT_EQ(raw->cmap_subtables().readable.size(), c.readable);
        for (std::uint8_t code = 0; code < 4; ++code)
            EXPECT_EQ(raw->symbolic_glyph(static_cast<std::uint8_t>(0x41 + code)), c.symbolic[code]) << int(code);
    }
}

// The bytes a subtable's check goes over, from its header: counts times
// entry sizes, capped by what the table holds from the subtable on; format
// 14 counts the tables each selector points at, per selector.
TEST(CmapSubtables, CheckBytesFollowTheHeaderCappedByTheTable) {
    using font_files::cmap_subtable_check_bytes;
    const std::string format4 = cmap_format4({{0x41, 1}, {0x42, 2}});  // 3 segments
    const std::string format12 = test::cmap_format12({{0x20, 0x7E, 1}, {0xA0, 0xFF, 96}});
    // Format 14: three selectors that point at one default table of 5
    // ranges, the last at a non-default table of 2 mappings as well.
    const std::string defaults = test::be32(5) + std::string(20, '\0');
    const std::string mappings = test::be32(2) + std::string(10, '\0');
    const std::uint32_t defaults_at = 10 + 11 * 3;
    const std::uint32_t mappings_at = defaults_at + static_cast<std::uint32_t>(defaults.size());
    std::string format14 = be16(14) + test::be32(mappings_at + static_cast<std::uint32_t>(mappings.size())) +
                           test::be32(3);
    for (std::uint32_t selector = 0; selector < 3; ++selector)
        format14 += std::string("\0\xFE", 2) + std::string(1, static_cast<char>(selector)) + test::be32(defaults_at) +
                    test::be32(selector == 2 ? mappings_at : 0);
    format14 += defaults + mappings;
    std::string huge_groups = format12;
    huge_groups.replace(12, 4, test::be32(0x10000000));
    const struct {
        const char* name;
        std::string table;
        std::uint64_t offset;
        std::uint64_t bytes;
    } cases[] = {
        {"format 4", "pad" + format4, 3, 16 + 8 * 3},
        {"format 12", format12, 0, 16 + 12 * 2},
        {"format 12, groups past the table", huge_groups, 0, huge_groups.size()},
        {"format 14", format14, 0, 10 + 11 * 3 + 3 * (4 + 4 * 5) + (4 + 5 * 2)},
        {"format 0", test::cmap_format0({{0x41, 1}}), 0, 262},
        {"format 6", test::cmap_format6(0x41, {1, 2, 3}), 0, 10},
        {"format 10", test::cmap_format10(0x41, {1, 2, 3}), 0, 20},
        {"format 13", test::cmap_format13({{0x20, 0x7E, 1}}), 0, 16 + 12},
        // Format 2: its keys and every subheader they may name, capped.
        {"format 2", test::cmap_format2({{0x41, 1}}), 0, test::cmap_format2({{0x41, 1}}).size()},
        {"format 2 with room", test::cmap_format2({{0x41, 1}}) + std::string(4000, '\0'), 0, 6 + 512 + 8 * 257},
        // Format 8: its 8 KB bitmap and its groups.
        {"format 8", be16(8) + std::string(10, '\0') + std::string(8192, '\0') + test::be32(2) + std::string(24, '\0'), 0,
         16 + 8192 + 12 * 2},
        {"unknown format", be16(99) + std::string(100, '\0'), 0, 2},
        {"no format field", format4, format4.size() - 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cmap_subtable_check_bytes(c.table, c.offset), c.bytes);
    }
}

}  // namespace
}  // namespace vornel::font_embedding
