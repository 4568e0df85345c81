#include "platform/font/font_acceptance.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/checked_arithmetic.hpp"

#include "platform/font/cmap.hpp"
#include "platform/font/sfnt.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

namespace vornel::font_files {

namespace {

void* allocate(FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); }
void release(FT_Memory, void* block) { std::free(block); }
void* reallocate(FT_Memory, long, long new_size, void* block) {
    return std::realloc(block, static_cast<std::size_t>(new_size));
}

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
    const std::optional<SfntFont> font = SfntFont::parse(program);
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

    // The records that fit in the table, as FreeType reads them.
    std::size_t checked = 0;
    std::unordered_set<std::uint64_t> seen;
    std::optional<std::uint64_t> previous;  // a record like the one before is no news
    for (std::uint16_t i = 0; i < table.declared_count(); ++i) {
        const std::optional<CmapRecord> record = table.record(i);
        if (!record) break;
        ++plan.records_read;
        if (!checked_by_freetype(*record, plan.table)) continue;
        ++checked;
        const std::uint64_t key = (std::uint64_t{record_kind(*record)} << 32) | record->offset;
        if (key != previous && seen.insert(key).second) plan.kept.push_back(*record);
        previous = key;
    }
    if (plan.kept.size() == checked || font->collection() || cmap_entries != 1) return plan;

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

}  // namespace

std::optional<std::string> program_with_distinct_cmap_records(std::string_view program) {
    const CmapPlan plan = plan_cmap(program);
    if (!plan.copy) return std::nullopt;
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

std::uint64_t sfnt_open_check_bytes(std::string_view program) {
    const CmapPlan plan = plan_cmap(program);
    std::uint64_t bytes = 8 * std::uint64_t{plan.records_read};
    if (plan.copy) {
        for (const auto& record : plan.kept)
            bytes = saturating_add(bytes,
                                   cmap_subtable_check_bytes(plan.table, record.offset) + kSfntOpenBytesPerCharmap);
        return bytes;
    }
    if (plan.table.empty()) return bytes;
    // Every record's subtable, each offset's estimate made once.
    const CmapTable table = *CmapTable::parse(plan.table);
    std::unordered_map<std::uint32_t, std::uint64_t> by_offset;
    std::optional<std::uint32_t> previous;
    std::uint64_t previous_bytes = 0;
    for (std::size_t i = 0; i < plan.records_read; ++i) {
        const CmapRecord record = *table.record(static_cast<std::uint16_t>(i));
        if (!checked_by_freetype(record, plan.table)) continue;
        if (record.offset != previous) {
            auto found = by_offset.find(record.offset);
            if (found == by_offset.end())
                found = by_offset.emplace(record.offset, cmap_subtable_check_bytes(plan.table, record.offset)).first;
            previous = record.offset;
            previous_bytes = found->second;
        }
        bytes = saturating_add(bytes, previous_bytes + kSfntOpenBytesPerCharmap);
    }
    return bytes;
}

std::uint64_t sfnt_open_glyph_bytes(std::string_view program) {
    const std::optional<SfntFont> font = SfntFont::parse(program);
    if (!font) return 0;
    const std::optional<std::string_view> maxp = font->table("maxp");
    if (!maxp) return 0;
    const std::optional<std::uint16_t> glyphs = read_u16(*maxp, 4);
    return glyphs ? kSfntOpenBytesPerGlyph * *glyphs : 0;
}

// A library of our own rather than FT_Init_FreeType, which would also read
// FREETYPE_PROPERTIES from the environment.
struct FontAcceptance::Library {
    FT_MemoryRec_ memory{nullptr, allocate, release, reallocate};
    FT_Library library = nullptr;

    ~Library() {
        if (library) FT_Done_Library(library);
    }

    // The library with the default modules less the drivers named.
    template <std::size_t N>
    bool make(const char* const (&removed)[N]) {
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
        auto library = std::make_unique<Library>();
        if (library->make(kOtherDrivers)) library_ = std::move(library);
        else unavailable_ = true;
    }
    return library_ ? library_->library : nullptr;
}

bool FontAcceptance::finds_type1_glyphs(std::string_view program) {
    if (program.empty() || program.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
        return false;
    if (!type1_library_ && !type1_unavailable_) {
        auto library = std::make_unique<Library>();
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
    FT_Library library = freetype_library();
    if (!library) return Kind::Unreadable;
    // FreeType checks the subtable behind every cmap record: a program of
    // many records over one subtable opens as its copy with each record once.
    const std::optional<std::string> distinct = program_with_distinct_cmap_records(program);
    const std::string_view opened = distinct ? std::string_view(*distinct) : program;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(opened.data()),
                           static_cast<FT_Long>(opened.size()), 0, &face) != 0)
        return Kind::Unreadable;
    const Kind kind = FT_IS_SFNT(face) ? Kind::Sfnt : Kind::Bare;
    FT_Done_Face(face);
    return kind;
}

bool FontAcceptance::accepts_sfnt(std::string_view program) { return open_face_0(program) == Kind::Sfnt; }

bool FontAcceptance::accepts_bare_cff(std::string_view program) { return open_face_0(program) == Kind::Bare; }

}  // namespace vornel::font_files
