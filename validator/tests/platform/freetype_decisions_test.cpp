// The questions the charges of an sfnt open answer before FreeType opens the
// program, each asked of small programs built on both sides of it and
// checked against what FreeType reports of the face it opens: which
// directory entry of a tag it keeps, which charmaps it makes of the 'cmap'
// table, whether it makes one from glyph names, how many name records it
// keeps, and which of 'CFF ' and 'CFF2' it reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/font_streams.hpp"
#include "platform/font/cmap.hpp"
#include "platform/font/font_acceptance.hpp"
#include "platform/font/sfnt.hpp"
#include "support/font_builder.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H

namespace vornel::font_files {
namespace {

using test::be16;
using test::be32;

// A face FreeType opened from bytes kept alive beside it.
class Face {
public:
    Face(FontAcceptance& acceptance, std::string program) : program_(std::move(program)) {
        FT_Library library = acceptance.freetype_library();
        if (library == nullptr ||
            FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program_.data()),
                               static_cast<FT_Long>(program_.size()), 0, &face_) != 0)
            face_ = nullptr;
    }
    ~Face() {
        if (face_ != nullptr) FT_Done_Face(face_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    FT_Face get() const { return face_; }

    // The bytes of the table FreeType finds for `tag`; none when it finds
    // none.
    std::optional<std::string> table(const char* tag) const {
        const FT_ULong wanted = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table(face_, wanted, 0, nullptr, &length) != 0) return std::nullopt;
        std::string bytes(length, '\0');
        if (length > 0 &&
            FT_Load_Sfnt_Table(face_, wanted, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0)
            return std::nullopt;
        return bytes;
    }

    // Charmaps made of the 'cmap' table's subtables (FreeType gives their
    // format), not of glyph names (it gives none for those).
    bool table_charmap(bool (*kind)(const FT_CharMap)) const {
        for (FT_Int i = 0; i < face_->num_charmaps; ++i) {
            if (FT_Get_CMap_Format(face_->charmaps[i]) >= 0 && kind(face_->charmaps[i])) return true;
        }
        return false;
    }
    bool names_charmap() const {
        for (FT_Int i = 0; i < face_->num_charmaps; ++i) {
            if (FT_Get_CMap_Format(face_->charmaps[i]) < 0) return true;
        }
        return false;
    }

private:
    std::string program_;
    FT_Face face_ = nullptr;
};

// An sfnt whose directory lists, in order, `entries`: each either one of
// `tables` (by its place) or an entry of its own tag, offset and length.
struct DirectoryEntry {
    std::string tag;
    int table = -1;  // a place in `tables`, or -1
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};
std::string sfnt_with_directory(const std::vector<test::SfntTable>& tables, const std::vector<DirectoryEntry>& entries,
                                 std::uint32_t version = 0x00010000) {
    const std::size_t count = entries.size();
    std::string data;
    std::vector<std::uint32_t> offsets;
    for (const auto& table : tables) {
        offsets.push_back(static_cast<std::uint32_t>(12 + 16 * count + data.size()));
        data += table.data + std::string((4 - table.data.size() % 4) % 4, '\0');
    }
    std::string program = be32(version) + be16(static_cast<std::uint32_t>(count)) + be16(0) + be16(0) + be16(0);
    for (const auto& entry : entries) {
        if (entry.table >= 0) {
            const auto& table = tables[static_cast<std::size_t>(entry.table)];
            program += table.tag + be32(0) + be32(offsets[static_cast<std::size_t>(entry.table)]) +
                       be32(static_cast<std::uint32_t>(table.data.size()));
        } else {
            program += entry.tag + be32(0) + be32(entry.offset) + be32(entry.length);
        }
    }
    return program + data;
}

std::vector<DirectoryEntry> each_table_once(const std::vector<test::SfntTable>& tables) {
    std::vector<DirectoryEntry> entries;
    for (std::size_t i = 0; i < tables.size(); ++i) entries.push_back({tables[i].tag, static_cast<int>(i)});
    return entries;
}

int place_of(const std::vector<test::SfntTable>& tables, const std::string& tag) {
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tables[i].tag == tag) return static_cast<int>(i);
    return -1;
}

// A 'post' table of format 1 (the standard Macintosh names): FreeType then
// has glyph names and makes a charmap of them where no charmap of the
// 'cmap' table is Unicode or MS Symbol.
const std::string kPostFormat1 = be32(0x00010000) + std::string(28, '\0');

// Each entry of a tag in its own place of the directory, against the table
// FreeType finds for the tag.
TEST(FreeTypeDecisions, TheDirectoryEntryKeptForATag) {
    std::vector<test::SfntTable> tables = test::truetype_tables();
    tables.push_back({"post", kPostFormat1});
    const int other_post = static_cast<int>(tables.size()) - 1;
    const auto with = [&](std::vector<DirectoryEntry> first, const std::vector<std::string>& left_out) {
        for (const auto& entry : each_table_once(tables)) {
            if (entry.table == other_post) continue;
            bool out = false;
            for (const auto& tag : left_out) out = out || entry.tag == tag;
            if (!out) first.push_back(entry);
        }
        return sfnt_with_directory(tables, first);
    };
    // The size of each program below: each has one entry before the
    // tables' own.
    const auto size = static_cast<std::uint32_t>(with({{"vmtx", -1, 0, 0}}, {}).size());
    struct Case {
        const char* name;
        std::string program;
        const char* tag;
    };
    const Case cases[] = {
        {"two entries within the data: the first", with({{"post", other_post}}, {}), "post"},
        {"the first entry past the data: the next", with({{"post", -1, 0x7FFFFFF0, 32}}, {}), "post"},
        {"the first entry running past the data: the next", with({{"post", -1, 16, 0x7FFFFFF0}}, {}), "post"},
        {"a first entry of length 0: none", with({{"cmap", -1, 16, 0}}, {}), "cmap"},
        {"an entry of length 0 alone: none", with({{"post", -1, 16, 0}}, {"post"}), "post"},
        {"'hmtx' running past the data: cut to whole words", with({{"hmtx", -1, 200, 0x7FFFFFF0}}, {"hmtx"}),
         "hmtx"},
        {"'vmtx' cut to nothing: none", with({{"vmtx", -1, size - 3, 100}}, {}), "vmtx"},
        {"'vmtx' cut to one word", with({{"vmtx", -1, size - 6, 100}}, {}), "vmtx"},
        {"one entry: it", with({}, {}), "cmap"},
    };
    FontAcceptance acceptance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Face face(acceptance, c.program);
        ASSERT_NE(face.get(), nullptr);
        const std::optional<SfntFont> font = SfntFont::parse(c.program);
        ASSERT_TRUE(font);
        const std::optional<std::string_view> ours = font->freetype_table(c.tag);
        const std::optional<std::string> theirs = face.table(c.tag);
        ASSERT_EQ(ours.has_value(), theirs.has_value());
        if (ours) {
            EXPECT_EQ(std::string(*ours), *theirs);
        }
    }
}

bool unicode_or_symbol(const FT_CharMap charmap) {
    return charmap->encoding == FT_ENCODING_UNICODE || charmap->encoding == FT_ENCODING_MS_SYMBOL;
}
bool windows_or_apple_unicode(const FT_CharMap charmap) {
    return charmap->platform_id == 0 || (charmap->platform_id == 3 && charmap->encoding_id == 1);
}

std::string with_length16(std::string subtable, std::uint32_t length) {
    subtable.replace(2, 2, be16(length));
    return subtable;
}

// Format 14 of one selector whose default table has the given ranges
// (start, additional count).
std::string format14(std::uint32_t selector, const std::vector<std::pair<std::uint32_t, std::uint8_t>>& ranges) {
    const auto u24 = [](std::uint32_t v) { return std::string{char(v >> 16), char(v >> 8), char(v)}; };
    std::string defaults = be32(static_cast<std::uint32_t>(ranges.size()));
    for (const auto& [start, more] : ranges) defaults += u24(start) + std::string(1, static_cast<char>(more));
    const std::uint32_t length = 10 + 11 + static_cast<std::uint32_t>(defaults.size());
    return be16(14) + be32(length) + be32(1) + u24(selector) + be32(21) + be32(0) + defaults;
}

// The subtables of each format on both sides of FreeType's check, under
// each kind of record, against the charmaps FreeType makes.
TEST(FreeTypeDecisions, TheCharmapsMadeOfTheCmapTable) {
    const test::CodeMap ab = {{0x41, 1}, {0x42, 2}};
    const std::string format0 = test::cmap_format0(ab);
    const std::string format4 = test::cmap_format4(ab);
    const std::string format4_array = test::cmap_format4(ab, true);
    // Segments in descending order: FreeType only marks the charmap.
    const std::string format4_unsorted = test::cmap_format4({{0x42, 2}, {0x41, 1}});
    std::string format4_start_past_end = format4;
    {
        // Segment 0 ends at 0x41: make its start 0x43.
        const std::size_t segments = *read_u16(format4, 6) / 2;
        format4_start_past_end.replace(16 + 2 * segments, 2, be16(0x43));
    }
    std::string format4_ffff_not_last = format4;
    {
        const std::size_t segments = *read_u16(format4, 6) / 2;
        format4_ffff_not_last.replace(16 + 6 * segments, 2, be16(0xFFFF));
    }
    const std::string format12 = test::cmap_format12({{0x41, 0x42, 1}});
    const std::string format12_start_past_end = test::cmap_format12({{0x43, 0x42, 1}});
    const std::string format12_overlapping = test::cmap_format12({{0x41, 0x42, 1}, {0x42, 0x43, 2}});
    const std::string format13 = test::cmap_format13({{0x41, 0x42, 1}});
    const std::string format6 = test::cmap_format6(0x41, {1, 2});
    const std::string format10 = test::cmap_format10(0x41, {1, 2});
    const std::string format2 = test::cmap_format2(ab);
    struct Case {
        const char* name;
        std::uint16_t platform;
        std::uint16_t encoding;
        std::string subtable;
    };
    const Case cases[] = {
        {"(3,1) format 0", 3, 1, format0},
        {"(3,1) format 0 whose length is under 262", 3, 1, with_length16(format0, 261)},
        {"(3,1) format 0 whose length runs past the table", 3, 1, with_length16(format0, 300)},
        {"(3,1) format 2", 3, 1, format2},
        {"(3,1) format 2 whose length is under its keys", 3, 1, with_length16(format2, 517)},
        {"(3,1) format 4", 3, 1, format4},
        {"(3,1) format 4 through a glyph array", 3, 1, format4_array},
        {"(3,1) format 4 of unsorted segments", 3, 1, format4_unsorted},
        {"(3,1) format 4 whose length is under 16", 3, 1, with_length16(format4, 2)},
        {"(3,1) format 4 whose length runs past the table", 3, 1, with_length16(format4, 0xFFF0)},
        {"(3,1) format 4 with a segment starting past its end", 3, 1, format4_start_past_end},
        {"(3,1) format 4 with 0xFFFF offsets before the last segment", 3, 1, format4_ffff_not_last},
        {"(3,1) format 6", 3, 1, format6},
        {"(3,1) format 6 whose count runs past its length", 3, 1, with_length16(format6, 12)},
        {"(3,10) format 10", 3, 10, format10},
        {"(3,10) format 10 cut short", 3, 10, format10.substr(0, 19)},
        {"(3,1) format 12", 3, 1, format12},
        {"(3,1) format 12 with a group starting past its end", 3, 1, format12_start_past_end},
        {"(3,1) format 12 with overlapping groups", 3, 1, format12_overlapping},
        {"(3,10) format 13", 3, 10, format13},
        {"(0,5) format 14", 0, 5, format14(0xFE00, {{0x41, 1}, {0x50, 0}})},
        {"(0,5) format 14 with ranges out of order", 0, 5, format14(0xFE00, {{0x50, 0}, {0x41, 1}})},
        {"(0,5) format 14 with a selector of 0", 0, 5, format14(0, {{0x41, 1}})},
        {"(0,3) format 4", 0, 3, format4},
        {"(2,1) format 4", 2, 1, format4},
        {"(3,0) format 4 (MS Symbol)", 3, 0, format4},
        {"(3,0) format 4 whose segment starts past its end", 3, 0, format4_start_past_end},
        {"(1,0) format 0 (Macintosh)", 1, 0, format0},
        {"(3,3) format 4 (PRC)", 3, 3, format4},
        {"(3,1) of format 3, which no class reads", 3, 1, be16(3) + be16(262) + std::string(258, '\0')},
    };
    FontAcceptance acceptance;
    for (const Case& c : cases) {
        for (const bool opentype : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (opentype ? " (OpenType with CFF outlines)" : " (TrueType)"));
            const std::string cmap = test::cmap_table({{c.platform, c.encoding, c.subtable}});
            std::string program;
            if (opentype) {
                std::vector<test::SfntTable> tables;
                const std::string base = test::opentype_cff_font();
                const SfntFont font = *SfntFont::parse(base);
                for (const SfntFont::Entry& entry : font.entries()) {
                    std::string tag = {char(entry.tag >> 24), char(entry.tag >> 16), char(entry.tag >> 8),
                                       char(entry.tag)};
                    tables.push_back({tag, tag == "cmap" ? cmap : base.substr(entry.offset, entry.length)});
                }
                program = test::sfnt(tables, 0x4F54544F);
            } else {
                test::TrueTypeSpec spec;
                spec.cmap = cmap;
                std::vector<test::SfntTable> tables = test::truetype_tables(spec);
                tables[static_cast<std::size_t>(place_of(tables, "post"))].data = kPostFormat1;
                program = test::sfnt(tables);
            }
            const Face face(acceptance, program);
            ASSERT_NE(face.get(), nullptr);
            const FreeTypeCharmaps ours = freetype_charmaps(program);
            EXPECT_EQ(ours.unicode_or_symbol, face.table_charmap(unicode_or_symbol));
            EXPECT_EQ(ours.windows_or_apple_unicode, face.table_charmap(windows_or_apple_unicode));
            if (!opentype) {
                // The charge of the charmap of glyph names follows FreeType's.
                EXPECT_EQ(sfnt_open_glyph_bytes(program) > 0, face.names_charmap());
            } else {
                EXPECT_EQ(font_embedding::freetype_finds_unicode_cmap(program),
                          face.table_charmap(windows_or_apple_unicode));
            }
        }
    }
}

// The 'cmap' table the charmaps are made of is the entry FreeType keeps: a
// first entry of length 0 leaves the face without one, and with the charmap
// of glyph names.
TEST(FreeTypeDecisions, TheCmapTableOfTheEntryKept) {
    std::vector<test::SfntTable> tables = test::truetype_tables();
    tables[static_cast<std::size_t>(place_of(tables, "post"))].data = kPostFormat1;
    struct Case {
        const char* name;
        std::vector<DirectoryEntry> first;
    };
    const Case cases[] = {
        {"one entry", {}},
        {"a first entry of length 0", {{"cmap", -1, 16, 0}}},
        {"a first entry past the data", {{"cmap", -1, 0x7FFFFFF0, 16}}},
    };
    FontAcceptance acceptance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DirectoryEntry> entries = c.first;
        for (const auto& entry : each_table_once(tables)) entries.push_back(entry);
        const std::string program = sfnt_with_directory(tables, entries);
        const Face face(acceptance, program);
        ASSERT_NE(face.get(), nullptr);
        EXPECT_EQ(freetype_charmaps(program).unicode_or_symbol, face.table_charmap(unicode_or_symbol));
        EXPECT_EQ(sfnt_open_glyph_bytes(program) > 0, face.names_charmap());
    }
}

// A 'name' table of `records` records of name 1, each naming the string
// "ab" in the storage after them; `declared` overrides the count.
std::string name_table(std::uint32_t records, std::optional<std::uint32_t> declared = std::nullopt) {
    const std::uint32_t count = declared.value_or(records);
    std::string table = be16(0) + be16(count) + be16(6 + 12 * records);
    for (std::uint32_t i = 0; i < records; ++i) table += be16(3) + be16(1) + be16(0x409) + be16(1) + be16(4) + be16(0);
    return table + be16('a') + be16('b');
}

// The name records FreeType keeps at the open, against the charge of their
// reading and of the look-ups that walk them.
TEST(FreeTypeDecisions, TheNameRecordsReadAtTheOpen) {
    struct Case {
        const char* name;
        std::optional<std::string> table;
        std::uint32_t records;  // FreeType keeps them all, or none
    };
    const Case cases[] = {
        {"no 'name' table", std::nullopt, 0},
        {"a 'name' table of no record", name_table(0), 0},
        {"a 'name' table of 3 records", name_table(3), 3},
        {"a 'name' table of 2,000 records", name_table(2000), 2000},
        {"records running past the table", name_table(3, 1000), 0},
    };
    FontAcceptance acceptance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::SfntTable> tables;
        for (auto& table : test::truetype_tables()) {
            if (table.tag != "name") tables.push_back(table);
            else if (c.table) tables.push_back({"name", *c.table});
        }
        const std::string program = test::sfnt(tables);
        const Face face(acceptance, program);
        ASSERT_NE(face.get(), nullptr);
        ASSERT_EQ(FT_Get_Sfnt_Name_Count(face.get()), c.records);
        const std::uint64_t charge = sfnt_name_table_bytes(program);
        const std::uint64_t per_record = kSfntNameBytesPerRecord + kSfntNameLookups * kSfntNameBytesPerLookupRecord;
        EXPECT_GE(charge + kSfntNameOpenAllowance, per_record * c.records);
        // A table of thousands of records is charged beyond the allowance.
        if (c.records >= 2000) {
            EXPECT_GT(charge, 0u);
        }
        if (c.records == 0 && c.table && c.table->size() < 6 + 12 * std::uint64_t{*read_u16(*c.table, 2)}) {
            EXPECT_EQ(charge, 0u);
        }
        if (c.records > 0) {
            EXPECT_EQ(std::string(face.get()->family_name), "ab");
        }
    }
}

// A 'CFF2' table of `glyphs` empty glyphs and one font DICT whose Private
// DICT is empty.
std::string cff2_table(std::uint32_t glyphs) {
    const auto int5 = [](std::uint32_t v) { return std::string(1, '\x1D') + be32(v); };
    const std::uint32_t top_length = 5 + 1 + 5 + 2;
    const std::uint32_t global_subrs_at = 5 + top_length;
    const std::uint32_t charstrings_at = global_subrs_at + 4;
    std::string charstrings = be32(glyphs) + "\x01";
    for (std::uint32_t i = 0; i <= glyphs; ++i) charstrings += "\x01";
    const std::uint32_t fd_array_at = charstrings_at + static_cast<std::uint32_t>(charstrings.size());
    const std::uint32_t private_at = fd_array_at + 4 + 1 + 2 + 11;
    const std::string font_dict = int5(0) + int5(private_at) + "\x12";
    const std::string fd_array = be32(1) + "\x01" + "\x01" + std::string(1, static_cast<char>(1 + font_dict.size())) + font_dict;
    const std::string top = int5(charstrings_at) + "\x11" + int5(fd_array_at) + "\x0C\x24";
    return std::string("\x02\x00\x05", 3) + be16(top_length) + top + be32(0) + charstrings + fd_array;
}

// Which of 'CFF ' and 'CFF2' FreeType reads, against where the charge reads
// the CFF program from: the two tables differ in their glyph counts.
TEST(FreeTypeDecisions, TheCffTableRead) {
    const std::string base = test::opentype_cff_font();
    const SfntFont font = *SfntFont::parse(base);
    std::vector<test::SfntTable> others;
    std::string cff;
    for (const SfntFont::Entry& entry : font.entries()) {
        const std::string tag = {char(entry.tag >> 24), char(entry.tag >> 16), char(entry.tag >> 8), char(entry.tag)};
        if (tag == "CFF ") cff = base.substr(entry.offset, entry.length);
        else others.push_back({tag, base.substr(entry.offset, entry.length)});
    }
    const std::string cff2 = cff2_table(3);
    struct Case {
        const char* name;
        std::vector<test::SfntTable> first;
        std::vector<DirectoryEntry> extra;  // before the tables' entries
        bool reads_cff2;
    };
    const Case cases[] = {
        {"'CFF ' alone", {{"CFF ", cff}}, {}, false},
        {"'CFF2' alone", {{"CFF2", cff2}}, {}, true},
        {"'CFF ' and 'CFF2'", {{"CFF ", cff}, {"CFF2", cff2}}, {}, true},
        {"'CFF ' and a 'CFF2' of length 0", {{"CFF ", cff}}, {{"CFF2", -1, 16, 0}}, false},
        {"'CFF ' and a 'CFF2' past the data", {{"CFF ", cff}}, {{"CFF2", -1, 0x7FFFFFF0, 16}}, false},
    };
    FontAcceptance acceptance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::SfntTable> tables = c.first;
        for (const auto& table : others) tables.push_back(table);
        std::vector<DirectoryEntry> entries = c.extra;
        for (const auto& entry : each_table_once(tables)) entries.push_back(entry);
        const std::string program = sfnt_with_directory(tables, entries, 0x4F54544F);
        const Face face(acceptance, program);
        ASSERT_NE(face.get(), nullptr);
        EXPECT_EQ(face.get()->num_glyphs, c.reads_cff2 ? 3 : 2);
        const std::optional<std::string_view> cff_read = font_embedding::freetype_cff_table_on(program);
        ASSERT_TRUE(cff_read);
        EXPECT_EQ(cff_read->empty(), c.reads_cff2);
        // The charge of the open covers the 'CFF2' font DICTs where FreeType
        // reads them.
        const std::uint64_t without = sfnt_open_check_bytes(program);
        const std::size_t at = c.reads_cff2 ? program.find(cff2) : std::string::npos;
        if (c.reads_cff2) {
            EXPECT_GE(without, cff2_font_dict_bytes(std::string_view(program).substr(at)));
        }
    }
}

}  // namespace
}  // namespace vornel::font_files

namespace vornel::font_files {
namespace {

// Subtables of every format FreeType reads, of random bytes under a header
// that is mostly right (the format, and the length and counts often
// matching the bytes): the charmaps made agree with FreeType's.
TEST(FreeTypeDecisions, RandomSubtablesAreJudgedAsFreeTypeJudgesThem) {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&](std::uint32_t below) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state % below);
    };
    const std::uint16_t formats[] = {0, 2, 4, 6, 8, 10, 12, 13, 14};
    FontAcceptance acceptance;
    int kept = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::uint16_t format = formats[next(9)];
        const std::uint32_t size = format == 8 ? 8208 + next(64) : next(600);
        std::string subtable(size, '\0');
        for (char& byte : subtable) byte = static_cast<char>(next(4) == 0 ? next(256) : next(3));
        const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes && at + static_cast<std::size_t>(i) < subtable.size(); ++i)
                subtable[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
        };
        put(0, format, 2);
        const bool long_header = format == 8 || format == 10 || format == 12 || format == 13;
        if (next(3) != 0) {
            if (format == 14) put(2, size, 4);
            else if (long_header) put(4, size, 4);
            else put(2, size, 2);
        }
        if (next(2) == 0) {
            // A count that fits the bytes.
            if (format == 4) put(6, 2 * ((size - 16) / 8), 2);
            if (format == 6) put(8, (size - 10) / 2, 2);
            if (format == 10) put(16, (size - 20) / 2, 4);
            if (format == 12 || format == 13) put(12, (size - 16) / 12, 4);
            if (format == 8) put(8204, (size - 8208) / 12, 4);
            if (format == 14) put(6, (size - 10) / 11, 4);
        }
        const std::uint16_t platform = format == 14 ? 0 : 3;
        const std::uint16_t encoding = format == 14 ? 5 : (long_header ? 10 : 1);
        test::TrueTypeSpec spec;
        spec.cmap = test::cmap_table({{platform, encoding, subtable}});
        std::vector<test::SfntTable> tables = test::truetype_tables(spec);
        tables[static_cast<std::size_t>(place_of(tables, "post"))].data = kPostFormat1;
        const std::string program = test::sfnt(tables);
        const Face face(acceptance, program);
        ASSERT_NE(face.get(), nullptr);
        const bool theirs = face.table_charmap(unicode_or_symbol);
        ASSERT_EQ(freetype_charmaps(program).unicode_or_symbol, theirs)
            << "round " << round << ", format " << format << ", size " << size;
        kept += theirs ? 1 : 0;
    }
    // Both answers came up often.
    EXPECT_GT(kept, 300);
    EXPECT_LT(kept, 2700);
}

}  // namespace
}  // namespace vornel::font_files

namespace vornel::font_files {
namespace {

// A TrueType font of `glyphs` empty glyphs whose 'post' table is `post` and
// whose 'cmap' table is `cmap` (none when empty).
std::vector<test::SfntTable> names_font_tables(std::uint16_t glyphs, const std::string& post, const std::string& cmap) {
    test::TrueTypeSpec spec;
    spec.glyph_count = glyphs;
    spec.advances = {500};
    spec.cmap = cmap;
    std::vector<test::SfntTable> tables;
    for (auto& table : test::truetype_tables(spec)) {
        if (table.tag == "cmap" && cmap.empty()) continue;
        if (table.tag == "post") table.data = post;
        tables.push_back(table);
    }
    return tables;
}

// A 'post' table of format 2 naming each glyph by the index `index(glyph)`
// (below 258 a standard Macintosh name, from 258 on the table's own
// `names`).
template <class Index>
std::string post_format2(std::uint16_t glyphs, Index index, const std::vector<std::string>& names = {}) {
    std::string table = be32(0x00020000) + std::string(28, '\0') + be16(glyphs);
    for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph) table += be16(index(glyph));
    for (const std::string& name : names) table += std::string(1, static_cast<char>(name.size())) + name;
    return table;
}

// What FreeType makes of a program, opened as it is under the memory limit
// `limit`: whether face 0 opens and is an sfnt, whether the limit refused
// an allocation, what FreeType held at most, and whether it made a charmap
// of glyph names.
struct Opened {
    bool sfnt = false;
    bool refused = false;
    std::uint64_t peak = 0;
    bool names_charmap = false;
};
Opened open_as_is(FontAcceptance& acceptance, const std::string& program,
                  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max()) {
    acceptance.freetype_library();
    acceptance.memory().limit(limit);
    Opened opened;
    {
        const Face face(acceptance, program);
        opened.sfnt = face.get() != nullptr && FT_IS_SFNT(face.get());
        opened.names_charmap = face.get() != nullptr && face.names_charmap();
    }
    opened.refused = acceptance.memory().refused();
    opened.peak = acceptance.memory().peak();
    return opened;
}

// The copy FreeType opens where its open would make a charmap of glyph
// names, against the program itself: FreeType gives both the same answer,
// the copy makes no such charmap, FreeType holds at most the names' memory
// more for the original, and the charges follow the route taken.
TEST(FreeTypeDecisions, TheCopyWithoutGlyphNamesOpensAsTheOriginal) {
    const std::uint16_t glyphs = 3000;
    const std::string windows_unicode = test::cmap_table({{3, 1, test::cmap_format4({{0x41, 1}, {0x42, 2}})}});
    const std::string mac_roman = test::cmap_table({{1, 0, test::cmap_format0({{0x41, 1}})}});
    std::vector<std::string> uni_names;
    for (std::uint32_t i = 0; i < glyphs; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "uni%04X", 0x4E00 + i);
        uni_names.emplace_back(name);
    }
    const std::string all_null = post_format2(glyphs, [](std::uint32_t) { return 1; });
    const std::string all_uni = post_format2(glyphs, [](std::uint32_t g) { return 258 + g; }, uni_names);
    const std::string all_notdef = post_format2(glyphs, [](std::uint32_t) { return 0; });
    // Names the table does not hold: FreeType gives them empty strings.
    const std::string missing_names = post_format2(glyphs, [](std::uint32_t g) { return 258 + g; });
    const std::string format1 = kPostFormat1;
    const std::string format25 = be32(0x00025000) + std::string(28, '\0') + be16(4) + std::string(4, '\0');
    const std::string format3 = be32(0x00030000) + std::string(28, '\0');
    const std::string format4 = be32(0x00040000) + std::string(28, '\0');
    // 16 bytes: FreeType reads the 32-byte header on into the next table.
    const std::string short_format1 = be32(0x00010000) + std::string(12, '\0');
    struct Case {
        const char* name;
        std::string post;
        std::string cmap;
        std::uint32_t version;
        bool copied;  // FreeType opens a copy without the names
    };
    const Case cases[] = {
        {"'post' 2.0 naming every glyph \".null\", no 'cmap'", all_null, "", 0x00010000, true},
        {"'post' 2.0 of uniXXXX names, no 'cmap'", all_uni, "", 0x00010000, true},
        {"'post' 2.0 naming every glyph by index 0, no 'cmap'", all_notdef, "", 0x00010000, true},
        {"'post' 2.0 of names past the table, no 'cmap'", missing_names, "", 0x00010000, true},
        {"'post' 2.0 of uniXXXX names beside a Macintosh 'cmap'", all_uni, mac_roman, 0x00010000, true},
        {"'post' 1.0, no 'cmap'", format1, "", 0x00010000, true},
        {"'post' 2.5, no 'cmap'", format25, "", 0x00010000, true},
        {"'post' 1.0 of 16 bytes, no 'cmap'", short_format1, "", 0x00010000, true},
        {"'post' 2.0 under version 0x00020000", all_uni, "", 0x00020000, true},
        {"'post' 2.0 under version 'true'", all_uni, "", 0x74727565, true},
        {"'post' 2.0 beside a (3,1) 'cmap'", all_uni, windows_unicode, 0x00010000, false},
        {"'post' 3.0, no 'cmap'", format3, "", 0x00010000, false},
        {"'post' of format 4, no 'cmap'", format4, "", 0x00010000, false},
    };
    FontAcceptance acceptance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::SfntTable> tables = names_font_tables(glyphs, c.post, c.cmap);
        // A table after a short 'post', whose header FreeType reads on into it.
        if (c.post.size() < 32) tables.push_back({"zpad", std::string(32, '\x01')});
        const std::string program = test::sfnt(tables, c.version);
        const std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();
        FreeTypeOpenPlan plan;
        const std::optional<std::string> copy =
            program_freetype_opens(program, FreeTypeCopy::WithoutGlyphNames, no_limit, &plan);
        ASSERT_EQ(plan.without_glyph_names, c.copied);
        ASSERT_EQ(copy.has_value(), c.copied);
        const Opened original = open_as_is(acceptance, program);
        ASSERT_TRUE(original.sfnt);
        // The charge of the names follows FreeType's work on the original.
        if (sfnt_open_glyph_bytes(program) > 0) {
            EXPECT_GT(plan.glyph_names_memory, 0u);
        }
        if (original.names_charmap) {
            EXPECT_GT(sfnt_open_glyph_bytes(program), 0u);
        }
        if (!c.copied) {
            EXPECT_EQ(acceptance.accepts_sfnt(program), original.sfnt);
            continue;
        }
        EXPECT_EQ(copy->size(), program.size());
        const Opened opened = open_as_is(acceptance, *copy);
        EXPECT_EQ(opened.sfnt, original.sfnt);
        EXPECT_FALSE(opened.names_charmap);
        // The copy makes no names charmap, so no names work is charged.
        EXPECT_EQ(sfnt_open_glyph_bytes(*copy), 0u);
        // The names' memory bounds what FreeType holds more for the original.
        EXPECT_LE(original.peak, opened.peak + plan.glyph_names_memory);
        EXPECT_GT(original.peak, opened.peak);
        // Under any limit, FontAcceptance's open gives the original's answer
        // and refusal: where the names do not fit, where the copy leaves
        // them too little room, and where the original is refused.
        const std::uint64_t limits[] = {no_limit,
                                        original.peak,
                                        original.peak - 1,
                                        opened.peak + plan.glyph_names_memory,
                                        opened.peak + plan.glyph_names_memory - 1,
                                        plan.glyph_names_memory,
                                        plan.glyph_names_memory - 1,
                                        opened.peak,
                                        opened.peak - 1};
        for (const std::uint64_t limit : limits) {
            SCOPED_TRACE(limit);
            const Opened as_is = open_as_is(acceptance, program, limit);
            acceptance.memory().limit(limit);
            const bool accepted = acceptance.accepts_sfnt(program);
            EXPECT_EQ(accepted, as_is.sfnt);
            EXPECT_EQ(acceptance.memory().refused(), as_is.refused);
            // The program opened with its names after the copy was refused
            // under the limit lowered by them: their work is charged after
            // the open, so that the route costs what the original's does.
            const bool fell_back = plan.glyph_names_memory <= limit && limit - plan.glyph_names_memory < opened.peak;
            EXPECT_EQ(acceptance.opened_glyph_names(), fell_back);
            font_embedding::FontStreamMemo memo(1 << 20);
            WorkBudget charstrings;
            WorkBudget parts;
            WorkBudget kept;
            memo.spend_from(charstrings, parts, kept);
            memo.acceptance().memory().limit(limit);
            EXPECT_EQ(memo.acceptance().accepts_sfnt(program), as_is.sfnt);
            EXPECT_TRUE(memo.spend_glyph_names_opened(program));
            const std::uint64_t names = sfnt_open_glyph_bytes(program);
            EXPECT_EQ(parts.spent, fell_back ? names - std::min(freetype_copy_bytes(program.size()), names) : 0u);
            // The copy is taken where the names fit the room; the charge
            // drops the names' work only then.
            EXPECT_EQ(plan_freetype_open(program, FreeTypeCopy::WithoutGlyphNames, limit).without_glyph_names,
                      plan.glyph_names_memory <= limit);
        }
    }
}

// A program whose table right before 'post' is read past its length over
// the bytes the copy would change: FreeType opens the original.
TEST(FreeTypeDecisions, TheCopyWithoutGlyphNamesKeepsWhatOtherTablesRead) {
    std::vector<test::SfntTable> tables = names_font_tables(100, kPostFormat1, "");
    struct Case {
        const char* name;
        const char* tag;  // an extra table placed right before 'post'
        std::string data;
        bool copied;
    };
    const Case cases[] = {
        {"a 4-byte 'OS/2' before 'post'", "OS/2", be16(0) + be16(500), false},
        {"a 'gasp' declaring more ranges than it holds", "gasp", be16(0) + be16(40), false},
        {"a whole 'gasp' of one range", "gasp", be16(0) + be16(1) + be16(0xFFFF) + be16(2), true},
        // Format 1 with no name record and one language tag record, which
        // FreeType reads after the table, from the 'post' table.
        {"a 'name' of format 1 ending before its language tags", "namf", be16(1) + be16(0) + be16(8) + be16(1),
         false},
    };
    FontAcceptance acceptance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::SfntTable> with = tables;
        if (std::string(c.tag) == "namf") {
            // In place of the 'name' table, right before 'post'.
            with.erase(with.begin() + place_of(with, "name"));
            with.insert(with.end() - 1, {"name", c.data});
        } else {
            with.insert(with.end() - 1, {c.tag, c.data});
        }
        const std::string program = test::sfnt(with);
        const FreeTypeOpenPlan plan =
            plan_freetype_open(program, FreeTypeCopy::WithoutGlyphNames, std::numeric_limits<std::uint64_t>::max());
        EXPECT_EQ(plan.without_glyph_names, c.copied);
        EXPECT_EQ(acceptance.accepts_sfnt(program), open_as_is(acceptance, program).sfnt);
    }
}

std::string repeated_cmap_records(std::uint32_t records) {
    const std::string subtable = test::cmap_format4({{0x41, 1}});
    std::string table = be16(0) + be16(records);
    for (std::uint32_t i = 0; i < records; ++i) table += be16(3) + be16(1) + be32(4 + 8 * records);
    return table + subtable;
}

// The sfnt versions FreeType opens beside 0x00010000, and a directory whose
// numTables runs past the data: FreeType opens them, and the charges read
// them as it does.
TEST(FreeTypeDecisions, TheVersionsAndDirectoriesFreeTypeOpensAreRead) {
    test::TrueTypeSpec spec;
    spec.cmap = repeated_cmap_records(2000);
    const std::vector<test::SfntTable> tables = test::truetype_tables(spec);
    const std::string base = test::sfnt(tables);
    std::string cut = base;
    // numTables runs 40 records past the data.
    cut.replace(4, 2, be16(static_cast<std::uint32_t>((base.size() - 12) / 16 + 40)));
    struct Case {
        const char* name;
        std::string program;
        bool read_by_parse;  // our own readers read it too
    };
    const Case cases[] = {
        {"version 0x00010000", base, true},
        {"version 0x00020000", test::sfnt(tables, 0x00020000), false},
        {"version 0xA5'kbd'", test::sfnt(tables, 0xA56B6264), false},
        {"version 0xA5'lst'", test::sfnt(tables, 0xA56C7374), false},
        {"version 'true'", test::sfnt(tables, 0x74727565), true},
        {"numTables past the data", cut, false},
    };
    FontAcceptance acceptance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Face face(acceptance, c.program);
        ASSERT_NE(face.get(), nullptr);
        ASSERT_TRUE(FT_IS_SFNT(face.get()));
        EXPECT_TRUE(acceptance.accepts_sfnt(c.program));
        // Our own readers are unchanged; the charges read FreeType's view.
        EXPECT_EQ(SfntFont::parse(c.program).has_value(), c.read_by_parse);
        const std::optional<SfntFont> font = SfntFont::parse_as_freetype(c.program);
        ASSERT_TRUE(font);
        for (const char* tag : {"cmap", "post", "maxp", "head", "name"}) {
            const std::optional<std::string_view> ours = font->freetype_table(tag);
            const std::optional<std::string> theirs = face.table(tag);
            ASSERT_EQ(ours.has_value(), theirs.has_value()) << tag;
            if (ours) {
                EXPECT_EQ(std::string(*ours), *theirs) << tag;
            }
        }
        EXPECT_GT(sfnt_directory_bytes(c.program), 0u);
        EXPECT_EQ(freetype_charmaps(c.program).unicode_or_symbol, face.table_charmap(unicode_or_symbol));
        // Every record of the 'cmap' table is read; where the directory
        // runs past the data, FreeType opens the program as it is and
        // checks the subtable behind each of them.
        const std::uint64_t checks = sfnt_open_check_bytes(c.program);
        EXPECT_GE(checks, sfnt_open_record_bytes(2000));
        if (font->directory_cut()) {
            EXPECT_FALSE(program_with_distinct_cmap_records(c.program));
            EXPECT_GE(checks, 2000 * kSfntOpenBytesPerCharmap);
        } else {
            EXPECT_TRUE(program_with_distinct_cmap_records(c.program));
        }
        // The same tables under another version are charged alike.
        if (!font->directory_cut()) {
            EXPECT_EQ(checks, sfnt_open_check_bytes(base));
            EXPECT_EQ(sfnt_open_glyph_bytes(c.program), sfnt_open_glyph_bytes(base));
        }
    }
}

// An 'OTTO' font without a 'head' table: FreeType reads it as a pure CFF,
// with no charmap of its 'cmap' table and no 'name' table read; the charges
// read it so.
TEST(FreeTypeDecisions, AnOpenTypeFontWithoutHeadOpensAsAPureCff) {
    const std::string base = test::opentype_cff_font();
    const SfntFont font = *SfntFont::parse(base);
    std::vector<test::SfntTable> tables;
    for (const SfntFont::Entry& entry : font.entries()) {
        const std::string tag = {char(entry.tag >> 24), char(entry.tag >> 16), char(entry.tag >> 8), char(entry.tag)};
        if (tag == "head") continue;
        std::string data = base.substr(entry.offset, entry.length);
        if (tag == "name") data = name_table(3000);
        tables.push_back({tag, data});
    }
    const std::string program = test::sfnt(tables, 0x4F54544F);
    FontAcceptance acceptance;
    const Face face(acceptance, program);
    ASSERT_NE(face.get(), nullptr);
    EXPECT_TRUE(FT_IS_SFNT(face.get()));
    EXPECT_TRUE(acceptance.accepts_sfnt(program));
    // No 'name' record, no charmap of the (3,1) 'cmap' table.
    EXPECT_EQ(FT_Get_Sfnt_Name_Count(face.get()), 0u);
    EXPECT_FALSE(face.table_charmap(windows_or_apple_unicode));
    EXPECT_TRUE(freetype_opens_as_pure_cff(program));
    EXPECT_EQ(sfnt_name_table_bytes(program), 0u);
    EXPECT_FALSE(freetype_charmaps(program).windows_or_apple_unicode);
    EXPECT_EQ(sfnt_open_check_bytes(program), sfnt_directory_bytes(program));
    EXPECT_EQ(sfnt_open_glyph_bytes(program), 0u);
    // The CFF program is read from the 'CFF ' table's offset, its charmap
    // made of glyph names as a bare CFF's.
    const std::optional<std::string_view> cff = font_embedding::freetype_cff_table_on(program);
    ASSERT_TRUE(cff);
    EXPECT_FALSE(cff->empty());
    // With 'head', the same tables are loaded as an sfnt's.
    EXPECT_FALSE(freetype_opens_as_pure_cff(base));

    // A 'CFF2' table in place of 'CFF ': read as a pure CFF2, charged its
    // directory and the 'CFF2' table's DICTs.
    std::vector<test::SfntTable> with_cff2;
    for (const auto& table : tables)
        with_cff2.push_back(table.tag == "CFF " ? test::SfntTable{"CFF2", cff2_table(3)} : table);
    const std::string cff2 = test::sfnt(with_cff2, 0x4F54544F);
    const Face cff2_face(acceptance, cff2);
    ASSERT_NE(cff2_face.get(), nullptr);
    EXPECT_TRUE(FT_IS_SFNT(cff2_face.get()));
    EXPECT_TRUE(acceptance.accepts_sfnt(cff2));
    EXPECT_TRUE(freetype_opens_as_pure_cff(cff2));
    EXPECT_EQ(font_embedding::freetype_cff_table_on(cff2)->size(), 0u);
    const std::size_t cff2_at = cff2.find(cff2_table(3));
    EXPECT_EQ(sfnt_open_check_bytes(cff2), sfnt_directory_bytes(cff2) + cff2_variation_store_bytes(cff2, cff2_at) +
                                               cff2_font_dict_bytes(std::string_view(cff2).substr(cff2_at)));
}

// What the font part total is spent for an open, by the route FreeType
// takes: the copy without glyph names where the names fit the memory left,
// the program as it is otherwise; an 'OTTO' without 'head' as a bare CFF.
TEST(FreeTypeDecisions, TheOpenIsChargedByTheRouteTaken) {
    const std::uint16_t glyphs = 3000;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < glyphs; ++i) names.push_back("g" + std::to_string(i));
    const std::string program = test::sfnt(
        names_font_tables(glyphs, post_format2(glyphs, [](std::uint32_t g) { return 258 + g; }, names), ""));
    const std::uint64_t memory =
        plan_freetype_open(program, FreeTypeCopy::WithoutGlyphNames, std::numeric_limits<std::uint64_t>::max())
            .glyph_names_memory;
    ASSERT_GT(memory, 8u * glyphs);
    const std::uint64_t checks = sfnt_open_check_bytes(program);
    const std::uint64_t names_work = sfnt_open_glyph_bytes(program);
    ASSERT_GT(names_work, kSfntNameCharmapBytesPerGlyph * glyphs);
    const auto spent = [](const std::string& opened, std::uint64_t kept_limit, FreeTypeCopy copy) {
        font_embedding::FontStreamMemo memo(1 << 20);
        WorkBudget charstrings;
        WorkBudget parts;
        WorkBudget kept{.limit = kept_limit, .spent = 0};
        memo.spend_from(charstrings, parts, kept);
        EXPECT_TRUE(memo.spend_freetype_open(opened, copy));
        return parts.spent;
    };
    // The copy: a pass over the program instead of the names, never more
    // than the names' work.
    ASSERT_LT(freetype_copy_bytes(program.size()), names_work);
    EXPECT_EQ(spent(program, memory, FreeTypeCopy::WithoutGlyphNames), checks + freetype_copy_bytes(program.size()));
    // A program larger than its names' work: charged that work.
    std::vector<test::SfntTable> big_tables =
        names_font_tables(glyphs, post_format2(glyphs, [](std::uint32_t) { return 1; }), "");
    big_tables.push_back({"zpad", std::string(1 << 20, '\0')});
    const std::string big = test::sfnt(big_tables);
    ASSERT_TRUE(plan_freetype_open(big, FreeTypeCopy::WithoutGlyphNames, memory).without_glyph_names);
    ASSERT_LT(sfnt_open_glyph_bytes(big), freetype_copy_bytes(big.size()));
    EXPECT_EQ(spent(big, memory, FreeTypeCopy::WithoutGlyphNames),
              sfnt_open_check_bytes(big) + sfnt_open_glyph_bytes(big));
    // The names do not fit: the original, and its names.
    EXPECT_EQ(spent(program, memory - 1, FreeTypeCopy::WithoutGlyphNames), checks + names_work);
    // A program FreeType opens as it is, and one CffFace opens.
    EXPECT_EQ(spent(program, memory, FreeTypeCopy::None), sfnt_open_check_bytes(program, kSfntOpenCheckCeiling,
                                                                                  FreeTypeCopy::None) +
                                                              names_work);
    EXPECT_EQ(spent(program, memory, FreeTypeCopy::DistinctCmapRecords), checks + names_work);

    // An 'OTTO' without 'head': its directory, and its CFF program read from
    // the 'CFF ' table's offset as a bare CFF's.
    const std::string base = test::opentype_cff_font();
    const SfntFont font = *SfntFont::parse(base);
    std::vector<test::SfntTable> tables;
    for (const SfntFont::Entry& entry : font.entries()) {
        const std::string tag = {char(entry.tag >> 24), char(entry.tag >> 16), char(entry.tag >> 8), char(entry.tag)};
        if (tag != "head") tables.push_back({tag, base.substr(entry.offset, entry.length)});
    }
    const std::string pure = test::sfnt(tables, 0x4F54544F);
    const std::string_view cff = *font_embedding::freetype_cff_table_on(pure);
    EXPECT_EQ(spent(pure, memory, FreeTypeCopy::WithoutGlyphNames),
              sfnt_directory_bytes(pure) +
                  font_embedding::cff_open_work_estimate(cff, font_embedding::CffUnicodeCharmap::WhenNameKeyed));
}

// An 'sbix' table of `declared` strikes whose table holds `held` strike
// offsets, each naming a strike header (ppem 16, resolution 72).
std::string sbix_table(std::uint32_t declared, std::uint32_t held) {
    std::string table = be16(1) + be16(1) + be32(declared);
    const std::uint32_t headers_at = 8 + 4 * held;
    for (std::uint32_t i = 0; i < held; ++i) table += be32(headers_at + 4 * i);
    for (std::uint32_t i = 0; i < held; ++i) table += be16(16) + be16(72);
    return table;
}

// An 'EBLC' table of `declared` strikes of which it holds `held`, each of
// 16 pixels per em.
std::string eblc_table(std::uint32_t declared, std::uint32_t held) {
    std::string table = be32(0x00020000) + be32(declared);
    for (std::uint32_t i = 0; i < held; ++i) {
        std::string strike(48, '\0');
        strike[16] = 12;
        strike[17] = static_cast<char>(-4);
        strike[44] = 16;
        strike[45] = 16;
        table += strike;
    }
    return table;
}

// The strikes FreeType's open reads, against the strikes it gives the face.
TEST(FreeTypeDecisions, TheStrikesOfEmbeddedBitmapsAreCharged) {
    struct Case {
        const char* name;
        std::vector<test::SfntTable> extra;
        std::uint32_t strikes;  // counted by FreeType
        std::uint32_t sizes;    // of which the face gets
    };
    const test::SfntTable ebdt = {"EBDT", be32(0x00020000)};
    const Case cases[] = {
        {"3 strikes", {{"sbix", sbix_table(3, 3)}}, 3, 3},
        {"3,000 strikes", {{"sbix", sbix_table(3000, 3000)}}, 3000, 3000},
        // The table holds 1,000 words past its header: the strike offsets,
        // then the strike headers, read as offsets past the table.
        {"more strikes declared than held", {{"sbix", sbix_table(60000, 500)}}, 1000, 500},
        {"flags of 0", {{"sbix", be16(1) + be16(0) + be32(3) + sbix_table(3, 3).substr(8)}}, 0, 0},
        {"version 0", {{"sbix", be16(0) + be16(1) + be32(3) + sbix_table(3, 3).substr(8)}}, 0, 0},
        {"'EBLC' of 2,000 strikes", {{"EBLC", eblc_table(2000, 2000)}, ebdt}, 2000, 2000},
        {"'EBLC' declaring more strikes than held", {{"EBLC", eblc_table(60000, 100)}, ebdt}, 100, 100},
        {"'EBLC' without a bitmap data table", {{"EBLC", eblc_table(100, 100)}}, 0, 0},
        {"'EBLC' beside 'sbix': the 'EBLC'",
         {{"EBLC", eblc_table(10, 10)}, ebdt, {"sbix", sbix_table(3000, 3000)}},
         10,
         10},
    };
    FontAcceptance acceptance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::SfntTable> tables = test::truetype_tables();
        for (const auto& table : c.extra) tables.push_back(table);
        const std::string program = test::sfnt(tables);
        const Face face(acceptance, program);
        ASSERT_NE(face.get(), nullptr);
        const std::uint64_t charge = sfnt_open_strike_bytes(program);
        EXPECT_EQ(charge, kSfntOpenBytesPerStrike * c.strikes);
        // FreeType asks every strike counted; those whose header it reads
        // become sizes of the face.
        EXPECT_EQ(static_cast<std::uint32_t>(face.get()->num_fixed_sizes), c.sizes);
        EXPECT_GE(sfnt_open_check_bytes(program), charge);
    }
}

}  // namespace
}  // namespace vornel::font_files
