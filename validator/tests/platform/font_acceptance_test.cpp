#include "platform/font/font_acceptance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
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
    // Beside the directory's and the 'name' table's shares, the same for
    // every program below.
    const std::uint64_t directory = sfnt_directory_bytes(many) + sfnt_name_table_bytes(many);
    EXPECT_EQ(sfnt_directory_bytes(*copy) + sfnt_name_table_bytes(*copy), directory);
    EXPECT_EQ(sfnt_open_check_bytes(many), directory + sfnt_open_record_bytes(500) + subtable_bytes + kSfntOpenBytesPerCharmap);
    EXPECT_EQ(sfnt_open_check_bytes(*copy), directory + sfnt_open_record_bytes(1) + subtable_bytes + kSfntOpenBytesPerCharmap);
    // A collection opens as it is: the subtable is checked per record.
    const std::string collection = test::ttc({test::truetype_tables([&] {
        test::TrueTypeSpec spec;
        spec.cmap = cmap;
        return spec;
    }())});
    EXPECT_FALSE(program_with_distinct_cmap_records(collection).has_value());
    const std::uint64_t whole = sfnt_open_check_bytes(collection);
    EXPECT_EQ(whole, sfnt_directory_bytes(collection) + sfnt_name_table_bytes(collection) +
                         sfnt_open_record_bytes(500) + 500 * (subtable_bytes + kSfntOpenBytesPerCharmap));
    // Under a ceiling (what the caller's total has left) the checks stop
    // once the estimate passes it, and the open ends the load.
    EXPECT_EQ(sfnt_open_check_bytes(collection, whole), whole);
    EXPECT_EQ(sfnt_open_check_bytes(collection, whole - 1), std::numeric_limits<std::uint64_t>::max());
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

using test::be16;
using test::be32;

std::string table_with(const std::string& tag, const std::string& bytes) {
    return test::sfnt({{tag, bytes}});
}

// A format 14 subtable of `selectors` selector records, each pointing at
// one default table of `ranges` ranges, with the length it declares.
std::string format14(std::uint32_t selectors, std::uint32_t ranges, bool length_holds_selectors) {
    const std::uint32_t defaults_at = 10 + 11 * selectors;
    const std::uint32_t length = defaults_at + 4 + 4 * ranges;
    std::string sub = be16(14) + be32(length_holds_selectors ? length : 10 + 11 * (selectors - 1)) + be32(selectors);
    for (std::uint32_t i = 0; i < selectors; ++i)
        sub += std::string(1, static_cast<char>(i >> 16)) + be16(i & 0xFFFF) + be32(defaults_at) + be32(0);
    sub += be32(ranges);
    for (std::uint32_t i = 0; i < ranges; ++i) sub += std::string(1, '\0') + be16(2 * i) + std::string(1, '\0');
    return sub;
}

// A 'CFF2' table whose VariationStore names one ItemVariationData of
// `indexes` region indexes `offsets` times.
std::string cff2_table(std::uint32_t offsets, std::uint32_t indexes) {
    const std::string top = std::string("\x1d", 1) + be32(0) + "\x18";  // vstore, offset filled below
    const std::uint32_t store_at = 5 + static_cast<std::uint32_t>(top.size());
    std::string table = std::string("\x02\x00\x05", 3) + be16(static_cast<std::uint32_t>(top.size())) + top;
    table.replace(6, 4, be32(store_at));
    // The store after its length: format, region list offset, data count,
    // data offsets, an empty region list, the data.
    const std::uint32_t regions = 8 + 4 * offsets;
    const std::uint32_t data = regions + 4;
    table += be16(0) + be16(1) + be32(regions) + be16(offsets);
    for (std::uint32_t i = 0; i < offsets; ++i) table += be32(data);
    table += be16(0) + be16(0);
    table += be16(1) + be16(0) + be16(indexes);
    for (std::uint32_t i = 0; i < indexes; ++i) table += be16(i);
    return table;
}

// The directory's share: 16 per record, the look-ups' scans, and a tag
// comparison with each tag kept before; entries that do not lie within the
// data are neither kept nor compared, and a repeated tag is compared but not
// kept.
TEST(FontAcceptance, TheDirectoryIsChargedItsTagComparisons) {
    const std::uint64_t per_entry = 16 + kSfntOpenTableLookups * kSfntOpenBytesPerTagComparison;
    const auto pairs = [](std::uint64_t n) { return n * (n - 1) / 2; };
    const std::string program = test::truetype_font();
    const std::uint64_t tables = SfntFont::parse(program)->entries().size();
    EXPECT_EQ(sfnt_directory_bytes(program),
              per_entry * tables + kSfntOpenBytesPerTagComparison * pairs(tables));
    std::string outside = test::be32(0x00010000) + test::be16(4) + std::string(6, '\0');
    outside += "aaaa" + test::be32(0) + test::be32(0) + test::be32(0);          // kept
    outside += "bbbb" + test::be32(0) + test::be32(9999) + test::be32(0);       // past the data
    outside += "aaaa" + test::be32(0) + test::be32(0) + test::be32(0);          // compared with one, not kept
    outside += "cccc" + test::be32(0) + test::be32(0) + test::be32(0);          // compared with one
    EXPECT_EQ(sfnt_directory_bytes(outside), per_entry * 4 + kSfntOpenBytesPerTagComparison * 2);
    EXPECT_EQ(sfnt_directory_bytes(test::bare_cff()), 0u);
}

// A 'CFF2' table whose FDArray holds `font_dicts` font DICTs that all name
// one Private DICT of `private_size` bytes, each an operator FreeType does
// not know (so that its parse reads them all).
std::string cff2_shared_private(std::uint32_t font_dicts, std::uint32_t private_size) {
    const auto int5 = [](std::uint32_t value) { return std::string("\x1d", 1) + be32(value); };
    const std::uint32_t top_length = 7;
    const std::uint32_t fd_array_at = 5 + top_length;
    const std::uint32_t font_dict_size = 11;
    const std::uint32_t private_at = fd_array_at + 5 + 2 * (font_dicts + 1) + font_dicts * font_dict_size;
    std::string table = std::string("\x02\x00\x05", 3) + be16(top_length) + int5(fd_array_at) + "\x0c\x24";
    table += be32(font_dicts) + "\x02";
    for (std::uint32_t i = 0; i <= font_dicts; ++i) table += be16(1 + i * font_dict_size);
    for (std::uint32_t i = 0; i < font_dicts; ++i) table += int5(private_size) + int5(private_at) + "\x12";
    return table + std::string(private_size, '\x0e');
}

// A table directory of `count` entries of distinct tags, offset 0, length 0.
std::string many_tags(std::uint32_t count) {
    std::string program = be32(0x00010000) + be16(count) + be16(0) + be16(0) + be16(0);
    for (std::uint32_t i = 0; i < count; ++i) program += be32(0x41000000u + i) + be32(0) + be32(0) + be32(0);
    return program;
}

// A 'post' table of format 2 whose glyphs all name one name of its own of
// `length` bytes.
std::string post_one_name(std::uint16_t glyphs, std::uint8_t length) {
    std::string post = be32(0x00020000) + std::string(28, '\0') + be16(glyphs);
    for (std::uint32_t i = 0; i < glyphs; ++i) post += be16(258);
    return post + std::string(1, static_cast<char>(length)) + std::string(length, 'x');
}

// A subset that keeps the glyph ids of its font: 'maxp' declares 65,535
// glyphs, all but a few empty, which 'loca' and 'hmtx' list, and a Unicode
// 'cmap' maps a few characters.
std::string retained_glyph_ids_subset() {
    test::TrueTypeSpec spec;
    spec.glyph_count = 65535;
    spec.cmap = test::cmap_table({{3, 1, test::cmap_format4({{0x41, 1}, {0xAC00, 30000}, {0xD7A3, 65000}})}});
    return test::truetype_font(spec);
}

std::uint64_t open_charge(const std::string& program) {
    return sfnt_open_check_bytes(program) + sfnt_open_glyph_bytes(program);
}

// What FreeType's open goes over, for shapes whose work grows faster than
// their bytes: the open's charge never falls below it.
TEST(FontAcceptance, TheChargeOfAnOpenDoesNotFallBelowItsWork) {
    struct Case {
        const char* name;
        std::string program;
        std::uint64_t work;
    };
    const std::string post_names =
        test::sfnt({{"maxp", be32(0x00005000) + be16(2000)}, {"post", post_one_name(2000, 255)}});
    const Case cases[] = {
        // Each selector's check goes over the one default table again.
        {"format 14 selectors over one table",
         table_with("cmap", test::cmap_table({{0, 5, format14(300, 400, true)}})), 300ull * 4 * 400},
        // FreeType reads and keeps the ItemVariationData once per offset.
        {"CFF2 VariationStore", test::sfnt({{"CFF2", cff2_table(500, 1000)}}, 0x4F54544F), 500ull * 2 * 1000},
        // Each font DICT's Private DICT is parsed for it.
        {"CFF2 font DICTs sharing one Private DICT",
         test::sfnt({{"CFF2", cff2_shared_private(256, 20000)}}, 0x4F54544F), 256ull * 20000},
        // Each tag is compared with every tag kept before it.
        {"directory of many distinct tags", many_tags(3000), 4ull * 3000 * 2999 / 2},
        // Without a Unicode charmap, every glyph's 'post' name is read.
        {"names of 'post' without a Unicode charmap", post_names, 2000ull * 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(open_charge(c.program), c.work);
    }
}

// The charge of the names asked for at most a bound is the whole charge
// cut there, whether the bound falls in the glyphs' part or in the names'.
TEST(FontAcceptance, TheNamesChargeStopsAtTheBoundAskedFor) {
    const std::string post = post_one_name(2000, 255);
    const std::string program = test::sfnt({{"maxp", be32(0x00005000) + be16(2000)}, {"post", post}});
    const FreeTypeCharmaps charmaps = freetype_charmaps(program);
    const std::uint64_t whole = sfnt_open_glyph_bytes(program, charmaps);
    const std::uint64_t glyphs_part = kSfntNameCharmapBytesPerGlyph * 2000 + post.size();
    ASSERT_GT(whole, glyphs_part);
    for (const std::uint64_t at_most : {std::uint64_t{1}, glyphs_part - 1, glyphs_part, glyphs_part + 1, whole - 1,
                                        whole, whole + 1}) {
        SCOPED_TRACE(at_most);
        EXPECT_EQ(sfnt_open_glyph_bytes(program, charmaps, at_most), std::min(whole, at_most));
    }
}

// A format 14 subtable whose length does not hold the selector records it
// declares is refused by FreeType's check at its header: the estimate reads
// that header alone, wherever the records lead, for each distinct offset.
TEST(FontAcceptance, AFormat14HeaderShorterThanItsSelectorsIsChargedItsHeader) {
    const std::string sub = format14(300, 400, false);
    const std::string table = test::cmap_table({{0, 5, sub}});
    EXPECT_EQ(cmap_subtable_check_bytes(table, 12), 10u);
    EXPECT_GT(cmap_subtable_check_bytes(test::cmap_table({{0, 5, format14(300, 400, true)}}), 12), 300u * 1600);
    // Records at distinct even offsets into `00 0E` filler: each offset
    // reads a format 14 header whose length (0x000E000E) does not hold its
    // selectors.
    constexpr std::uint32_t kRecords = 2000;
    std::string filler;
    for (int i = 0; i < 32768; ++i) filler += std::string("\x00\x0E", 2);
    std::string cmap = be16(0) + be16(kRecords);
    const std::uint32_t first = 4 + 8 * kRecords;
    for (std::uint32_t i = 0; i < kRecords; ++i) cmap += be16(3) + be16(1) + be32(first + 2 * i);
    cmap += filler;
    for (std::uint32_t i = 0; i < kRecords; ++i) EXPECT_EQ(cmap_subtable_check_bytes(cmap, first + 2 * i), 10u);
    const std::string program = table_with("cmap", cmap);
    EXPECT_EQ(sfnt_open_check_bytes(program),
              sfnt_open_check_bytes(table_with("cmap", be16(0) + be16(0))) + sfnt_open_record_bytes(kRecords) +
                  kRecords * (10 + kSfntOpenBytesPerCharmap));
}

// FreeType builds nothing by glyph at the open where a charmap is Unicode:
// a subset that keeps its font's glyph ids costs what its bytes cost. Where
// no charmap is Unicode or MS Symbol, the charmap made from glyph names
// costs each glyph 'maxp' declares and the 'post' table, but only where the
// face has glyph names: without a 'post' table (as xdvipdfmx writes its
// subsets) or with format 3, FreeType makes no such charmap.
TEST(FontAcceptance, GlyphsCostTheOpenOnlyWhereItMakesACharmapOfTheirNames) {
    const std::string subset = retained_glyph_ids_subset();
    EXPECT_EQ(sfnt_open_glyph_bytes(subset), 0u);
    EXPECT_LE(open_charge(subset), 4 * subset.size());
    FontAcceptance acceptance;
    EXPECT_TRUE(acceptance.accepts_sfnt(subset));

    // A face of 30,000 glyphs whose only charmap is a Macintosh one, with
    // the 'post' table of each case.
    const auto mac_only = [](const std::optional<std::string>& post) {
        test::TrueTypeSpec spec;
        spec.glyph_count = 30000;
        spec.cmap = test::cmap_table({{1, 0, test::cmap_format0({{0x41, 1}})}});
        std::vector<test::SfntTable> tables;
        for (test::SfntTable& table : test::truetype_tables(spec)) {
            if (table.tag != "post") tables.push_back(std::move(table));
        }
        if (post) tables.push_back({"post", *post});
        return test::sfnt(tables);
    };
    const std::string format2 = be32(0x00020000) + std::string(28, '\0') + be16(30000) + std::string(60000, '\0');
    struct Case {
        const char* name;
        std::optional<std::string> post;
        std::uint64_t charge;
    };
    const Case cases[] = {
        {"no 'post' table", std::nullopt, 0},
        {"'post' shorter than its header", be32(0x00020000), 0},
        {"'post' format 3", be32(0x00030000) + std::string(28, '\0'), 0},
        {"'post' format 1", be32(0x00010000) + std::string(28, '\0'), kSfntNameCharmapBytesPerGlyph * 30000 + 32},
        {"'post' format 2", format2, kSfntNameCharmapBytesPerGlyph * 30000 + format2.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = mac_only(c.post);
        EXPECT_EQ(sfnt_open_glyph_bytes(program), c.charge);
        EXPECT_TRUE(acceptance.accepts_sfnt(program));
    }
    EXPECT_EQ(sfnt_open_glyph_bytes(test::bare_cff()), 0u);
    EXPECT_EQ(sfnt_open_glyph_bytes(""), 0u);
}

// What FreeType holds is counted block by block: an open whose limit is one
// byte below the most it holds fails, and the refusal is known; at that
// most, it opens.
TEST(FontAcceptance, FreeTypeMemoryEndsAnOpenExactlyAtItsLimit) {
    test::CffSpec named;
    named.glyphs = {{".notdef", 0, 0, "\x0E"}, {"A", 0, 0, "\x0E"}, {"germandbls", 0, 0, "\x0E"}};
    const struct {
        const char* name;
        std::string program;
        bool sfnt;
    } cases[] = {
        {"TrueType", test::truetype_font(), true},
        {"OpenType with CFF outlines", test::opentype_cff_font(), true},
        {"bare CFF", test::cff_program(named), false},
    };
    const std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FontAcceptance acceptance;
        const auto opens = [&] {
            return c.sfnt ? acceptance.accepts_sfnt(c.program) : acceptance.accepts_bare_cff(c.program);
        };
        ASSERT_TRUE(opens());
        acceptance.memory().limit(unbounded);
        ASSERT_TRUE(opens());
        const std::uint64_t peak = acceptance.memory().peak();
        ASSERT_GT(peak, 0u);
        EXPECT_FALSE(acceptance.memory().refused());
        acceptance.memory().limit(peak - 1);
        EXPECT_FALSE(opens());
        EXPECT_TRUE(acceptance.memory().refused());
        EXPECT_GT(acceptance.memory().refused_bytes(), peak - 1);
        acceptance.memory().limit(peak);
        EXPECT_TRUE(opens());
        EXPECT_FALSE(acceptance.memory().refused());
        // Every block went back when the face closed.
        const std::uint64_t held = acceptance.memory().held();
        EXPECT_TRUE(opens());
        EXPECT_EQ(acceptance.memory().held(), held);
    }
}

}  // namespace
}  // namespace vornel::font_files
