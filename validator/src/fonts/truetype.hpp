// The minimal TrueType reader that the font checks use to find glyphs and
// advance widths in an embedded program, and the summary of its 'cmap' table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/font/cmap.hpp"

namespace vornel::font_embedding {

// What the TrueType rules read of a program's 'cmap' table.
struct TrueTypeCmapSummary {
    std::uint16_t subtable_count = 0;  // numTables as declared
    bool has_symbol_subtable = false;  // a (3,0) subtable, read in record order
};

// The summary of the 'cmap' table of a font program; none when the table
// directory of face 0, the 'cmap' table or its header cannot be read.
std::optional<TrueTypeCmapSummary> program_cmap_summary(std::string_view program);

// Whether a subtable with this platform and encoding comes up while the
// subtables are read in record order; the search ends, unsuccessfully, at the
// first subtable that cannot be read.
bool cmap_has_subtable(const font_files::CmapTable& cmap, std::uint16_t platform_id, std::uint16_t encoding_id);

// Borrows the program's bytes and lives no longer than them.
class RawTrueType {
public:
    // None when the table directory of face 0 cannot be read.
    static std::optional<RawTrueType> parse(std::string_view program);

    // The glyph of a character code: the Unicode subtables (platform 0, (3,1)
    // and (3,10)) first, in record order, asked for the code itself; then the
    // (1,0) subtables asked for the character's lowest MacRomanEncoding code
    // (passed over when it has none); then the other platform-1 and
    // platform-3 subtables except (3,0), asked for the code itself. ISO
    // 32000-1 gives this order for non-symbolic TrueType fonts; asking (1,0)
    // for a Unicode value would find another Macintosh character's glyph
    // from U+00A0 on. A subtable that cannot be read ends the search with no
    // glyph.
    std::optional<std::uint16_t> glyph_index(std::uint32_t code) const;

    // The advance width of a glyph in font units; glyphs from
    // numberOfHMetrics on share the last long metric.
    std::optional<std::uint16_t> glyph_hor_advance(std::uint16_t glyph) const;

    std::optional<std::uint16_t> number_of_h_metrics;
    std::optional<std::uint32_t> glyph_count;
    std::optional<font_files::CmapTable> cmap;
    std::optional<std::string_view> hmtx;
    std::optional<std::uint16_t> units_per_em;

private:
    enum class Ask { Code, MacRomanCode };
    struct Step {
        font_files::CmapSubtable subtable;
        Ask ask;
    };
    // The subtables glyph_index asks, in its order, read once when the
    // program is parsed; `search_cut_` marks a subtable that cannot be read
    // among the Unicode ones or before them, which ends every search that
    // reaches the end of `steps`.
    std::vector<Step> steps_;
    bool search_cut_ = false;
};

}  // namespace vornel::font_embedding
