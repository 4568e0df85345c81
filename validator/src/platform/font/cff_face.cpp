#include "platform/font/cff_face.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include "platform/font/font_acceptance.hpp"

namespace vornel::font_files {

struct CffFace::Face {
    std::string bytes;  // FreeType reads the program from here while the face lives
    FT_Face face = nullptr;
    FT_CharMap own_encoding = nullptr;

    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

CffFace::CffFace(std::unique_ptr<Face> face) : face_(std::move(face)) {}
CffFace::CffFace(CffFace&&) noexcept = default;
CffFace& CffFace::operator=(CffFace&&) noexcept = default;
CffFace::~CffFace() = default;

std::optional<CffFace> CffFace::open(FontAcceptance& fonts, std::string_view program) {
    if (program.empty() || program.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
        return std::nullopt;
    FT_Library library = fonts.freetype_library();
    if (!library) return std::nullopt;
    auto face = std::make_unique<Face>();
    // An sfnt whose cmap repeats records opens as its copy with each record
    // once, as FontAcceptance opens it (program_with_distinct_cmap_records);
    // such a face is refused below either way.
    std::optional<std::string> distinct = program_with_distinct_cmap_records(program);
    if (distinct) face->bytes = std::move(*distinct);
    else face->bytes.assign(program);
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(face->bytes.data()),
                           static_cast<FT_Long>(face->bytes.size()), 0, &face->face) != 0) {
        face->face = nullptr;
        return std::nullopt;
    }
    if (FT_IS_SFNT(face->face) || face->face->num_glyphs < 0) return std::nullopt;
    for (FT_Int i = 0; i < face->face->num_charmaps; ++i) {
        const FT_Encoding encoding = face->face->charmaps[i]->encoding;
        if (encoding == FT_ENCODING_ADOBE_STANDARD || encoding == FT_ENCODING_ADOBE_EXPERT ||
            encoding == FT_ENCODING_ADOBE_CUSTOM) {
            face->own_encoding = face->face->charmaps[i];
            break;
        }
    }
    CffFace result(std::move(face));
    FT_Face ft = result.face_->face;
    result.glyph_count_ = static_cast<std::uint32_t>(ft->num_glyphs);
    FT_Bool internally_cid = 0;
    result.cid_keyed_ = FT_Get_CID_Is_Internally_CID_Keyed(ft, &internally_cid) == 0 && internally_cid;
    result.has_glyph_names_ = FT_HAS_GLYPH_NAMES(ft);
    result.face_cid_keyed_ = FT_IS_CID_KEYED(ft);
    if (result.cid_keyed_) {
        // FreeType counts the glyphs of a CID-keyed program by CID (the
        // largest CID plus one); the glyphs themselves are those that have a
        // CID, at most 65,535 (the CharStrings INDEX count is 16 bits). The
        // glyphs with a CID are those below FreeType's count of charstrings,
        // so the first glyph without one is found by halving.
        const auto has_cid = [ft](FT_UInt glyph) {
            FT_UInt cid = 0;
            return FT_Get_CID_From_Glyph_Index(ft, glyph, &cid) == 0;
        };
        std::uint32_t low = 0;       // every glyph below has a CID
        std::uint32_t high = 65535;  // at most this many glyphs
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (has_cid(middle)) low = middle + 1;
            else high = middle;
        }
        result.glyph_count_ = low;
    }
    if (FT_HAS_GLYPH_NAMES(ft) && !result.cid_keyed_) {
        // One buffer for every name; a String INDEX element is never longer
        // than the program.
        // Each distinct name is kept once, however many glyphs it names, so
        // that what the face keeps follows the program's strings.
        std::vector<char> buffer(std::min<std::size_t>(program.size(), 65535) + 1);
        std::unordered_map<std::string_view, std::uint32_t> interned;
        result.name_of_glyph_.assign(result.glyph_count_, kNoName);
        for (std::uint32_t glyph = 0; glyph < result.glyph_count_; ++glyph) {
            buffer[0] = '\0';
            if (FT_Get_Glyph_Name(ft, glyph, buffer.data(), static_cast<FT_UInt>(buffer.size())) != 0) continue;
            const std::string_view name(buffer.data());
            auto found = interned.find(name);
            if (found == interned.end()) {
                const std::string& kept = result.distinct_names_.emplace_back(name);
                found = interned.emplace(kept, static_cast<std::uint32_t>(result.distinct_names_.size() - 1)).first;
                result.glyph_by_name_.try_emplace(kept, glyph);
            }
            result.name_of_glyph_[glyph] = found->second;
        }
    }
    return result;
}

std::optional<std::string> CffFace::glyph_name(std::uint32_t glyph) const {
    if (glyph >= name_of_glyph_.size()) return std::nullopt;
    const std::uint32_t name = name_of_glyph_[glyph];
    if (name == kNoName) return std::string();
    return distinct_names_[name];
}

std::optional<std::uint32_t> CffFace::glyph_by_name(std::string_view name) const {
    const auto found = glyph_by_name_.find(name);
    if (found == glyph_by_name_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::uint32_t> CffFace::glyph_by_code(std::uint8_t code) const {
    if (!face_->own_encoding || FT_Set_Charmap(face_->face, face_->own_encoding) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(FT_Get_Char_Index(face_->face, code));
}

std::optional<std::uint32_t> CffFace::glyph_cid(std::uint32_t glyph) const {
    if (!cid_keyed_ || glyph >= glyph_count_) return std::nullopt;
    FT_UInt cid = 0;
    if (FT_Get_CID_From_Glyph_Index(face_->face, glyph, &cid) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(cid);
}

std::map<std::uint32_t, std::uint32_t> CffFace::cid_glyphs() const {
    std::map<std::uint32_t, std::uint32_t> map;
    for (std::uint32_t glyph = 0; glyph < glyph_count_; ++glyph) {
        if (const auto cid = glyph_cid(glyph)) map.try_emplace(*cid, glyph);
    }
    return map;
}

}  // namespace vornel::font_files
