// The minimal TrueType reader that the font checks use to find glyphs and
// advance widths in an embedded program, and the summary of its 'cmap' table.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/font/cmap.hpp"

namespace vornel::font_embedding {

// What the TrueType rules read of a program's 'cmap' table.
struct TrueTypeCmapSummary {
    std::uint16_t subtable_count = 0;  // numTables as declared
    bool has_symbol_subtable = false;  // a (3,0) subtable, read in record order
};

class RawTrueType;

// The summary of the 'cmap' table of a font program; none when the table
// directory of face 0, the 'cmap' table or its header cannot be read. It is
// read off the program's RawTrueType reading (cmap_summary), so that the
// subtables are checked once for the summary and the lookups alike.
std::optional<TrueTypeCmapSummary> program_cmap_summary(std::string_view program);
// The same of a program's reading; none for a program RawTrueType does not
// read (null) or without a readable 'cmap' table.
std::optional<TrueTypeCmapSummary> cmap_summary(const RawTrueType* truetype);

// The bytes that RawTrueType::parse goes over while it reads the 'cmap'
// records and checks the subtables of `program`, estimated from the records
// and the subtables' headers (8 per record, and cmap_subtable_check_bytes
// of each distinct offset a record names), before the reading is made; 0
// without a 'cmap' table it reads.
std::uint64_t truetype_cmap_check_bytes(std::string_view program);

struct CmapSubtables;

// The subtables of a 'cmap' table in record order, up to the first that
// cannot be read. Each subtable is checked once however many records point
// at it, so reading them costs the records plus the distinct subtables.
//
// The readable subtables in record order, kept at 8 bytes a record: each
// record's platform and encoding and which of the distinct subtables
// checked it reaches.
class RecordSubtables {
public:
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    // The subtable of record `index`, with the record's platform and
    // encoding.
    font_files::CmapSubtable operator[](std::size_t index) const {
        const Entry& entry = records_[index];
        return distinct_[entry.subtable].through({entry.platform_id, entry.encoding_id, 0});
    }
    // Record `index`'s platform and encoding, and which of the distinct
    // subtables it reaches (one per offset), without making its subtable.
    std::uint16_t platform_id(std::size_t index) const { return records_[index].platform_id; }
    std::uint16_t encoding_id(std::size_t index) const { return records_[index].encoding_id; }
    std::uint32_t subtable_of(std::size_t index) const { return records_[index].subtable; }
    class Iterator {
    public:
        Iterator(const RecordSubtables* owner, std::size_t index) : owner_(owner), index_(index) {}
        font_files::CmapSubtable operator*() const { return (*owner_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

    private:
        const RecordSubtables* owner_;
        std::size_t index_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, records_.size()}; }
    // The bytes the list holds.
    std::uint64_t kept_bytes() const {
        return records_.capacity() * sizeof(Entry) + distinct_.capacity() * sizeof(font_files::CmapSubtable);
    }

private:
    friend CmapSubtables read_cmap_subtables(const font_files::CmapTable& cmap);
    struct Entry {
        std::uint16_t platform_id;
        std::uint16_t encoding_id;
        std::uint32_t subtable;  // into distinct_
    };
    std::vector<Entry> records_;
    std::vector<font_files::CmapSubtable> distinct_;
};

struct CmapSubtables {
    RecordSubtables readable;
    // Whether a record whose subtable cannot be read ended the list.
    bool cut = false;
    // How many subtables were checked (for tests and benchmarks).
    std::uint64_t checked = 0;
    // The platform and encoding of every readable subtable, for `has`.
    std::set<std::pair<std::uint16_t, std::uint16_t>> encodings;

    // Whether a subtable with this platform and encoding comes up while the
    // subtables are read in record order; the search ends, unsuccessfully,
    // at the first subtable that cannot be read.
    bool has(std::uint16_t platform_id, std::uint16_t encoding_id) const {
        return encodings.contains({platform_id, encoding_id});
    }
};
CmapSubtables read_cmap_subtables(const font_files::CmapTable& cmap);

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
    // The glyph identifier of a symbolic font's code: the subtables asked in
    // record order, a (3,0) subtable for
    // 0xF000 plus the code and then for the code, any other for the code;
    // the first that gives an identifier decides, the missing glyph 0
    // included. None when no subtable gives one, or the table has no
    // subtable that reads before it.
    std::optional<std::uint16_t> symbolic_glyph(std::uint8_t code) const;
    // The subtables of the 'cmap' table, read once when the program is
    // parsed (empty without a 'cmap' table).
    const CmapSubtables& cmap_subtables() const { return subtables_; }

    // The advance width of a glyph in font units; glyphs from
    // numberOfHMetrics on share the last long metric.
    std::optional<std::uint16_t> glyph_hor_advance(std::uint16_t glyph) const;

    // How many subtables glyph_index and symbolic_glyph ask at most: the
    // steps of one lookup.
    std::size_t lookup_steps() const { return steps_.size(); }
    std::size_t symbolic_lookup_steps() const { return symbolic_steps_.size(); }

    // The bytes the reading holds besides the program's: its subtables,
    // their encodings and its steps of lookup.
    std::uint64_t kept_bytes() const;

    std::optional<std::uint16_t> number_of_h_metrics;
    std::optional<std::uint32_t> glyph_count;
    std::optional<font_files::CmapTable> cmap;
    std::optional<std::string_view> hmtx;
    std::optional<std::uint16_t> units_per_em;

private:
    enum class Ask { Code, MacRomanCode, SymbolCode };
    struct Step {
        font_files::CmapSubtable subtable;
        Ask ask;
    };
    // The subtables glyph_index asks, in its order, read once when the
    // program is parsed; the cut of `subtables_` marks a subtable that cannot
    // be read among the Unicode ones or before them, which ends every search
    // that reaches the end of `steps`.
    std::vector<Step> steps_;
    CmapSubtables subtables_;
    // The subtables symbolic_glyph asks, in record order: each subtable once
    // for each way of asking it (as (3,0) or not), since a subtable asked
    // again the same way gives nothing new.
    std::vector<Step> symbolic_steps_;
};

}  // namespace vornel::font_embedding
