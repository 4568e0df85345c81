#include "platform/font/font_acceptance.hpp"

#include <cstdlib>
#include <limits>
#include <unordered_set>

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

}  // namespace

std::optional<std::string> program_with_distinct_cmap_records(std::string_view program) {
    const std::optional<SfntFont> font = SfntFont::parse(program);
    if (!font || font->collection()) return std::nullopt;
    const std::vector<SfntFont::Entry> entries = font->entries();
    const std::uint32_t cmap_tag = SfntFont::tag_value("cmap");
    const SfntFont::Entry* cmap = nullptr;
    for (const auto& entry : entries) {
        if (entry.tag != cmap_tag) continue;
        if (cmap) return std::nullopt;
        cmap = &entry;
    }
    if (!cmap || cmap->offset > program.size() || program.size() - cmap->offset < cmap->length)
        return std::nullopt;
    const std::string_view bytes = program.substr(cmap->offset, cmap->length);
    const std::optional<CmapTable> table = CmapTable::parse(bytes);
    if (!table || read_u16(bytes, 0) != 0) return std::nullopt;

    // The records that fit in the table, as FreeType reads them.
    std::vector<CmapRecord> records;
    for (std::uint16_t i = 0; i < table->declared_count(); ++i) {
        const std::optional<CmapRecord> record = table->record(i);
        if (!record) break;
        records.push_back(*record);
    }
    // The bytes rewritten: numTables and the records. Every other reader
    // reads forward from where its table starts.
    const std::size_t records_end = 4 + 8 * records.size();
    if (font->directory_end() > std::size_t{cmap->offset} + 2) return std::nullopt;
    for (const auto& entry : entries) {
        if (&entry != cmap && entry.offset < std::size_t{cmap->offset} + records_end) return std::nullopt;
    }

    std::vector<CmapRecord> kept;
    std::unordered_set<std::uint64_t> seen;
    for (const auto& record : records) {
        // FreeType reads the subtable of a record whose offset is not 0 and
        // leaves room for a format field.
        if (record.offset != 0 && record.offset <= bytes.size() - 2 && record.offset < records_end)
            return std::nullopt;
        const std::uint64_t key = (std::uint64_t{record_kind(record)} << 32) | record.offset;
        if (seen.insert(key).second) kept.push_back(record);
    }
    if (kept.size() == records.size()) return std::nullopt;

    std::string copy(program);
    const auto put = [&](std::size_t at, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            copy[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * (size - 1 - i))) & 0xFF);
    };
    put(cmap->offset + 2, kept.size(), 2);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::size_t at = cmap->offset + 4 + 8 * i;
        put(at, kept[i].platform_id, 2);
        put(at + 2, kept[i].encoding_id, 2);
        put(at + 4, kept[i].offset, 4);
    }
    return copy;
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
