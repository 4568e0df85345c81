/*
 * Reads an sfnt cmap table and its subtables, and repeats FreeType's validation of a subtable.
 * CmapTable::parse keeps the table with its declared subtable count. subtable() builds a
 * CmapSubtable from a record after checking, for formats 0, 2, 4, 6, 10, 12 and 13, that every
 * field a lookup can reach lies in the table; other formats map nothing. lookup() and glyph() then
 * read with the unchecked u16 and u32 helpers. Separately, freetype_keeps_cmap_subtable judges a
 * subtable as FreeType's validation would, and cmap_subtable_check_bytes gives a byte count for
 * that validation, bounded by a ceiling.
 */
#include "platform/font/cmap.hpp"

#include <algorithm>

#include "platform/checked_arithmetic.hpp"
#include "platform/font/sfnt.hpp"

namespace vornel::font_files {

namespace {

// Comparing the length against the remainder, rather than adding offset and length, keeps the sum
// from wrapping.
bool within(std::string_view table, std::size_t offset, std::uint64_t length) {
    return offset <= table.size() && table.size() - offset >= length;
}

// These expect the field to lie in the table; each use below follows a bounds check or a size test
// that places it there.
std::uint16_t u16(std::string_view table, std::size_t offset) { return *read_u16(table, offset); }
std::uint32_t u32(std::string_view table, std::size_t offset) { return *read_u32(table, offset); }

// A glyph identifier as the subtable gives it, 0 (the missing glyph)
// included; none when it does not fit 16 bits.
std::optional<std::uint16_t> identifier(std::uint32_t glyph) {
    if (glyph > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(glyph);
}

// Format 2: 256 subHeaderKeys after a 6-byte header, then the subHeaders of
// 8 bytes each (firstCode, entryCount, idDelta, idRangeOffset). The
// idRangeOffset counts from its own field.
constexpr std::size_t kFormat2Keys = 6;
// 518: the 6-byte header plus 256 two-byte keys; subHeader k starts 8·k bytes past it.
constexpr std::size_t kFormat2SubHeaders = kFormat2Keys + 512;

bool format2_readable(std::string_view table, std::size_t at) {
    if (!within(table, at, kFormat2SubHeaders)) return false;
    std::uint32_t highest = 0;
    // Each key holds its subHeader's byte offset from the first subHeader, so dividing by 8 gives
    // an index; the largest index says how many subHeaders the table must hold.
    for (std::size_t i = 0; i < 256; ++i) highest = std::max<std::uint32_t>(highest, u16(table, at + kFormat2Keys + 2 * i) / 8);
    const std::size_t headers = at + kFormat2SubHeaders;
    if (!within(table, headers, (std::uint64_t{highest} + 1) * 8)) return false;
    for (std::size_t k = 0; k <= highest; ++k) {
        const std::size_t header = headers + 8 * k;
        const std::uint16_t entry_count = u16(table, header + 2);
        if (entry_count == 0) continue;
        // idRangeOffset is added to the position of its own field, header + 6: a subHeader at 518
        // with idRangeOffset 10 has its glyph array at 534.
        const std::uint64_t array = std::uint64_t{header} + 6 + u16(table, header + 6);
        if (array > table.size() || !within(table, array, std::uint64_t{entry_count} * 2)) return false;
    }
    return true;
}

// The glyph of a one- or two-byte code; format2_readable must have accepted the subtable, which
// makes every subHeader a key can name readable.
std::optional<std::uint16_t> format2_glyph(std::string_view table, std::size_t at, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    std::uint32_t key;
    std::uint32_t low;
    if (code < 256) {
        // A single-byte code: its byte must not lead a two-byte code.
        if (u16(table, at + kFormat2Keys + 2 * code) != 0) return std::nullopt;
        key = 0;
        low = code;
    } else {
        // A two-byte code takes the subHeader its high byte's key names; key 0 marks that high
        // byte as a single-byte code, so the code maps nothing.
        key = u16(table, at + kFormat2Keys + 2 * (code >> 8)) / 8;
        if (key == 0) return std::nullopt;
        low = code & 0xFF;
    }
    const std::size_t header = at + kFormat2SubHeaders + 8 * key;
    const std::uint16_t first = u16(table, header);
    const std::uint16_t entry_count = u16(table, header + 2);
    // low - first is only computed once low is at least first, so it cannot wrap.
    if (low < first || low - first >= entry_count) return std::nullopt;
    const auto delta = static_cast<std::int16_t>(u16(table, header + 4));
    const std::size_t array = header + 6 + u16(table, header + 6);
    const std::uint16_t glyph = u16(table, array + 2 * (low - first));
    // A glyph of 0 stays the missing glyph; any other has idDelta added modulo 65,536, so 0xFFFE
    // with a delta of 3 gives 1.
    if (glyph == 0) return std::uint16_t{0};
    return identifier(static_cast<std::uint16_t>(glyph + delta));
}

// Format 4: segCountX2 at 6, then endCode[], a pad, startCode[], idDelta[]
// and idRangeOffset[] from offset 14.
bool format4_readable(std::string_view table, std::size_t at, std::uint32_t segments) {
    // The fixed part is 14 bytes of header, then four arrays of segCount words with one pad word
    // after the first, 8·segments + 2 bytes in all.
    if (!within(table, at, 14 + std::uint64_t{segments} * 8 + 2)) return false;
    const std::size_t ends = at + 14;
    const std::size_t starts = ends + 2 * segments + 2;
    const std::size_t range_offsets = starts + 4 * segments;
    for (std::size_t i = 0; i < segments; ++i) {
        const std::uint16_t end = u16(table, ends + 2 * i);
        const std::uint16_t start = u16(table, starts + 2 * i);
        const std::uint16_t range_offset = u16(table, range_offsets + 2 * i);
        // These segments need no glyph array: idRangeOffset 0 maps by idDelta alone, and a start
        // above the end admits no code, since a lookup needs start ≤ code ≤ end.
        if (range_offset == 0 || start > end) continue;
        // The array begins at segment i's idRangeOffset field plus its value and must hold one
        // entry for each code from start to end.
        const std::uint64_t array = std::uint64_t{range_offsets} + 2 * i + range_offset;
        if (array > table.size() || !within(table, array, (std::uint64_t{end} - start + 1) * 2)) return false;
    }
    return true;
}

std::optional<std::uint16_t> format4_glyph(std::string_view table, std::size_t at, std::uint32_t segments,
                                           std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    const std::size_t ends = at + 14;
    // The first segment whose endCode is at least the code, by binary search
    // over the (sorted) endCode array.
    std::uint32_t low = 0;
    std::uint32_t high = segments;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (u16(table, ends + 2 * middle) < code) low = middle + 1;
        else high = middle;
    }
    // No segment ends at or above the code, so it maps nothing.
    if (low == segments) return std::nullopt;
    const std::size_t starts = ends + 2 * segments + 2;
    const std::uint16_t start = u16(table, starts + 2 * low);
    // The code falls in the gap before the found segment's start.
    if (code < start) return std::nullopt;
    const auto delta = u16(table, starts + 2 * segments + 2 * low);
    const std::size_t range_field = starts + 4 * segments + 2 * low;
    const std::uint16_t range_offset = u16(table, range_field);
    // With idRangeOffset 0 the glyph is the code plus idDelta modulo 65,536: code 0x41 with
    // idDelta 0xFFE3 gives 0x24.
    if (range_offset == 0) return identifier(static_cast<std::uint16_t>(code + delta));
    // Otherwise the entry lies idRangeOffset bytes past its own field, plus 2 for each code past
    // start; format4_readable placed the whole range in the table.
    const std::uint16_t glyph = u16(table, range_field + range_offset + 2 * (code - start));
    if (glyph == 0) return std::uint16_t{0};
    return identifier(static_cast<std::uint16_t>(glyph + delta));
}

// Formats 12 and 13: groups of (startCharCode, endCharCode, glyph) from
// offset 16, sorted by code.
std::optional<std::uint16_t> group_glyph(std::string_view table, std::size_t at, std::uint32_t groups,
                                         std::uint32_t code, bool constant) {
    const std::size_t first = at + 16;
    std::uint32_t low = 0;
    std::uint32_t high = groups;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        // Finds the first group whose endCharCode, 4 bytes into the 12-byte group, is at least the
        // code.
        if (u32(table, first + 12 * std::size_t{middle} + 4) < code) low = middle + 1;
        else high = middle;
    }
    if (low == groups) return std::nullopt;
    const std::size_t group = first + 12 * std::size_t{low};
    const std::uint32_t start = u32(table, group);
    if (code < start) return std::nullopt;
    const std::uint32_t glyph = u32(table, group + 8);
    // Format 13 maps every code of the group to its one glyph. Format 12 counts up from it: a
    // group from 0x4E00 with glyph 100 maps 0x4E05 to glyph 105, and a result beyond 0xFFFF maps
    // nothing.
    if (constant) return identifier(glyph);
    const std::uint64_t mapped = std::uint64_t{glyph} + (code - start);
    return mapped > 0xFFFF ? std::nullopt : identifier(static_cast<std::uint32_t>(mapped));
}

}  // namespace

// Judged only on the bytes from `offset` to the table's end. A format outside 0, 2, 4, 6, 8, 10,
// 12, 13 and 14 is refused.
bool freetype_keeps_cmap_subtable(std::string_view table, std::uint64_t offset) {
    if (offset > table.size() || table.size() - offset < 2) return false;
    const std::string_view sub = table.substr(static_cast<std::size_t>(offset));
    // Every field is read within `sub`: a length checked against
    // `sub.size()` first, as FreeType checks it against the table's end.
    const std::uint64_t room = sub.size();
    const auto at16 = [&](std::uint64_t field) -> std::uint64_t { return u16(sub, static_cast<std::size_t>(field)); };
    const auto at32 = [&](std::uint64_t field) -> std::uint64_t { return u32(sub, static_cast<std::size_t>(field)); };
    const auto at24 = [&](std::uint64_t field) -> std::uint64_t {
        return (at16(field) << 8) | static_cast<unsigned char>(sub[static_cast<std::size_t>(field) + 2]);
    };
    switch (at16(0)) {
        case 0: {
            if (room < 4) return false;
            const std::uint64_t length = at16(2);
            // Format 0: the length field must cover the 6-byte header and 256 one-byte glyphs, and
            // lie within the bytes left.
            return length <= room && length >= 262;
        }
        case 2: {
            if (room < 4) return false;
            const std::uint64_t length = at16(2);
            if (length > room || length < kFormat2SubHeaders) return false;
            std::uint64_t highest = 0;
            // Shifting by 3 turns each key's byte offset into a subHeader index, as the division
            // by 8 does in format2_readable.
            for (std::uint64_t i = 0; i < 256; ++i) highest = std::max(highest, at16(kFormat2Keys + 2 * i) >> 3);
            // glyph_ids is the first byte past the highest subHeader, where glyph arrays may
            // begin; a highest index of 2 puts it at 518 + 24 = 542.
            const std::uint64_t glyph_ids = kFormat2SubHeaders + (highest + 1) * 8;
            if (glyph_ids > room) return false;
            for (std::uint64_t k = 0; k <= highest; ++k) {
                const std::uint64_t header = kFormat2SubHeaders + 8 * k;
                const std::uint64_t count = at16(header + 2);
                const std::uint64_t range_offset = at16(header + 6);
                if (count == 0 || range_offset == 0) continue;
                // The array counts from the idRangeOffset field itself.
                const std::uint64_t ids = header + 6 + range_offset;
                // The array must begin at or after glyph_ids and end within the declared length.
                if (ids < glyph_ids || ids + 2 * count > length) return false;
            }
            return true;
        }
        case 4: {
            if (room < 4) return false;
            // The length is taken for the rest of the table whatever it says.
            const std::uint64_t length = room;
            if (length < 16) return false;
            // segCountX2 halved: 20 gives 10 segments, which need at least 16 + 80 = 96 bytes.
            const std::uint64_t segments = at16(6) / 2;
            if (length < 16 + 8 * segments) return false;
            const std::uint64_t ends = 14;
            const std::uint64_t starts = 16 + 2 * segments;
            const std::uint64_t deltas = starts + 2 * segments;
            const std::uint64_t offsets = deltas + 2 * segments;
            // glyph_ids is the first byte past the idRangeOffset array, where glyph arrays may
            // begin.
            const std::uint64_t glyph_ids = offsets + 2 * segments;
            for (std::uint64_t n = 0; n < segments; ++n) {
                const std::uint64_t start = at16(starts + 2 * n);
                const std::uint64_t end = at16(ends + 2 * n);
                const std::uint64_t range_offset = at16(offsets + 2 * n);
                // A single segment with its start above its end refuses the whole subtable.
                if (start > end) return false;
                // Overlapping or unsorted segments only mark the charmap.
                const bool last_of_ffff = n + 1 == segments && start == 0xFFFF && end == 0xFFFF;
                // idRangeOffset 0xFFFF is accepted only on a final segment of 0xFFFF to 0xFFFF,
                // which also skips the array check; anywhere else it refuses the subtable.
                if (range_offset == 0xFFFF) {
                    if (!last_of_ffff) return false;
                } else if (range_offset != 0 && !last_of_ffff) {
                    const std::uint64_t ids = offsets + 2 * n + range_offset;
                    // A nonzero idRangeOffset must point at or past glyph_ids, with room for one
                    // glyph per code of the segment before the table's end.
                    if (ids < glyph_ids || ids + (end - start + 1) * 2 > room) return false;
                }
            }
            return true;
        }
        case 6: {
            if (room < 10) return false;
            const std::uint64_t length = at16(2);
            // Format 6: entryCount at offset 8, with two bytes per entry after a 10-byte header,
            // all within the length.
            return length <= room && length >= 10 + 2 * at16(8);
        }
        case 8: {
            // 12 bytes of header, the 8192-byte is32 array and the 4-byte group count: the groups
            // begin here.
            constexpr std::uint64_t kGroups = 16 + 8192;
            if (room < kGroups) return false;
            const std::uint64_t length = at32(4);
            if (length > room || length < kGroups) return false;
            const std::uint64_t groups = at32(12 + 8192);
            // The groups, 12 bytes each, must fit in the bytes after kGroups.
            if (groups > (room - kGroups) / 12) return false;
            std::uint64_t last = 0;
            for (std::uint64_t n = 0; n < groups; ++n) {
                const std::uint64_t start = at32(kGroups + 12 * n);
                const std::uint64_t end = at32(kGroups + 12 * n + 4);
                // Each group must run forward and start past the previous group's end, so
                // overlapping or unsorted groups refuse the subtable.
                if (start > end || (n > 0 && start <= last)) return false;
                last = end;
            }
            return true;
        }
        case 10: {
            if (room < 20) return false;
            const std::uint64_t length = at32(4);
            // Format 10: numChars, at offset 16, two-byte glyphs after a 20-byte header must fit
            // the length.
            return length <= room && length >= 20 && (length - 20) / 2 >= at32(16);
        }
        case 12:
        case 13: {
            if (room < 16) return false;
            const std::uint64_t length = at32(4);
            const std::uint64_t groups = at32(12);
            // The groups, 12 bytes each after a 16-byte header, must fit the length; each must
            // then rise past the one before it.
            if (length > room || length < 16 || (length - 16) / 12 < groups) return false;
            std::uint64_t last = 0;
            for (std::uint64_t n = 0; n < groups; ++n) {
                const std::uint64_t start = at32(16 + 12 * n);
                const std::uint64_t end = at32(16 + 12 * n + 4);
                if (start > end || (n > 0 && start <= last)) return false;
                last = end;
            }
            return true;
        }
        case 14: {
            if (room < 10) return false;
            // Format 14's 32-bit length follows the format at offset 2, and the record count
            // follows at 6. Each record is 11 bytes: a 24-bit selector, then the offsets of its
            // default and non-default tables.
            const std::uint64_t length = at32(2);
            const std::uint64_t selectors = at32(6);
            if (length > room || length < 10 || (length - 10) / 11 < selectors) return false;
            std::uint64_t next_selector = 1;
            for (std::uint64_t n = 0; n < selectors; ++n) {
                const std::uint64_t record = 10 + 11 * n;
                const std::uint64_t selector = at24(record);
                const std::uint64_t defaults = at32(record + 3);
                const std::uint64_t mappings = at32(record + 7);
                // Both table offsets count from the subtable's start and must lie before its
                // length.
                if (defaults >= length || mappings >= length) return false;
                // Selectors must strictly rise; starting next_selector at 1 also refuses a
                // selector of 0.
                if (selector < next_selector) return false;
                next_selector = selector + 1;
                if (defaults != 0) {
                    if (room - defaults < 4) return false;
                    const std::uint64_t ranges = at32(defaults);
                    // A default table is a 4-byte count followed by 4-byte ranges, each a 24-bit
                    // base and an 8-bit additional count.
                    if (ranges > (room - defaults - 4) / 4) return false;
                    std::uint64_t next_base = 0;
                    for (std::uint64_t i = 0; i < ranges; ++i) {
                        const std::uint64_t base = at24(defaults + 4 + 4 * i);
                        const std::uint64_t count = static_cast<unsigned char>(sub[static_cast<std::size_t>(defaults + 7 + 4 * i)]);
                        // A range covers base to base + count. It must stay below 0x110000 and
                        // begin after the previous range: a range at 0x20 with count 3 lets the
                        // next begin at 0x24.
                        if (base + count >= 0x110000 || base < next_base) return false;
                        next_base = base + count + 1;
                    }
                }
                if (mappings != 0) {
                    if (room - mappings < 4) return false;
                    const std::uint64_t count = at32(mappings);
                    // A non-default table holds 5-byte mappings, each a 24-bit value and a 16-bit
                    // glyph; the values must strictly rise and stay below 0x110000.
                    if (count > (room - mappings - 4) / 5) return false;
                    std::uint64_t next_value = 0;
                    for (std::uint64_t i = 0; i < count; ++i) {
                        const std::uint64_t value = at24(mappings + 4 + 5 * i);
                        if (value >= 0x110000 || value < next_value) return false;
                        next_value = value + 1;
                    }
                }
            }
            return true;
        }
        default: return false;
    }
}


// Counts the header and the arrays that the count fields size, cut to the bytes left in the table.
// The result is 0 when no format field fits. For format 14 it walks the records, stopping where
// freetype_keeps_cmap_subtable would refuse or once the count passes `ceiling`.
std::uint64_t cmap_subtable_check_bytes(std::string_view table, std::uint64_t offset, std::uint64_t ceiling) {
    if (offset > table.size() || table.size() - offset < 2) return 0;
    const std::size_t at = static_cast<std::size_t>(offset);
    const std::uint64_t remainder = table.size() - at;
    // A count field of the subtable, 0 when it does not lie within the table.
    const auto u16_at = [&](std::size_t field) -> std::uint64_t { return read_u16(table, at + field).value_or(0); };
    const auto u32_at = [&](std::size_t field) -> std::uint64_t { return read_u32(table, at + field).value_or(0); };
    std::uint64_t bytes = 0;
    switch (u16(table, at)) {
        // These formats count from their count fields alone: format 4 with segCountX2 20 gives 16
        // + 80 = 96, and format 12 with 3 groups gives 52.
        case 0: bytes = 6 + 256; break;
        // Format 2 takes a fixed figure: the 518 bytes of header and keys plus 257 subHeaders of 8
        // bytes.
        case 2: bytes = kFormat2SubHeaders + 8 * 257; break;
        case 4: bytes = 16 + 8 * (u16_at(6) / 2); break;
        case 6: bytes = 10; break;
        case 8: bytes = 16 + 8192 + 12 * u32_at(12 + 8192); break;
        case 10: bytes = 20; break;
        case 12:
        case 13: bytes = 16 + 12 * u32_at(12); break;
        case 14: {
            // The check refuses the subtable at once unless its length lies
            // within the table and holds its selector records; then it goes
            // over the records in order, refusing the subtable at the first
            // whose selector does not rise or whose tables start past the
            // length, and, for each record, the tables it points at, each
            // refused at once when its count runs past the table.
            if (remainder < 10) return std::min<std::uint64_t>(remainder, 10);
            const std::uint64_t length = u32_at(2);
            const std::uint64_t selectors = u32_at(6);
            // A header the check refuses counts its 10 bytes alone.
            if (length > remainder || length < 10 || (length - 10) / 11 < selectors) return 10;
            bytes = 10;
            std::uint32_t next_selector = 0;
            for (std::uint64_t i = 0; i < selectors; ++i) {
                const std::size_t record = at + 10 + 11 * static_cast<std::size_t>(i);
                bytes += 11;
                const std::uint32_t selector = (std::uint32_t{u16(table, record)} << 8) |
                                               static_cast<unsigned char>(table[record + 2]);
                const std::uint64_t pointed[2] = {u32(table, record + 3), u32(table, record + 7)};
                // A falling selector, or an offset at or past the length, ends the walk with this
                // record's 11 bytes already counted.
                if (selector < next_selector || pointed[0] >= length || pointed[1] >= length) break;
                next_selector = selector + 1;
                bool refused = false;
                for (int kind = 0; kind < 2 && !refused; ++kind) {
                    const std::uint64_t start = pointed[kind];
                    if (start == 0) continue;
                    // start lies below length, and length is at most remainder here, so room
                    // cannot wrap.
                    const std::uint64_t room = remainder - start;
                    const std::uint64_t entry = kind == 0 ? 4 : 5;
                    // A table whose count does not fit counts at most its 4-byte count field, and
                    // the walk stops after this record.
                    if (room < 4 || u32_at(static_cast<std::size_t>(start)) > (room - 4) / entry) {
                        bytes += std::min<std::uint64_t>(room, 4);
                        refused = true;
                        continue;
                    }
                    // A table that fits adds its count field and entries, saturating: a default
                    // table of 3 ranges adds 4 + 12, so one such record totals 10 + 11 + 16 = 37.
                    bytes = saturating_add(bytes, 4 + entry * u32_at(static_cast<std::size_t>(start)));
                }
                // The walk stops once the count exceeds ceiling, so the result can pass ceiling by
                // up to one record's tables.
                if (refused || bytes > ceiling) break;
            }
            return bytes;
        }
        // Any other format counts only its 2-byte format field.
        default: return 2;
    }
    // The counts above are cut to the remainder; format 14 returns before this point.
    return std::min(bytes, remainder);
}

// Needs at least the 4-byte header, with numTables at offset 2. The version is not read, and the
// count is kept as written, unchecked against the records.
std::optional<CmapTable> CmapTable::parse(std::string_view table) {
    const auto count = read_u16(table, 2);
    if (!count) return std::nullopt;
    CmapTable cmap;
    cmap.table_ = table;
    cmap.declared_count_ = *count;
    return cmap;
}

std::optional<CmapSubtable> CmapTable::subtable(std::uint16_t index) const {
    const auto found = record(index);
    if (!found) return std::nullopt;
    return subtable(*found);
}

// A copy with the same format, offset and counts, labelled with another record's platform and
// encoding IDs.
CmapSubtable CmapSubtable::through(const CmapRecord& record) const {
    CmapSubtable sub = *this;
    sub.platform_id_ = record.platform_id;
    sub.encoding_id_ = record.encoding_id;
    return sub;
}

// Takes the record's offset and format, then checks for each format that a lookup's reads stay in
// the table. count_ holds the segments for format 4, entryCount for format 6, numChars for format
// 10 and the groups for formats 12 and 13.
std::optional<CmapSubtable> CmapTable::subtable(const CmapRecord& record) const {
    CmapSubtable sub;
    sub.platform_id_ = record.platform_id;
    sub.encoding_id_ = record.encoding_id;
    sub.table_ = table_;
    sub.offset_ = record.offset;
    const std::size_t at = sub.offset_;
    const auto format = read_u16(table_, at);
    if (!format) return std::nullopt;
    sub.format_ = *format;
    switch (sub.format_) {
        case 0:
            if (!within(table_, at, 6 + 256)) return std::nullopt;
            break;
        case 2:
            if (!format2_readable(table_, at)) return std::nullopt;
            break;
        case 4: {
            const auto seg_count_x2 = read_u16(table_, at + 6);
            if (!seg_count_x2) return std::nullopt;
            sub.count_ = *seg_count_x2 / 2;
            if (!format4_readable(table_, at, sub.count_)) return std::nullopt;
            break;
        }
        case 6: {
            const auto entry_count = read_u16(table_, at + 8);
            if (!entry_count || !within(table_, at, 10 + std::uint64_t{*entry_count} * 2)) return std::nullopt;
            sub.count_ = *entry_count;
            break;
        }
        case 10: {
            const auto chars = read_u32(table_, at + 16);
            if (!chars || !within(table_, at, 20 + std::uint64_t{*chars} * 2)) return std::nullopt;
            sub.count_ = *chars;
            break;
        }
        case 12:
        case 13: {
            const auto groups = read_u32(table_, at + 12);
            if (!groups || !within(table_, at, 16 + std::uint64_t{*groups} * 12)) return std::nullopt;
            sub.count_ = *groups;
            break;
        }
        default:
            // Read, but maps nothing.
            break;
    }
    return sub;
}

// Like lookup, except that glyph 0, the missing glyph, counts as no mapping.
std::optional<std::uint16_t> CmapSubtable::glyph(std::uint32_t code) const {
    auto found = lookup(code);
    if (found && *found == 0) return std::nullopt;
    return found;
}

// The glyph a code maps to, 0 included; none for a code outside the subtable's ranges, a result
// beyond 16 bits or a format that maps nothing.
std::optional<std::uint16_t> CmapSubtable::lookup(std::uint32_t code) const {
    const std::size_t at = offset_;
    switch (format_) {
        case 0:
            if (code > 0xFF) return std::nullopt;
            // Format 0: one glyph byte per code after the 6-byte header.
            return identifier(static_cast<unsigned char>(table_[at + 6 + code]));
        case 2:
            return format2_glyph(table_, at, code);
        case 4:
            return format4_glyph(table_, at, count_, code);
        case 6: {
            const std::uint16_t first = u16(table_, at + 6);
            // Format 6: firstCode sits at offset 6 and the glyphs from 10; code - first is only
            // computed once the code reaches firstCode.
            if (code < first || code - first >= count_) return std::nullopt;
            return identifier(u16(table_, at + 10 + 2 * (code - first)));
        }
        case 10: {
            const std::uint32_t first = u32(table_, at + 12);
            // Format 10: a 32-bit startCharCode at offset 12 and two-byte glyphs from 20, count_
            // of them.
            if (code < first || code - first >= count_) return std::nullopt;
            return identifier(u16(table_, at + 20 + 2 * std::size_t{code - first}));
        }
        case 12:
        case 13:
            return group_glyph(table_, at, count_, code, format_ == 13);
        default:
            return std::nullopt;
    }
}

}  // namespace vornel::font_files
