// A bare CFF program (/FontFile3 /Type1C or /CIDFontType0C) opened with
// FreeType: its glyph count, glyph names, the glyph of a name or of a code
// through the program's own encoding and the CID of a glyph. Glyph widths
// come from the CFF readers of the font checks, which read the charstrings
// and the FontMatrix themselves.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornel::font_files {

class FontAcceptance;

class CffFace {
public:
    // The program opened as face 0 with the FreeType library of `fonts`,
    // which must outlive the face; none when it does not open or opens as an
    // sfnt. The face keeps its own copy of the bytes.
    static std::optional<CffFace> open(FontAcceptance& fonts, std::string_view program);

    CffFace(CffFace&&) noexcept;
    CffFace& operator=(CffFace&&) noexcept;
    ~CffFace();

    // The glyph count: of a CID-keyed program, the glyphs FreeType gives a
    // CID (glyph_cid), at most 65,535, though FreeType's own count of its
    // glyphs is the largest CID plus one.
    std::uint32_t glyph_count() const { return glyph_count_; }
    // Whether the program is CID-keyed (its glyphs have CIDs, not names).
    bool cid_keyed() const { return cid_keyed_; }
    // What FreeType's face says of itself: it has glyph names
    // (FT_HAS_GLYPH_NAMES), it is CID-keyed (FT_IS_CID_KEYED).
    bool has_glyph_names() const { return has_glyph_names_; }
    bool face_cid_keyed() const { return face_cid_keyed_; }

    // The name of a glyph; none for a CID-keyed program or a glyph beyond the
    // count.
    std::optional<std::string> glyph_name(std::uint32_t glyph) const;
    // The first glyph, in glyph order, with exactly this name.
    std::optional<std::uint32_t> glyph_by_name(std::string_view name) const;
    // Every name glyph_by_name finds, with the glyph it finds.
    const std::map<std::string, std::uint32_t, std::less<>>& glyph_names() const { return glyph_by_name_; }
    // The same map, moved out of the face (glyph_by_name and glyph_names
    // find nothing afterwards).
    std::map<std::string, std::uint32_t, std::less<>> take_glyph_names() { return std::move(glyph_by_name_); }
    // The bytes of the glyph names the face keeps: each distinct name once.
    std::uint64_t kept_name_bytes() const {
        std::uint64_t bytes = 0;
        for (const std::string& name : distinct_names_) bytes += name.size();
        return bytes;
    }
    // The glyph of a code through the program's own encoding (its standard,
    // expert or custom encoding); a code the encoding leaves out gives glyph
    // 0, as it renders. None when the program has no such encoding.
    std::optional<std::uint32_t> glyph_by_code(std::uint8_t code) const;
    // The CID of a glyph of a CID-keyed program, asked of FreeType.
    std::optional<std::uint32_t> glyph_cid(std::uint32_t glyph) const;
    // Every CID of a CID-keyed program with its glyph, the lowest glyph
    // winning when several share a CID (empty for other programs), asked of
    // FreeType glyph by glyph: a map of every CID, made anew at each call.
    // The font checks read the CIDs from the charset instead
    // (CffCidGlyphs); this map is what that reading must agree with.
    std::map<std::uint32_t, std::uint32_t> cid_glyphs() const;

private:
    struct Face;
    explicit CffFace(std::unique_ptr<Face> face);

    std::unique_ptr<Face> face_;
    std::uint32_t glyph_count_ = 0;
    bool cid_keyed_ = false;
    bool has_glyph_names_ = false;
    bool face_cid_keyed_ = false;
    // The distinct glyph names, each once (a deque, whose strings stay in
    // place as it grows), and the index of each glyph's name among them;
    // empty without glyph names.
    static constexpr std::uint32_t kNoName = 0xFFFFFFFFu;
    std::deque<std::string> distinct_names_;
    std::vector<std::uint32_t> name_of_glyph_;
    std::map<std::string, std::uint32_t, std::less<>> glyph_by_name_;
};

}  // namespace vornel::font_files
