#include "platform/font/font_acceptance.hpp"

#include <cstdlib>
#include <limits>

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

}  // namespace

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
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) != 0)
        return Kind::Unreadable;
    const Kind kind = FT_IS_SFNT(face) ? Kind::Sfnt : Kind::Bare;
    FT_Done_Face(face);
    return kind;
}

bool FontAcceptance::accepts_sfnt(std::string_view program) { return open_face_0(program) == Kind::Sfnt; }

bool FontAcceptance::accepts_bare_cff(std::string_view program) { return open_face_0(program) == Kind::Bare; }

}  // namespace vornel::font_files
