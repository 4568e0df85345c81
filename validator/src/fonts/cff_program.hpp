// Readers of CFF font programs (Adobe Technical Note 5176) and Type 2
// charstring widths (Technical Note 5177): numbers, INDEXes, DICTs, FDSelect,
// the advance width of a glyph, subroutines followed, and whether the
// INDEXes its glyphs are drawn from are intact; also the width
// that a Type 3 glyph procedure declares with d0 or d1. Every reader gives
// "absent" on malformed data and never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/font/cff_index.hpp"

namespace vornel::font_embedding {

// A DICT operator: one-byte operators keep their byte b, two-byte operators
// 12 b are keyed 1200 + b.
inline constexpr std::uint16_t kCffCharStrings = 17;
inline constexpr std::uint16_t kCffPrivate = 18;
inline constexpr std::uint16_t kCffSubrs = 19;
inline constexpr std::uint16_t kCffDefaultWidthX = 20;
inline constexpr std::uint16_t kCffNominalWidthX = 21;
inline constexpr std::uint16_t kCffFontMatrix = 1207;
inline constexpr std::uint16_t kCffRos = 1230;
inline constexpr std::uint16_t kCffFdArray = 1236;
inline constexpr std::uint16_t kCffFdSelect = 1237;

// Where the Name INDEX begins, as FreeType's open finds it at hdrSize.
using font_files::cff_name_index_at;

// An INDEX: its elements, borrowed from the program, and the offset of the
// first byte after it.
struct CffIndex {
    std::vector<std::string_view> elements;
    std::size_t end = 0;
};

// A DICT: every operator with the operands that preceded it; a later entry of
// an operator replaces an earlier one.
struct CffDict {
    std::map<std::uint16_t, std::vector<double>> entries;

    const std::vector<double>* find(std::uint16_t op) const;
    friend bool operator==(const CffDict&, const CffDict&) = default;
};

// A number at the start of the bytes, as DICTs and Type 2 charstrings write
// them (32-254 one or two bytes, 28 a 16-bit and 29 a 32-bit integer, 255 a
// 16.16 fixed-point value), with the number of bytes it takes. Real numbers
// (30) are not numbers here: in a charstring 30 is an operator.
std::optional<std::pair<double, std::size_t>> cff_number(std::string_view bytes);

// The INDEX at an offset of the program; none when any part of it is
// malformed or lies outside the program.
std::optional<CffIndex> cff_index(std::string_view program, std::size_t offset);

// The operators and operands of DICT data. Real operands (30 and the nibbles
// that follow it) are decoded as the CFF format defines them.
CffDict cff_dict(std::string_view bytes);

// The first operand of an operator as an offset: truncated toward zero
// (saturating, NaN as 0) and accepted only when not negative.
std::optional<std::uint64_t> cff_operator_offset(const CffDict& dict, std::uint16_t op);
// The FDSelect offset of a Top DICT.
std::optional<std::uint64_t> cff_dict_offset(const CffDict& dict);

// The font DICT index of a glyph by the FDSelect table (format 0 or 3) at an
// offset of the program.
std::optional<std::uint8_t> cff_fd_select(std::string_view program, std::uint64_t offset, std::uint32_t glyph);

// The subroutines a charstring may call: the program's Global Subrs and the
// local Subrs of the Private DICT that applies to the glyph. Either is null
// when the program has none (or it cannot be read).
struct CffSubroutines {
    const std::vector<std::string_view>* global = nullptr;
    const std::vector<std::string_view>* local = nullptr;
};

// A glyph's charstring follows at most this many nested subroutine calls
// (the charstring format's own limit). Its operand stack keeps the top
// kCffOperandStackKept operands (the format allows 48): of a deeper stack
// only the count and the bottom operand, the width, are kept.
inline constexpr std::size_t kCffSubroutineNestingMax = 10;
inline constexpr std::size_t kCffOperandStackKept = 65536;

// The floor of the load's charstring total (cff_charstring_total below), and
// the steps a width reading takes at most unless it is given a limit.
inline constexpr std::uint64_t kCffCharstringTotalFloor = std::uint64_t{1} << 25;

// The advance width, in program units, that a Type 2 charstring gives: the
// operands on the stack at its first stack-clearing operator (hints, moves,
// endchar). callsubr and callgsubr are followed into the subroutines and
// return (or a subroutine's end) comes back to the caller. None when the
// charstring ends first, calls a subroutine that is not there or nests
// calls too deep.
//
// The reading takes at most `step_limit` steps (numbers, operators, calls,
// returns and subroutine ends). The steps read are added to `steps` when it
// is given; a reading that needs more than the limit stops with no width and
// adds the limit plus one, so that the total the limit was taken from is
// overdrawn and its error ends the load rather than the width being passed
// over. So does a reading that would pop an operand the stack no longer
// keeps (a stack more than kCffOperandStackKept deep, popped back below it).
std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width_x,
                                           double default_width_x, const CffSubroutines& subroutines = {},
                                           std::uint64_t* steps = nullptr,
                                           std::uint64_t step_limit = kCffCharstringTotalFloor);

// The charstring steps that the glyph widths of one load may read, all fonts
// and programs together, for an input of `input_size` bytes: a floor that
// holds a whole program of 65,535 glyphs of 500 steps each, and 8 steps per
// input byte. A glyph reads its charstring and the subroutines it calls, so
// real fonts stay far below it (a program's steps are of the order of its
// bytes). One glyph may spend what is left of it: a width is read whole or
// the load ends with the total's error.
inline constexpr std::uint64_t kCffCharstringStepsPerInputByte = 8;
std::uint64_t cff_charstring_total(std::uint64_t input_size);

// Whether the INDEXes a glyph is drawn from are intact: the CharStrings
// INDEX, the Global Subrs INDEX and the Subrs INDEX of every Private DICT
// (the Top DICT's, or each font DICT's of a CID-keyed program) read without
// offsets that decrease or run past the data. An INDEX that cannot be
// located (no CharStrings or Subrs operator, a header or String INDEX that
// does not read) is left to the font reader that opens the program.
// Each Private DICT (by its size and offset) and each Subrs INDEX (by its
// offset) is read once however many font DICTs share it; the INDEXes read
// are added to `indexes_read` when it is given.
bool cff_glyph_indexes_intact(std::string_view program, std::uint64_t* indexes_read = nullptr);

// Whether FreeType's open makes a Unicode charmap from the glyph names: a
// bare CFF program gets one when it is name-keyed; an OpenType program's
// 'CFF ' table gets one when the 'cmap' table gives FreeType no Unicode
// subtable. WhenNameKeyed also stands for FreeType's pure-CFF route (a bare
// program, or an OpenType file without a 'head' table), whose face takes
// its names from the program; Made and NotMade for an OpenType file with a
// 'head' table, whose names come from its 'name' table.
enum class CffUnicodeCharmap { WhenNameKeyed, Made, NotMade };

// The bytes that FreeType's open of a CFF program goes over and builds,
// estimated before it is opened from what the program holds, following the
// work the open really does:
// - the program's bytes, once;
// - the String and Global Subrs INDEXes, read whole (an offset and a
//   pointer per element);
// - not the CharStrings INDEX, of which the open reads the count alone;
// - the charset as a table by glyph and its inverse: each glyph costs
//   kCffOpenBytesPerGlyph, whether it is drawn or empty (less than its
//   offset in the CharStrings INDEX takes);
// - the Unicode charmap from glyph names, where it is made: each glyph's
//   name as FreeType scans it, to its end, so that a name string shared by
//   many glyphs counts once per glyph, and kCffOpenBytesPerNamedGlyph for
//   each glyph besides: its name's lookup in the Adobe glyph list and its
//   entry, sorted, and the name and code our glyph lookup of a bare program
//   reads after the open. A bare program is name-keyed as FreeType decides
//   (font_files::freetype_cff_cid_keyed): without ROS, or with an ROS whose
//   registry is 65535;
// - where FreeType opens the program as a pure CFF (`charmap`
//   WhenNameKeyed: a bare program, or an OpenType file without a 'head'
//   table, CID-keyed or not), the face's family and style names: the
//   string of the Top DICT's FamilyName copied where FreeType finds one;
//   otherwise the Name INDEX's first name copied, measured and stripped of
//   its subset prefixes one at a time (the bytes each strip moves,
//   cff_subset_prefixes, which grow with the square of the name's length,
//   charged as cff_subset_prefix_move_bytes); then, with a FullName
//   string, the comparison that takes the style from it, the style's copy
//   and its removal from the family name.
//   The INDEXes are read as FreeType's open reads them (from hdrSize; an
//   INDEX by its count and last offset, an element up to the next nonzero
//   offset and cut at the end of the data, a String INDEX string as its
//   pool holds it), a name up to its first NUL;
// - the Top DICT, each font DICT (of at most 256) and each font DICT's
//   Private DICT (a name-keyed program's is the Top DICT's), parsed once
//   per font DICT whether shared or not, up to where FreeType's parser
//   stops (a full operand stack, a two-byte operator cut by the end): their
//   bytes and 16 for each operator, which FreeType looks up in its table of
//   fields entry by entry; and the Private DICT's Subrs INDEX, read once per
//   font DICT. FreeType stops at the first font DICT or Private DICT whose
//   parse fails, and reads no Private DICT for a font DICT whose own ROS
//   gives a registry.
// `program` is what FreeType reads from: a bare program, or the bytes of an
// OpenType file from the 'CFF ' table's offset on (FreeType's reads are not
// held to the table's length). The estimate is itself bounded: the Private
// DICTs are named first and then parsed together, each run of their bytes
// walked once however many font DICTs name them and however their (size,
// offset) pairs shift (font_files::FreeTypePrivateDicts), each Subrs INDEX
// is estimated once by its place from its header, and the other walks are
// no longer than the bytes and the glyph count.
inline constexpr std::uint64_t kCffOpenBytesPerGlyph = 1;
inline constexpr std::uint64_t kCffOpenBytesPerNamedGlyph = 48;
std::uint64_t cff_open_work_estimate(std::string_view program,
                                     CffUnicodeCharmap charmap = CffUnicodeCharmap::WhenNameKeyed);

// What FreeType's removal of subset prefixes from a pure CFF's family name
// (cffobjs.c remove_subset_prefix) does with `name`, the name up to its
// first NUL: while the name starts with six capital letters A-Z and a
// plus, it moves the rest of the name and its closing NUL seven bytes back,
// one prefix at a time. The prefixes it strips and the bytes it moves in
// all (saturating), counted in one pass over the prefixes.
struct CffSubsetPrefixes {
    std::uint64_t prefixes = 0;
    std::uint64_t moves = 0;
    friend bool operator==(const CffSubsetPrefixes&, const CffSubsetPrefixes&) = default;
};
CffSubsetPrefixes cff_subset_prefixes(std::string_view name);
// The charge of `moves` such byte moves: the stripping copies the name with
// a plain byte loop that the compiler widens, about 0.03 ns a byte against
// the 1.4 ns a byte of the font part total's other charges, so
// kCffSubsetPrefixMovesPerByte moves (fewer than the fifty measured) count
// as one byte.
inline constexpr std::uint64_t kCffSubsetPrefixMovesPerByte = 32;
constexpr std::uint64_t cff_subset_prefix_move_bytes(std::uint64_t moves) {
    return moves / kCffSubsetPrefixMovesPerByte + (moves % kCffSubsetPrefixMovesPerByte != 0 ? 1 : 0);
}

// Glyph g through CID c + (g - first_glyph) for the `count` glyphs from
// `first_glyph`: the runs of a CID-keyed program's charset, in glyph order.
struct CffCidRun {
    std::uint32_t first_glyph = 0;
    std::uint32_t first_cid = 0;
    std::uint32_t count = 0;
    friend bool operator==(const CffCidRun&, const CffCidRun&) = default;
};

// The CID of each of the first `glyph_count` glyphs of a CID-keyed program
// as FreeType reads its charset (formats 0, 1 and 2; glyph 0 has CID 0; a
// range that would pass CID 65535 is cut there), as runs: consecutive glyphs
// of consecutive CIDs make one run. None when the Top DICT, the charset
// offset or the charset does not read (a predefined charset, an unknown
// format, data cut short).
std::optional<std::vector<CffCidRun>> cff_charset_cid_runs(std::string_view program, std::uint32_t glyph_count);

// The glyph of each CID of a CID-keyed program, the lowest glyph winning
// when several share a CID, kept as runs of CIDs (sorted by CID, disjoint):
// its size follows the charset's bytes, not the glyph count.
class CffCidGlyphs {
public:
    CffCidGlyphs() = default;
    // From the runs in glyph order (ascending first glyphs, disjoint).
    explicit CffCidGlyphs(const std::vector<CffCidRun>& runs);

    // The glyph of a CID; none when no glyph has it.
    std::optional<std::uint32_t> glyph_of(std::uint32_t cid) const;
    // The bytes the lookup holds.
    std::uint64_t kept_bytes() const { return pieces_.capacity() * sizeof(Piece); }
    // How many disjoint runs of CIDs it holds (for tests).
    std::size_t run_count() const { return pieces_.size(); }

private:
    // CIDs first_cid..last_cid map to glyph cid + glyph_minus_cid.
    struct Piece {
        std::uint32_t first_cid = 0;
        std::uint32_t last_cid = 0;
        std::int64_t glyph_minus_cid = 0;
    };
    std::vector<Piece> pieces_;
};

// The advance width of a glyph of a program under /CIDFontType0C in
// thousandths of an em (program units times the scale times 1000). A
// CID-keyed program (with ROS) takes the width defaults of the font DICT that
// FDSelect gives the glyph; one without ROS those of its Top DICT's Private
// DICT. The scale is the one FreeType renders the glyph's advance at: a font
// DICT's own FontMatrix (all six operands) concatenated with the Top DICT's,
// or alone where the Top DICT has none; for a glyph whose font DICT has no
// FontMatrix, and in a program without ROS, the Top DICT's FontMatrix[0]
// (0.001 when it has none). The reading takes at most `step_limit`
// charstring steps.
std::optional<double> cff_cid_glyph_width(std::string_view program, std::uint16_t glyph,
                                          std::uint64_t step_limit = kCffCharstringTotalFloor);

// The width wx that a Type 3 glyph procedure declares with "wx wy d0" or
// "wx wy llx lly urx ury d1" as its first operation, in glyph space. The
// procedure is tokenized as content is, so a delimiter after d0 or d1 ends
// the operator as white space does.
std::optional<double> type3_charproc_width(std::string_view procedure);

// A CFF program (under /CIDFontType0C, or a name-keyed one under /Type1C)
// read once for the widths of many glyphs: the INDEXes, the Top DICT,
// FDSelect as a glyph-to-font-DICT table and the width defaults of every
// font DICT that some glyph selects (of a program without ROS, the Top DICT
// stands for font DICT 0 of every glyph).
// It borrows the program's bytes and lives no longer than them.
class CffCidProgram {
public:
    // None when the Name, Top DICT or CharStrings INDEX cannot be read.
    static std::optional<CffCidProgram> parse(std::string_view program);

    std::size_t glyph_count() const { return charstrings_.size(); }
    // FontMatrix[0] of the Top DICT (0.001 when it has none).
    double font_matrix_scale() const { return scale_; }
    // The scale of the advances of the glyphs that a font DICT selects: its
    // own FontMatrix's, concatenated with the Top DICT's (see
    // cff_cid_glyph_width), or font_matrix_scale() when it has none.
    double font_dict_scale(std::uint8_t fd) const {
        return fd < font_dict_scales_.size() ? font_dict_scales_[fd] : scale_;
    }
    // The font DICT that FDSelect gives the glyph.
    std::optional<std::uint8_t> font_dict_for(std::uint32_t glyph) const;
    // Exactly cff_cid_glyph_width of the program and glyph; the charstring
    // steps read are added to `steps` when it is given. The reading takes at
    // most `step_limit` steps (what the caller's charstring total has left);
    // one that needs more adds one step more than that, which overdraws the
    // total.
    std::optional<double> glyph_width(std::uint32_t glyph, std::uint64_t* steps = nullptr,
                                      std::uint64_t step_limit = kCffCharstringTotalFloor) const;
    // How many Subrs INDEXes were read: one per distinct offset, however
    // many font DICTs (or Private DICTs) share it.
    std::size_t subrs_indexes_read() const { return subrs_tables_.size(); }
    // The bytes the reading holds besides the program (its tables by glyph,
    // INDEX elements and defaults), as the memo of decoded streams counts it.
    std::uint64_t kept_bytes() const;

private:
    struct WidthDefaults {
        double default_width_x = 0;
        double nominal_width_x = 0;
        // The Private DICT's Subrs (a place in subrs_tables_), when it has
        // an INDEX that reads.
        std::optional<std::size_t> subrs;
    };
    // The width defaults and local subroutines of a font DICT's Private
    // DICT; none when the Private DICT cannot be read. Each Private DICT
    // (by size and offset) and each Subrs INDEX (by offset) is read once.
    struct SharedParts;
    std::optional<WidthDefaults> width_defaults(std::string_view program, const CffDict& font_dict,
                                                SharedParts& shared);

    std::vector<std::string_view> charstrings_;
    // The Global Subrs INDEX, when it reads.
    std::optional<std::vector<std::string_view>> global_subrs_;
    double scale_ = 0.001;
    // By font DICT index: the scale of its glyphs' advances, up to the last
    // font DICT that some glyph selects and that has a FontMatrix of its own
    // (scale_ for those before it without one); past it, scale_. Empty for
    // a program without such a font DICT.
    std::vector<double> font_dict_scales_;
    // By glyph: the font DICT index plus one, 0 for none.
    std::vector<std::uint16_t> font_dicts_;
    // By font DICT index: the Private DICT's width defaults, none when the
    // font DICT or its Private DICT cannot be read.
    std::vector<std::optional<WidthDefaults>> defaults_;
    // Each distinct Subrs INDEX that some Private DICT names.
    std::vector<std::vector<std::string_view>> subrs_tables_;
};

}  // namespace vornel::font_embedding
