#include "platform/font/font_acceptance.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/checked_arithmetic.hpp"

#include "platform/font/cff_dict_estimate.hpp"
#include "platform/font/cmap.hpp"
#include "platform/font/sfnt.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

namespace vornel::font_files {

namespace {

// Each block FreeType holds carries a header with its size, so that what
// FreeType holds is counted exactly whatever the allocator rounds to, and
// with its place in the meter's list of live blocks: FreeType 2.12.1 loses
// the record of the stream it replaces when it opens a WOFF or WOFF2 found
// in a resource fork, and the meter frees every block still live when it
// goes, after the libraries.
struct BlockHeader {
    std::size_t size;
    BlockHeader* previous;
    BlockHeader* next;
};
constexpr std::size_t kBlockHeader =
    (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

FreeTypeMemory& meter(FT_Memory memory) { return *static_cast<FreeTypeMemory*>(memory->user); }

BlockHeader* header_of(void* block) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kBlockHeader); }

void* allocate(FT_Memory memory, long size) {
    if (size <= 0) return nullptr;
    const auto bytes = static_cast<std::size_t>(size);
    if (!meter(memory).admit(bytes, 0)) return nullptr;
    void* block = std::malloc(kBlockHeader + bytes);
    if (block == nullptr) return nullptr;
    auto* header = static_cast<BlockHeader*>(block);
    header->size = bytes;
    meter(memory).link(header);
    meter(memory).hold(bytes, 0);
    return static_cast<char*>(block) + kBlockHeader;
}

void release(FT_Memory memory, void* block) {
    if (block == nullptr) return;
    BlockHeader* header = header_of(block);
    meter(memory).hold(0, header->size);
    meter(memory).unlink(header);
    std::free(header);
}

void* reallocate(FT_Memory memory, long, long new_size, void* block) {
    if (block == nullptr) return allocate(memory, new_size);
    if (new_size <= 0) return nullptr;
    BlockHeader* header = header_of(block);
    const std::size_t old_bytes = header->size;
    const auto bytes = static_cast<std::size_t>(new_size);
    // A refused growth leaves the block as it was, as realloc does.
    if (!meter(memory).admit(bytes, old_bytes)) return nullptr;
    // The block leaves the list while it may move, and joins it again
    // where it is, or where it was when realloc fails.
    meter(memory).unlink(header);
    void* moved = std::realloc(header, kBlockHeader + bytes);
    if (moved == nullptr) {
        meter(memory).link(header);
        return nullptr;
    }
    header = static_cast<BlockHeader*>(moved);
    header->size = bytes;
    meter(memory).link(header);
    meter(memory).hold(bytes, old_bytes);
    return static_cast<char*>(moved) + kBlockHeader;
}

}  // namespace

void FreeTypeMemory::link(void* block) {
    auto* header = static_cast<BlockHeader*>(block);
    header->previous = nullptr;
    header->next = static_cast<BlockHeader*>(live_);
    if (header->next != nullptr) header->next->previous = header;
    live_ = header;
}

void FreeTypeMemory::unlink(void* block) {
    auto* header = static_cast<BlockHeader*>(block);
    if (header->previous != nullptr) header->previous->next = header->next;
    else live_ = header->next;
    if (header->next != nullptr) header->next->previous = header->previous;
}

FreeTypeMemory::~FreeTypeMemory() {
    while (live_ != nullptr) {
        auto* header = static_cast<BlockHeader*>(live_);
        live_ = header->next;
        std::free(header);
    }
}

namespace {

// The font drivers FreeType has ever shipped, less the two that stay.
constexpr const char* kOtherDrivers[] = {"type1", "t1cid", "type42", "pfr", "winfonts", "pcf", "bdf"};
// The same for the library that reads Type 1 programs alone.
constexpr const char* kDriversBesideType1[] = {"truetype", "cff", "t1cid", "type42", "pfr", "winfonts", "pcf", "bdf"};

// The kinds of encoding record that FreeType tells apart while it opens a
// face: sfnt_load_face synthesizes a Unicode charmap from glyph names unless
// some charmap is Unicode or MS Symbol (platform 0 or 2, or platform 3 with
// encoding 0, 1 or 10), and cff_face_init does the same unless some charmap
// is (3,1) or of platform 0; a failure of either fails the open. No other
// step of the open looks at a charmap's platform or encoding.
std::uint32_t record_kind(const CmapRecord& record) {
    if (record.platform_id == 0 || record.platform_id == 2) return record.platform_id;
    if (record.platform_id == 3 && (record.encoding_id == 0 || record.encoding_id == 1 || record.encoding_id == 10))
        return 0x30000u | record.encoding_id;
    return 0xFFFFFFFFu;
}

// FreeType checks the subtable of a record whose offset is not 0 and leaves
// room for a format field.
bool checked_by_freetype(const CmapRecord& record, std::string_view table) {
    return record.offset != 0 && record.offset <= table.size() - 2;
}

// How FreeType's open of a program reads its 'cmap' table: the table, the
// records it reads and those whose subtables it checks, for the program as
// it is or for its copy with each record once.
struct CmapPlan {
    std::string_view table;  // the table FreeType reads; empty when none
    // The records of the table: read by FreeType, or to make the copy.
    std::size_t records_read = 0;
    // The first record of each kind and offset whose subtable FreeType
    // checks, offsets as in `table`.
    std::vector<CmapRecord> kept;
    // The program opens as its copy (program_with_distinct_cmap_records),
    // whose records are `kept`; otherwise FreeType checks the subtable of
    // each record of the table that names one.
    bool copy = false;
    std::size_t cmap_entry = 0;        // the directory entry of the table
    std::size_t directory_end = 0;
    std::size_t inserted = 0;          // the bytes the copy inserts
};

CmapPlan plan_cmap(std::string_view program) {
    CmapPlan plan;
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    if (!font) return plan;
    const std::vector<SfntFont::Entry> entries = font->entries();
    const std::uint32_t cmap_tag = SfntFont::tag_value("cmap");
    // FreeType passes over entries that do not lie within the data, keeps
    // the first valid entry of a tag and treats one of length 0 as missing.
    std::size_t cmap_entries = 0;
    std::optional<std::size_t> opened;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SfntFont::Entry& entry = entries[i];
        if (entry.tag != cmap_tag) continue;
        ++cmap_entries;
        const bool valid = entry.offset <= program.size() && program.size() - entry.offset >= entry.length;
        if (valid && !opened) opened = i;
    }
    if (!opened) return plan;
    const SfntFont::Entry& cmap = entries[*opened];
    if (cmap.length < 4) return plan;
    plan.table = program.substr(cmap.offset, cmap.length);
    plan.cmap_entry = *opened;
    plan.directory_end = font->directory_end();
    const CmapTable table = *CmapTable::parse(plan.table);

    // The records that fit in the table, as FreeType reads them, and the
    // first of each kind and offset among those it checks: found by sorting
    // the keys with their places, one allocation however many records.
    std::vector<CmapRecord> checked;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
    for (std::uint16_t i = 0; i < table.declared_count(); ++i) {
        const std::optional<CmapRecord> record = table.record(i);
        if (!record) break;
        ++plan.records_read;
        if (!checked_by_freetype(*record, plan.table)) continue;
        keys.emplace_back((std::uint64_t{record_kind(*record)} << 32) | record->offset,
                          static_cast<std::uint32_t>(checked.size()));
        checked.push_back(*record);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<bool> first(checked.size(), false);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k == 0 || keys[k].first != keys[k - 1].first) first[keys[k].second] = true;
    }
    for (std::size_t i = 0; i < checked.size(); ++i) {
        if (first[i]) plan.kept.push_back(checked[i]);
    }
    if (plan.kept.size() == checked.size() || font->collection() || cmap_entries != 1) return plan;
    // A directory whose numTables runs past the data: FreeType would read
    // the inserted table as more records.
    if (font->directory_cut()) return plan;

    // The copy inserts the new table right after the directory and moves
    // every table by its size: every table keeps its bytes and what follows
    // them, and where it lies against the end of the data, so FreeType reads
    // each as before. A table that starts within the directory would not.
    // The new table is padded to four bytes, so that every table keeps its
    // alignment too.
    // A CFF table is no such reader: its DICT offsets may be negative, and
    // FreeType then reads before the table's start, where the copy's bytes
    // differ; a program with CFF outlines opens as it is.
    const std::uint64_t inserted = (4 + 8 * std::uint64_t{plan.kept.size()} + plan.table.size() + 3) / 4 * 4;
    for (const auto& entry : entries) {
        if (entry.offset < plan.directory_end || entry.offset + inserted > 0xFFFFFFFFu) return plan;
        if (entry.tag == SfntFont::tag_value("CFF ") || entry.tag == SfntFont::tag_value("CFF2")) return plan;
    }
    if (program.size() + inserted > static_cast<std::uint64_t>(std::numeric_limits<FT_Long>::max())) return plan;
    plan.copy = true;
    plan.inserted = static_cast<std::size_t>(inserted);
    return plan;
}

// An 'OTTO' font without a 'head' table: FreeType's CFF driver reads it as a
// pure CFF from its 'CFF ' or 'CFF2' table (cff_face_init), and its sfnt
// driver loads none of the face's tables ('name', 'post', the charmaps,
// the strikes), framing the 'cmap' table alone.
bool opens_as_pure_cff(const SfntFont& font) {
    return font.version() == SfntFont::tag_value("OTTO") && !font.freetype_table("head");
}

// What FreeType's open of the program as it is does with glyph names: the
// charmap it makes of them (sfnt_load_face, where no charmap of the 'cmap'
// table is Unicode or MS Symbol and the face has glyph names: a 'post'
// header of 32 bytes read from the table's start, even past its length, of
// format 1, 2 or 2.5), and, where asked (glyph_names_memory), the most it
// allocates for it.
struct GlyphNames {
    bool made = false;
    std::size_t post_at = 0;  // where the 'post' table FreeType reads starts
    std::uint64_t memory = 0;
};
constexpr std::uint64_t kGlyphNamesCharmapBytes = 64;

// The names of a 'post' table's own that its `count` glyph name indexes at
// `at` of `post` (which holds them all) reach: indexes from 258 on name
// them, so the largest index less 257. Whole fonts name most glyphs with
// the standard names (Ghostscript's copies of Baekmuk name 17,566 of their
// 17,570 glyphs ".null"), whose indexes are below 256: one pass over the
// indexes' high bytes, which the compiler vectorizes, finds that no index
// reaches 256 before any is read whole.
std::uint64_t own_names_reached(std::string_view post, std::size_t at, std::size_t count) {
    const auto* indexes = reinterpret_cast<const unsigned char*>(post.data() + at);
    unsigned char high = 0;
    for (std::size_t i = 0; i < count; ++i) high |= indexes[2 * i];
    if (high == 0) return 0;
    unsigned largest = 0;
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max(largest, unsigned{indexes[2 * i]} << 8 | unsigned{indexes[2 * i + 1]});
    return largest >= 258 ? largest - 257u : 0;
}

// `unicode_or_symbol`: some charmap FreeType makes of the 'cmap' table is
// Unicode or MS Symbol (FreeTypeCharmaps). The memory is left 0.
GlyphNames freetype_glyph_names(const SfntFont& font, std::string_view program, bool unicode_or_symbol) {
    GlyphNames names;
    if (opens_as_pure_cff(font) || unicode_or_symbol) return names;
    const std::optional<std::string_view> post = font.freetype_table("post");
    if (!post) return names;
    const std::size_t post_at = static_cast<std::size_t>(post->data() - program.data());
    const std::optional<std::uint32_t> format = read_u32(program, post_at);
    if (program.size() - post_at < 32 ||
        !(format == 0x00010000u || format == 0x00020000u || format == 0x00025000u))
        return names;
    names.made = true;
    names.post_at = post_at;
    return names;
}

// What the charmap of `names` (made) holds at most beside the rest of the
// face: the charmap (kGlyphNamesCharmapBytes), the face's array of charmaps
// grown by one, the map of (glyphs + 10) entries of 8 bytes
// (ps_unicodes_init) and the names ttpost.c loads: of format 2, the glyph
// name indexes, the strings after them with a byte more (two where it makes
// an empty name) and a pointer a name; of format 2.5, a byte a glyph.
std::uint64_t glyph_names_memory(const SfntFont& font, std::string_view program, const GlyphNames& names) {
    const std::string_view post = *font.freetype_table("post");
    const std::uint32_t format = *read_u32(program, names.post_at);
    // The glyph count FreeType reads of 'maxp', from the program's stream.
    std::uint64_t glyphs = 0;
    if (const std::optional<std::string_view> maxp = font.freetype_table("maxp"))
        glyphs = read_u16(program, static_cast<std::size_t>(maxp->data() - program.data()) + 4).value_or(0);
    std::uint64_t memory = kGlyphNamesCharmapBytes + 8 + 8 * (glyphs + 10);
    if (format == 0x00025000u) {
        memory += 258;
    } else if (format == 0x00020000u && post.size() >= 34) {
        const std::uint64_t indexes = *read_u16(program, names.post_at + 32);
        const std::uint64_t name_count =
            own_names_reached(post, 34, std::min<std::size_t>(indexes, (post.size() - 34) / 2));
        memory += 2 * indexes + post.size() + 8 * name_count;
    }
    return memory;
}

// How far past its start FreeType's open reads a table of tag `tag` whose
// directory entry gives it `length` bytes: the fixed headers of 'head',
// 'bhed', 'hhea', 'vhea', 'maxp', 'post', 'OS/2' and 'PCLT' are read whole
// whatever the length, and 'gasp' reads as many ranges as it declares;
// 'name' of format 1 reads its language tag records after its name
// records, wherever they end; every other table FreeType reads within its
// length.
std::uint64_t freetype_read_reach(std::string_view program, const SfntFont::Entry& entry) {
    std::uint64_t header = 0;
    const std::uint32_t tag = entry.tag;
    if (tag == SfntFont::tag_value("name")) {
        header = 6;
        const std::size_t at = entry.offset;
        if (read_u16(program, at) == 1) {
            const std::uint64_t tags_at = 6 + 12 * std::uint64_t{read_u16(program, at + 2).value_or(0xFFFF)};
            const std::uint64_t tags =
                read_u16(program, static_cast<std::size_t>(at + tags_at)).value_or(0xFFFF);
            header = tags_at + 2 + 4 * tags;
        }
    } else if (tag == SfntFont::tag_value("head") || tag == SfntFont::tag_value("bhed") ||
             tag == SfntFont::tag_value("PCLT"))
        header = 54;
    else if (tag == SfntFont::tag_value("hhea") || tag == SfntFont::tag_value("vhea"))
        header = 36;
    else if (tag == SfntFont::tag_value("maxp") || tag == SfntFont::tag_value("post"))
        header = 32;
    else if (tag == SfntFont::tag_value("OS/2"))
        header = 100;
    else if (tag == SfntFont::tag_value("gasp"))
        header = 4 + 4 * std::uint64_t{read_u16(program, std::size_t{entry.offset} + 2).value_or(0xFFFF)};
    return std::max<std::uint64_t>(entry.length, header);
}

// How FreeType is given a program: the copies it opens in place of it.
struct OpenPlan {
    CmapPlan cmap;           // cmap.copy: each 'cmap' record once
    GlyphNames names;        // what the program as it is does with glyph names
    bool drop_names = false;  // the copy's 'post' reads version 3.0
};

// `charmaps`: what freetype_charmaps(program) gives, where known; asked
// last otherwise, as it runs FreeType's checks of the 'cmap' subtables.
OpenPlan plan_open(std::string_view program, FreeTypeCopy copy, std::uint64_t memory_room,
                   const FreeTypeCharmaps* charmaps) {
    OpenPlan plan;
    if (copy == FreeTypeCopy::None) return plan;
    plan.cmap = plan_cmap(program);
    if (copy != FreeTypeCopy::WithoutGlyphNames) return plan;
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    if (!font) return plan;
    // The names of the 'post' table, whatever the 'cmap' table holds.
    plan.names = freetype_glyph_names(*font, program, false);
    if (!plan.names.made) return plan;
    plan.names.memory = glyph_names_memory(*font, program, plan.names);
    // The names and their map must fit what FreeType may still hold, so
    // that opening the original could not have been refused for them.
    if (plan.names.memory > memory_room) return plan;
    // The TrueType driver alone: the CFF driver makes a charmap of its own
    // glyph names where the sfnt driver made none, and a CFF table's DICT
    // offsets may read before its start. Not a collection.
    if (!SfntFont::freetype_truetype_version(font->version()) || font->collection()) return plan;
    const std::size_t version_at = plan.names.post_at;
    if (version_at < font->directory_end()) return plan;
    bool kept_post = false;
    for (const SfntFont::Entry& entry : font->entries()) {
        if (entry.tag == SfntFont::tag_value("CFF ") || entry.tag == SfntFont::tag_value("CFF2")) return plan;
        if (entry.offset >= program.size()) continue;
        // The entry FreeType reads as 'post' is the one whose version changes.
        if (!kept_post && entry.tag == SfntFont::tag_value("post") && entry.offset == version_at) {
            kept_post = true;
            continue;
        }
        // No other table FreeType reads reaches the four bytes changed.
        if (entry.offset < version_at + 4 &&
            std::uint64_t{entry.offset} + freetype_read_reach(program, entry) > version_at)
            return plan;
    }
    // FreeType makes the charmap of names only where none of the table's is
    // Unicode or MS Symbol.
    if (charmaps ? charmaps->unicode_or_symbol : freetype_charmaps(program).unicode_or_symbol) return plan;
    plan.drop_names = true;
    return plan;
}

}  // namespace

namespace {

FreeTypeOpenPlan public_plan(const OpenPlan& plan) {
    FreeTypeOpenPlan result;
    result.distinct_cmap_records = plan.cmap.copy;
    result.without_glyph_names = plan.drop_names;
    result.glyph_names_memory = plan.names.memory;
    return result;
}

}  // namespace

FreeTypeOpenPlan plan_freetype_open(std::string_view program, FreeTypeCopy copy, std::uint64_t memory_room,
                                    const FreeTypeCharmaps* charmaps) {
    return public_plan(plan_open(program, copy, memory_room, charmaps));
}

namespace {

// The copy of `program` with each 'cmap' record once that `plan` describes.
std::string distinct_records_copy(std::string_view program, const CmapPlan& plan) {
    const std::size_t header = 4 + 8 * plan.kept.size();
    const std::size_t inserted = plan.inserted;
    std::string copy;
    copy.reserve(program.size() + inserted);
    copy.append(program.substr(0, plan.directory_end));
    copy.append(header, '\0');
    copy.append(plan.table);
    copy.append(inserted - header - plan.table.size(), '\0');
    copy.append(program.substr(plan.directory_end));
    const auto put = [&](std::size_t at, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            copy[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * (size - 1 - i))) & 0xFF);
    };
    // The directory: every table moved past the new one, the 'cmap' entry
    // naming the new table.
    const std::size_t entry_count = (plan.directory_end - 12) / 16;
    for (std::size_t i = 0; i < entry_count; ++i) {
        const std::size_t at = 12 + 16 * i;
        if (i == plan.cmap_entry) {
            put(at + 8, plan.directory_end, 4);
            put(at + 12, header + plan.table.size(), 4);
        } else {
            put(at + 8, *read_u32(program, at + 8) + inserted, 4);
        }
    }
    // The new table: the original version, the records kept with their
    // offsets moved past the new records, then the original table.
    const std::size_t table_at = plan.directory_end;
    copy[table_at] = plan.table[0];
    copy[table_at + 1] = plan.table[1];
    put(table_at + 2, plan.kept.size(), 2);
    for (std::size_t i = 0; i < plan.kept.size(); ++i) {
        const std::size_t at = table_at + 4 + 8 * i;
        put(at, plan.kept[i].platform_id, 2);
        put(at + 2, plan.kept[i].encoding_id, 2);
        put(at + 4, std::uint64_t{plan.kept[i].offset} + header, 4);
    }
    return copy;
}

}  // namespace

std::optional<std::string> program_with_distinct_cmap_records(std::string_view program) {
    const CmapPlan plan = plan_cmap(program);
    if (!plan.copy) return std::nullopt;
    return distinct_records_copy(program, plan);
}

std::optional<std::string> program_freetype_opens(std::string_view program, FreeTypeCopy copy,
                                                  std::uint64_t memory_room, FreeTypeOpenPlan* planned) {
    const OpenPlan plan = plan_open(program, copy, memory_room, nullptr);
    if (planned != nullptr) *planned = public_plan(plan);
    std::optional<std::string> opened;
    std::size_t moved = 0;
    if (plan.cmap.copy) {
        opened = distinct_records_copy(program, plan.cmap);
        moved = plan.cmap.inserted;
    }
    if (plan.drop_names) {
        if (!opened) opened.emplace(program);
        const char version3[] = {0, 3, 0, 0};
        opened->replace(plan.names.post_at + moved, 4, version3, 4);
    }
    return opened;
}

// FreeType's open keeps the first entry of each tag among the directory's
// entries that lie within the data (an 'hmtx' or 'vmtx' entry that runs past
// the end is cut to it), comparing each such entry's tag with every tag kept
// before it; each later look-up of a table goes over the kept entries again.
// The bytes of tags so compared, and the directory's records read.
std::uint64_t sfnt_directory_bytes(std::string_view program) {
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    if (!font) return 0;
    const std::vector<SfntFont::Entry> entries = font->entries();
    std::unordered_set<std::uint32_t> kept;
    kept.reserve(entries.size());
    std::uint64_t comparisons = 0;
    for (const SfntFont::Entry& entry : entries) {
        if (entry.offset > program.size()) continue;
        const bool within = program.size() - entry.offset >= entry.length;
        if (!within && entry.tag != SfntFont::tag_value("hmtx") && entry.tag != SfntFont::tag_value("vmtx"))
            continue;
        comparisons += kept.size();
        kept.insert(entry.tag);
    }
    return saturating_add(saturating_multiply(kSfntOpenBytesPerTagComparison, comparisons),
                          saturating_multiply(16 + kSfntOpenTableLookups * kSfntOpenBytesPerTagComparison,
                                              std::uint64_t{entries.size()}));
}

std::uint64_t cff2_variation_store_bytes(std::string_view program, std::size_t table_at) {
    return cff2_variation_store_estimate(program, table_at);
}

std::uint64_t cff2_font_dict_bytes(std::string_view table) { return cff2_font_dict_estimate(table); }

std::uint64_t sfnt_name_table_bytes(std::string_view program) {
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    if (!font || opens_as_pure_cff(*font)) return 0;
    const std::optional<std::string_view> name = font->freetype_table("name");
    // The header: format, count, storageOffset.
    if (!name || name->size() < 6) return 0;
    const std::uint64_t count = *read_u16(*name, 2);
    // FreeType refuses a table whose records run past its length, before it
    // reads any.
    if (6 + 12 * count > name->size()) return 0;
    std::uint64_t bytes = 6 + kSfntNameBytesPerRecord * count;
    if (*read_u16(*name, 0) == 1) {
        // Format 1: the language tag records after the name records, read
        // from the file (they may lie past the table) and kept.
        const std::size_t table_at = static_cast<std::size_t>(name->data() - program.data());
        const std::uint64_t tags_at = table_at + 6 + 12 * count;
        const std::optional<std::uint16_t> tags = read_u16(program, static_cast<std::size_t>(tags_at));
        if (!tags || (program.size() - tags_at - 2) / 4 < *tags) return bytes - std::min(bytes, kSfntNameOpenAllowance);
        bytes += 2 + kSfntNameBytesPerRecord * std::uint64_t{*tags};
    }
    // Each name the open looks up walks every record, then reads and
    // converts the string it chose: at most the longest of that name's.
    constexpr std::uint16_t kLookedUp[] = {1, 2, 16, 17, 21, 22};
    std::uint64_t longest[std::size(kLookedUp)] = {};
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t record = static_cast<std::size_t>(6 + 12 * i);
        const std::uint16_t name_id = *read_u16(*name, record + 6);
        const std::uint64_t length = *read_u16(*name, record + 8);
        for (std::size_t k = 0; k < std::size(kLookedUp); ++k)
            if (kLookedUp[k] == name_id) longest[k] = std::max(longest[k], length);
    }
    bytes += kSfntNameLookups * kSfntNameBytesPerLookupRecord * count;
    for (const std::uint64_t length : longest) bytes += 2 * length;
    return bytes - std::min(bytes, kSfntNameOpenAllowance);
}

std::uint64_t sfnt_open_check_bytes(std::string_view program, std::uint64_t ceiling, FreeTypeCopy copy) {
    ceiling = std::min(ceiling, kSfntOpenCheckCeiling);
    std::uint64_t bytes = sfnt_directory_bytes(program);
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    if (font) {
        // FreeType's CFF driver reads 'CFF2' wherever it finds one, 'CFF '
        // only where it finds none.
        if (const auto cff2 = font->freetype_table("CFF2")) {
            bytes = saturating_add(
                bytes, cff2_variation_store_bytes(program, static_cast<std::size_t>(cff2->data() - program.data())));
            // FreeType reads the table through the program's stream: what
            // the table names past its length is read all the same.
            bytes = saturating_add(bytes, cff2_font_dict_bytes(program.substr(
                                              static_cast<std::size_t>(cff2->data() - program.data()))));
        }
    }
    // A pure CFF read loads no other table of the face.
    if (!font || opens_as_pure_cff(*font)) return bytes;
    bytes = saturating_add(bytes, sfnt_name_table_bytes(program));
    bytes = saturating_add(bytes, sfnt_open_strike_bytes(program));
    CmapPlan plan = plan_cmap(program);
    if (copy == FreeTypeCopy::None) plan.copy = false;
    // Each record is read, and sorted among the others to find the distinct
    // kinds and offsets (here and at the open): a step per level of the sort.
    bytes = saturating_add(bytes, sfnt_open_record_bytes(plan.records_read));
    // The estimate of each subtable stops once the whole passes the
    // ceiling: past it, the load ends (the sum saturates).
    const auto over = [&] { return bytes > ceiling; };
    const auto left = [&] { return ceiling - std::min(bytes, ceiling); };
    if (plan.copy) {
        for (const auto& record : plan.kept) {
            bytes = saturating_add(bytes, cmap_subtable_check_bytes(plan.table, record.offset, left()) +
                                              kSfntOpenBytesPerCharmap);
            if (over()) return std::numeric_limits<std::uint64_t>::max();
        }
        return bytes;
    }
    if (plan.table.empty()) return bytes;
    // Every record's subtable, each offset's estimate made once: the offsets
    // sorted, each run of one offset counted by its length.
    const CmapTable table = *CmapTable::parse(plan.table);
    std::vector<std::uint32_t> offsets;
    offsets.reserve(plan.records_read);
    for (std::size_t i = 0; i < plan.records_read; ++i) {
        const CmapRecord record = *table.record(static_cast<std::uint16_t>(i));
        if (checked_by_freetype(record, plan.table)) offsets.push_back(record.offset);
    }
    std::sort(offsets.begin(), offsets.end());
    for (std::size_t run = 0; run < offsets.size();) {
        std::size_t end = run;
        while (end < offsets.size() && offsets[end] == offsets[run]) ++end;
        const std::uint64_t each = cmap_subtable_check_bytes(plan.table, offsets[run], left()) + kSfntOpenBytesPerCharmap;
        bytes = saturating_add(bytes, saturating_multiply(each, end - run));
        if (over()) return std::numeric_limits<std::uint64_t>::max();
        run = end;
    }
    return bytes;
}

FreeTypeCharmaps freetype_charmaps(std::string_view program) {
    FreeTypeCharmaps found;
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    if (!font || opens_as_pure_cff(*font)) return found;
    const std::optional<std::string_view> cmap = font->freetype_table("cmap");
    if (!cmap || cmap->size() < 4) return found;
    const CmapTable table = *CmapTable::parse(*cmap);
    // FreeType checks the subtable behind each record; the check depends on
    // the offset alone, so each offset is checked once here.
    std::unordered_map<std::uint32_t, bool> kept;
    for (std::uint16_t i = 0; i < table.declared_count(); ++i) {
        const std::optional<CmapRecord> record = table.record(i);
        if (!record) break;
        const bool windows_or_apple_unicode =
            record->platform_id == 0 || (record->platform_id == 3 && record->encoding_id == 1);
        const bool unicode_or_symbol = record_kind(*record) != 0xFFFFFFFFu;
        if (!(unicode_or_symbol && !found.unicode_or_symbol) &&
            !(windows_or_apple_unicode && !found.windows_or_apple_unicode))
            continue;
        if (!checked_by_freetype(*record, *cmap)) continue;
        auto [at, added] = kept.try_emplace(record->offset, false);
        if (added) at->second = freetype_keeps_cmap_subtable(*cmap, record->offset);
        if (!at->second) continue;
        found.unicode_or_symbol = found.unicode_or_symbol || unicode_or_symbol;
        found.windows_or_apple_unicode = found.windows_or_apple_unicode || windows_or_apple_unicode;
        if (found.unicode_or_symbol && found.windows_or_apple_unicode) break;
    }
    return found;
}

std::uint64_t sfnt_open_glyph_bytes(std::string_view program) {
    return sfnt_open_glyph_bytes(program, freetype_charmaps(program));
}

std::uint64_t sfnt_open_glyph_bytes(std::string_view program, const FreeTypeCharmaps& charmaps,
                                    std::uint64_t at_most) {
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    if (!font) return 0;
    // FreeType builds nothing per glyph at the open (it frames 'loca',
    // 'hmtx' and 'cmap' in place) except, when no charmap is Unicode or MS
    // Symbol, a Unicode charmap from the glyphs' 'post' names: it loads the
    // names, asks each glyph 'maxp' declares for its name and reads it, and
    // sorts what it found.
    // It makes that charmap only for a face with glyph names: one whose
    // 'post' header (32 bytes from the table's start) loads and is of
    // format 1, 2 or 2.5 (format 3 has no names). Subsets that keep their
    // glyph numbers often have no 'post' table at all (xdvipdfmx writes
    // none): their tens of thousands of empty glyphs then cost the open
    // nothing. A pure CFF read makes none.
    if (!freetype_glyph_names(*font, program, charmaps.unicode_or_symbol).made) return 0;
    const std::optional<std::string_view> post = font->freetype_table("post");
    const std::optional<std::string_view> maxp = font->freetype_table("maxp");
    const std::uint64_t glyphs = maxp ? read_u16(*maxp, 4).value_or(0) : 0;
    std::uint64_t bytes = kSfntNameCharmapBytesPerGlyph * glyphs;
    bytes += post->size();
    // The names read per glyph are counted only while the charge can still
    // be below `at_most`.
    if (bytes >= at_most) return at_most;
    // Format 2: each glyph reads its name, which may be a long name of the
    // table's own, named again by many glyphs.
    if (read_u32(*post, 0) != 0x00020000u) return bytes;
    const std::uint64_t named = read_u16(*post, 32).value_or(0);
    if (34 + 2 * named > post->size()) return bytes;
    std::vector<std::uint8_t> lengths;
    for (std::size_t at = 34 + 2 * static_cast<std::size_t>(named); at < post->size();) {
        const auto length = static_cast<std::uint8_t>((*post)[at]);
        lengths.push_back(length);
        at += 1 + std::size_t{length};
    }
    const auto* indexes = reinterpret_cast<const unsigned char*>(post->data() + 34);
    for (std::uint64_t glyph = 0; glyph < std::min(named, glyphs); ++glyph) {
        const unsigned index = unsigned{indexes[2 * glyph]} << 8 | unsigned{indexes[2 * glyph + 1]};
        if (index >= 258 && index - 258u < lengths.size()) bytes += 2 * std::uint64_t{lengths[index - 258u]};
    }
    return std::min(bytes, at_most);
}

bool freetype_opens_as_pure_cff(std::string_view program) {
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    return font && opens_as_pure_cff(*font);
}

std::uint64_t sfnt_open_strike_bytes(std::string_view program) {
    const std::optional<SfntFont> font = SfntFont::parse_as_freetype(program);
    if (!font || opens_as_pure_cff(*font)) return 0;
    // tt_face_load_sbit: a 'CBLC', else an 'EBLC' or 'bloc', else an 'sbix'
    // table; the strikes it declares, as many as the table holds.
    std::optional<std::string_view> table = font->freetype_table("CBLC");
    if (!table) table = font->freetype_table("EBLC");
    if (!table) table = font->freetype_table("bloc");
    std::uint64_t strikes = 0;
    if (table) {
        if (table->size() < 8) return 0;
        const std::uint32_t version = *read_u32(*table, 0);
        if ((version & 0xFFFF0000u) != 0x00020000u && (version & 0xFFFFu) != 0x0200u &&
            (version & 0xFFFF0000u) != 0x00030000u && (version & 0xFFFFu) != 0x0300u)
            return 0;
        const std::uint32_t declared = *read_u32(*table, 4);
        if (declared >= 0x10000u) return 0;
        // Without a bitmap data table, FreeType keeps no strike.
        if (!font->freetype_table("CBDT") && !font->freetype_table("EBDT") && !font->freetype_table("bdat"))
            return 0;
        strikes = std::min<std::uint64_t>(declared, (table->size() - 8) / 48);
    } else if ((table = font->freetype_table("sbix"))) {
        if (table->size() < 8) return 0;
        const std::uint16_t version = *read_u16(*table, 0);
        const std::uint16_t flags = *read_u16(*table, 2);
        const std::uint32_t declared = *read_u32(*table, 4);
        if (version < 1 || !(flags == 1 || flags == 3) || declared >= 0x10000u) return 0;
        strikes = std::min<std::uint64_t>(declared, (table->size() - 8) / 4);
    }
    return kSfntOpenBytesPerStrike * strikes;
}

bool FreeTypeMemory::admit(std::size_t bytes, std::size_t released) {
    if (suspended_) return true;
    const std::uint64_t after = held_ - released + bytes;
    if (after > base_ && after - base_ > limit_) {
        // What FreeType would hold, had the block been given.
        refused_ = std::max(refused_, after - base_);
        return false;
    }
    return true;
}

void FreeTypeMemory::hold(std::size_t bytes, std::size_t released) {
    held_ = held_ - released + bytes;
    if (suspended_) return;
    if (held_ > base_) peak_ = std::max(peak_, held_ - base_);
    if (bytes > released) allocated_ += bytes - released;
}

std::uint64_t FreeTypeMemory::room() const {
    const std::uint64_t beyond = held_ > base_ ? held_ - base_ : 0;
    return limit_ - std::min(limit_, beyond);
}

void FreeTypeMemory::limit(std::uint64_t bytes) {
    base_ = held_;
    limit_ = bytes;
    peak_ = 0;
    refused_ = 0;
    allocated_ = 0;
}

// A library of our own rather than FT_Init_FreeType, which would also read
// FREETYPE_PROPERTIES from the environment. Its memory is the
// FontAcceptance's meter, which outlives it.
struct FontAcceptance::Library {
    FT_MemoryRec_ memory;
    FT_Library library = nullptr;

    explicit Library(FreeTypeMemory& meter) : memory{&meter, allocate, release, reallocate} {}
    ~Library() {
        if (library) FT_Done_Library(library);
    }

    // The library with the default modules less the drivers named. What it
    // holds itself is not counted against a limit: the meter's base moves
    // past it.
    template <std::size_t N>
    bool make(const char* const (&removed)[N]) {
        FreeTypeMemory& meter = *static_cast<FreeTypeMemory*>(memory.user);
        meter.suspended_ = true;
        const std::uint64_t before = meter.held_;
        const bool made = make_unmetered(removed);
        meter.base_ += meter.held_ - before;
        meter.suspended_ = false;
        return made;
    }

    template <std::size_t N>
    bool make_unmetered(const char* const (&removed)[N]) {
        if (FT_New_Library(&memory, &library) != 0) {
            library = nullptr;
            return false;
        }
        FT_Add_Default_Modules(library);
        for (const char* name : removed) {
            if (FT_Module module = FT_Get_Module(library, name)) FT_Remove_Module(library, module);
        }
        return true;
    }
};

FontAcceptance::FontAcceptance() = default;
FontAcceptance::~FontAcceptance() = default;

FT_Library FontAcceptance::freetype_library() {
    if (!library_ && !unavailable_) {
        auto library = std::make_unique<Library>(memory_);
        if (library->make(kOtherDrivers)) library_ = std::move(library);
        else unavailable_ = true;
    }
    return library_ ? library_->library : nullptr;
}

bool FontAcceptance::finds_type1_glyphs(std::string_view program) {
    if (program.empty() || program.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
        return false;
    if (!type1_library_ && !type1_unavailable_) {
        auto library = std::make_unique<Library>(memory_);
        if (library->make(kDriversBesideType1)) type1_library_ = std::move(library);
        else type1_unavailable_ = true;
    }
    if (!type1_library_) return false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(type1_library_->library, reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) != 0)
        return false;
    const bool glyphs = face->num_glyphs > 0;
    FT_Done_Face(face);
    return glyphs;
}

FontAcceptance::Kind FontAcceptance::open_face_0(std::string_view program) {
    if (program.empty() || program.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
        return Kind::Unreadable;
    opened_glyph_names_ = false;
    FT_Library library = freetype_library();
    if (!library) return Kind::Unreadable;
    const auto open = [&](std::string_view opened) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(opened.data()),
                               static_cast<FT_Long>(opened.size()), 0, &face) != 0)
            return Kind::Unreadable;
        const Kind kind = FT_IS_SFNT(face) ? Kind::Sfnt : Kind::Bare;
        FT_Done_Face(face);
        return kind;
    };
    // FreeType opens the copy that does only the work of this question
    // (program_freetype_opens): each 'cmap' record once, and no charmap of
    // glyph names where the names fit what FreeType may still hold.
    const std::uint64_t room = memory_.room();
    FreeTypeOpenPlan plan;
    const std::optional<std::string> copy =
        program_freetype_opens(program, FreeTypeCopy::WithoutGlyphNames, room, &plan);
    if (!plan.without_glyph_names) return open(copy ? std::string_view(*copy) : program);
    // The original holds at most the names' memory more than the copy at
    // any time: the copy opens under a limit lowered by it, so that where it
    // is not refused, the original could not have been. Where it is, the
    // original opens under the limit itself, and is refused or not as it
    // always was; its names were charged as the copy's, and the caller
    // charges their work after this open (opened_glyph_names): at most
    // glyph_names_memory / 8 glyphs, the work of a few milliseconds.
    const std::uint64_t limit = memory_.limit_;
    memory_.limit_ = limit - std::min(limit, plan.glyph_names_memory);
    const Kind kind = open(*copy);
    memory_.limit_ = limit;
    if (!memory_.refused()) return kind;
    memory_.refused_ = 0;
    opened_glyph_names_ = true;
    const std::optional<std::string> distinct = program_with_distinct_cmap_records(program);
    return open(distinct ? std::string_view(*distinct) : program);
}

bool FontAcceptance::accepts_sfnt(std::string_view program) { return open_face_0(program) == Kind::Sfnt; }

bool FontAcceptance::accepts_bare_cff(std::string_view program) { return open_face_0(program) == Kind::Bare; }

}  // namespace vornel::font_files
