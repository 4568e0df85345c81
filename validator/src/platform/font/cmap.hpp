// Reader of the TrueType 'cmap' table: its encoding records, and the lookup
// of a character code in one subtable. Formats 0, 2, 4, 6, 10, 12 and 13 map
// codes; a subtable of another format is read but maps nothing. A record,
// subtable header or array that does not lie within the table makes that
// subtable unreadable. Pure over the bytes of the table.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace vornel::font_files {

// An encoding record: a platform and encoding, and where their subtable
// starts within the table.
struct CmapRecord {
    std::uint16_t platform_id = 0;
    std::uint16_t encoding_id = 0;
    std::uint32_t offset = 0;
};

// One subtable, checked when it was read: every array that a lookup can touch
// lies within the table.
class CmapSubtable {
public:
    // The same subtable reached through another record that points at it
    // (the check depends on the subtable's offset alone).
    CmapSubtable through(const CmapRecord& record) const;

    std::uint16_t platform_id() const { return platform_id_; }
    std::uint16_t encoding_id() const { return encoding_id_; }
    std::uint16_t format() const { return format_; }
    // Where the subtable starts within the table.
    std::size_t offset() const { return offset_; }

    // The glyph that `code` maps to; none when the code is not mapped or maps
    // to glyph 0 (the missing glyph).
    std::optional<std::uint16_t> glyph(std::uint32_t code) const;
    // The glyph identifier the subtable gives `code`, 0 (the missing glyph)
    // included when the subtable maps the code to it; none when the code is
    // outside every range of the subtable.
    std::optional<std::uint16_t> lookup(std::uint32_t code) const;

private:
    friend class CmapTable;
    std::uint16_t platform_id_ = 0;
    std::uint16_t encoding_id_ = 0;
    std::uint16_t format_ = 0;
    std::string_view table_;   // the whole cmap table
    std::size_t offset_ = 0;   // of the subtable within it
    std::uint32_t count_ = 0;  // segments, groups or entries, by format
};

// The bytes that checking the subtable at `offset` of `table` goes over,
// estimated from its header alone (counts capped by what the table holds
// from there on), as FreeType's check at its default level reads it; our
// own check (CmapTable::subtable) reads no more. Format 4: its segments;
// formats 8, 12 and 13: their groups (format 8 after its 8 KB bitmap);
// format 14: its header, and where the length it declares holds its
// selector records, the records up to the first the check refuses and, for
// each, the default and non-default tables it points at (counted per
// selector, since several may point at one table; a table whose count runs
// past the table is refused at its count); formats 0, 2, 6 and 10: about
// their header; other formats are not checked. 0 when no format field lies
// at `offset`. The walk of format 14's records stops once the estimate
// passes `ceiling`, with a value above it: the estimate reads no more
// records than the bytes it adds.
std::uint64_t cmap_subtable_check_bytes(std::string_view table, std::uint64_t offset,
                                        std::uint64_t ceiling = std::numeric_limits<std::uint64_t>::max());

// Whether FreeType's open makes a charmap of the subtable at `offset` of
// `table`: the subtable is of a format FreeType reads (0, 2, 4, 6, 8, 10,
// 12, 13 or 14) and passes FreeType's check of it at the level the open
// uses, which reads from `offset` to the end of the table (lengths that
// overrun it refuse the subtable, except format 4's, which is cut to it;
// segments and groups that start before the previous end refuse formats 8,
// 12 and 13 but not format 4). The check reads no more than
// cmap_subtable_check_bytes counts for the subtable.
bool freetype_keeps_cmap_subtable(std::string_view table, std::uint64_t offset);

class CmapTable {
public:
    // Reads the header (version and numTables); none when the table is
    // shorter than the header.
    static std::optional<CmapTable> parse(std::string_view table);

    // numTables as declared, even when fewer records fit in the table.
    std::uint16_t declared_count() const { return declared_count_; }
    // How many records the table has room for after its header.
    std::size_t records_that_fit() const { return (table_.size() - 4) / 8; }

    // Subtable `index` in record order; none when its record, its header or
    // one of its arrays does not lie within the table.
    std::optional<CmapSubtable> subtable(std::uint16_t index) const;
    // Record `index`; none past the declared count or the table. Inline:
    // readers call it once per record.
    std::optional<CmapRecord> record(std::uint16_t index) const {
        const std::size_t at = 4 + 8 * std::size_t{index};
        if (index >= declared_count_ || at > table_.size() || table_.size() - at < 8) return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(table_.data() + at);
        return CmapRecord{static_cast<std::uint16_t>((p[0] << 8) | p[1]), static_cast<std::uint16_t>((p[2] << 8) | p[3]),
                          (std::uint32_t{p[4]} << 24) | (std::uint32_t{p[5]} << 16) | (std::uint32_t{p[6]} << 8) |
                              std::uint32_t{p[7]}};
    }
    // The subtable a record points at; none when its header or one of its
    // arrays does not lie within the table. The check reads the whole
    // subtable: readers of many records check each offset once and reach
    // the other records of an offset through CmapSubtable::through.
    std::optional<CmapSubtable> subtable(const CmapRecord& record) const;

private:
    std::string_view table_;
    std::uint16_t declared_count_ = 0;
};

}  // namespace vornel::font_files
