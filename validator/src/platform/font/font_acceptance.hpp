// Whether a font program opens as TrueType/OpenType or as a bare CFF program,
// decided by FreeType with only its TrueType and CFF drivers, and whether
// FreeType's Type 1 driver finds glyphs in a Type 1 program. One
// FontAcceptance serves one inspection and is not shared between threads (a
// FreeType library is not thread-safe); each library is made on first need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct FT_LibraryRec_;

namespace vornel::font_files {

// A copy of an sfnt program in which FreeType checks each subtable of the
// 'cmap' table once per kind of record it tells apart (platform 0; platform
// 2; platform 3 with encoding 0, 1 or 10, each a kind of its own; any
// other) rather than once per record. A new 'cmap' table is inserted right
// after the table directory: the original version, numTables and the
// records FreeType checks, of those of one kind that point at one subtable
// offset the first, their offsets moved past the new records, followed by
// the original table unchanged, padded to four bytes. The directory's
// 'cmap' entry names it and every other entry moves by its padded size, so
// every table keeps its bytes, its alignment, what follows them and its
// place against the end of the data, whatever the order of the tables (a
// reader that reads past a table's end, or past the end of the data, reads
// what it read before). Each subtable keeps its bytes up to the table's end,
// which is all FreeType's check of it reads. None (the program opens as it
// is) unless some record repeats an earlier one so, or when the file is a
// collection, the directory names 'cmap' more than once or the table does
// not lie within the data, the directory's numTables runs past the data
// (FreeType would read the new table as more records), a table starts
// within the directory, or the program has CFF outlines (a 'CFF ' or 'CFF2'
// table, whose negative DICT offsets make FreeType read before the table's
// start).
//
// FreeType opens both alike: it checks the subtable behind every record it
// reads, and turns those that pass into charmaps; the check depends on the
// subtable's bytes from its offset to the table's end alone, and the open's
// success and kind depend on the charmaps only through whether one of some
// kinds exists.
std::optional<std::string> program_with_distinct_cmap_records(std::string_view program);

// Which copy of a program FreeType is given in its place.
enum class FreeTypeCopy {
    // The program as it is.
    None,
    // program_with_distinct_cmap_records, where it makes one.
    DistinctCmapRecords,
    // That, and where FreeType would make a Unicode charmap of the glyph
    // names (sfnt_load_face: no charmap of the 'cmap' table is Unicode or MS
    // Symbol, and the 'post' header loads and is of format 1, 2 or 2.5), a
    // copy whose 'post' header reads version 3.0, of which FreeType makes
    // none: FontAcceptance's open asks only whether face 0 opens and is an
    // sfnt, and the charmap of glyph names cannot change that answer. In
    // FreeType 2.12.1 it fails an open only through a refused allocation:
    // sfnt_load_face ignores No_Unicode_Glyph_Name and Unimplemented_Feature
    // from it, and names that fail to load are skipped (the glyph gets
    // ".notdef"). What it allocates is known before the open (the charmap,
    // a map of (glyphs + 10) x 8 bytes, and the names ttpost.c loads), so the
    // copy is made only where that fits `memory_room`, what FreeType may
    // still hold; otherwise the original is opened, and the refused
    // allocation ends the load as before. The rest of the program keeps
    // every byte FreeType reads and its place: only the four bytes of the
    // version change, and the copy is not made for a collection, for a
    // program with a 'CFF ' or 'CFF2' table (its DICT offsets may read
    // before its start, and FreeType's CFF driver makes a charmap of its own
    // glyph names where the sfnt driver made none), for a version FreeType's
    // TrueType driver does not open, or where the 'post' table starts
    // within the directory or another table FreeType reads reaches the
    // bytes changed (by its length, or by the fixed header FreeType reads
    // of it whatever its length).
    WithoutGlyphNames,
};

// What the copy FreeType opens of `program` changes.
struct FreeTypeOpenPlan {
    // Each 'cmap' record kind and offset once (program_with_distinct_cmap_records).
    bool distinct_cmap_records = false;
    // The 'post' header reads version 3.0.
    bool without_glyph_names = false;
    // With FreeTypeCopy::WithoutGlyphNames, the most the charmap of glyph
    // names of the program as it is holds where its 'post' table has names
    // for FreeType (whether or not its 'cmap' table leaves the charmap to be
    // made); 0 otherwise.
    std::uint64_t glyph_names_memory = 0;
};
// What opening the copy costs beside the open itself, for a program of
// `size` bytes: the copy made and the directory read to plan it, measured at
// 30 to 60 us for programs of 164 to 481 KB (about 0.13 ns a byte, a tenth
// of what a byte of the font part total stands for), so that
// kFreeTypeCopyBytesPerCharge bytes of the program count as one.
inline constexpr std::uint64_t kFreeTypeCopyBytesPerCharge = 8;
constexpr std::uint64_t freetype_copy_bytes(std::uint64_t size) {
    return size / kFreeTypeCopyBytesPerCharge + (size % kFreeTypeCopyBytesPerCharge != 0 ? 1 : 0);
}
struct FreeTypeCharmaps;
// `charmaps`: what freetype_charmaps(program) gives, where the caller knows
// it (the plan asks it otherwise).
FreeTypeOpenPlan plan_freetype_open(std::string_view program, FreeTypeCopy copy, std::uint64_t memory_room,
                                    const FreeTypeCharmaps* charmaps = nullptr);

// The one place that prepares the program FreeType opens in place of
// `program` (the plan of plan_freetype_open, given in `plan` where asked);
// none when it opens the program as it is.
std::optional<std::string> program_freetype_opens(std::string_view program, FreeTypeCopy copy,
                                                  std::uint64_t memory_room, FreeTypeOpenPlan* plan = nullptr);

// The bytes that FreeType's open of the sfnt `program` goes over, estimated
// before the open from our own reading of its bytes:
// - the table directory: its records, each kept entry's tag compared with
//   every tag kept before it (kSfntOpenBytesPerTagComparison a comparison)
//   and the look-ups of tables that go over the kept entries again
//   (kSfntOpenTableLookups of them);
// - a 'CFF2' table's VariationStore (cff2_variation_store_bytes) and font
//   DICTs (cff2_font_dict_bytes), wherever FreeType finds a 'CFF2' table
//   (its CFF driver reads it rather than a 'CFF ' table beside it);
// - the 'name' table (sfnt_name_table_bytes);
// - the strikes of embedded bitmaps (sfnt_open_strike_bytes);
// - the 'cmap' subtables it checks: cmap_subtable_check_bytes per record
//   whose subtable it checks in the program as it opens it (its copy with
//   each record once where that is made, the program itself otherwise)
//   with kSfntOpenBytesPerCharmap for the charmap it makes of it, and 8 per
//   record of the table (read by FreeType, or to make the copy) with
//   kSfntOpenBytesPerRecordLevel per record and level of the sorts that
//   find the distinct kinds and offsets (the log2 of the record count,
//   rounded up).
// The largest value when the estimate passes `ceiling` (at most
// kSfntOpenCheckCeiling; the caller gives what its total has left), where
// it stops: such an open ends the load, so no subtable is checked past what
// the total can pay. 0 when the program is no sfnt. The sfnt is read as
// FreeType reads it (SfntFont::parse_as_freetype); of a pure CFF read
// (freetype_opens_as_pure_cff), the directory and a 'CFF2' table alone.
// `copy` tells whether FreeType opens the copy with each 'cmap' record once
// (FreeTypeCopy::None: the program as it is).
inline constexpr std::uint64_t kSfntOpenBytesPerCharmap = 128;
inline constexpr std::uint64_t kSfntOpenBytesPerRecordLevel = 8;
inline constexpr std::uint64_t kSfntOpenBytesPerTagComparison = 4;
inline constexpr std::uint64_t kSfntOpenTableLookups = 64;
inline constexpr std::uint64_t kSfntOpenCheckCeiling = std::uint64_t{1} << 34;
std::uint64_t sfnt_open_check_bytes(std::string_view program, std::uint64_t ceiling = kSfntOpenCheckCeiling,
                                    FreeTypeCopy copy = FreeTypeCopy::DistinctCmapRecords);
// Its part for reading `records` records and sorting them.
constexpr std::uint64_t sfnt_open_record_bytes(std::uint64_t records) {
    std::uint64_t levels = 0;
    while (levels < 64 && (std::uint64_t{1} << levels) < records) ++levels;
    return (8 + kSfntOpenBytesPerRecordLevel * levels) * records;
}

// The 'name' table's part of sfnt_open_check_bytes, for the table FreeType
// keeps: its open reads, checks and keeps each name record
// (kSfntNameBytesPerRecord each) and, in format 1, each language tag
// record; it then looks up the family and style names, up to
// kSfntNameLookups of them, each look-up walking every record
// (kSfntNameBytesPerLookupRecord each) and reading and converting the
// string it chose (twice the longest string of that name). The first
// kSfntNameOpenAllowance bytes of that are not charged: they are work of a
// few tens of microseconds (about 35 ns a record), which is what every open
// costs FreeType beside it (its face, its drivers' set-up), uncharged too.
// A font's own table (tens to a few hundred records) thus costs nothing;
// one of thousands of records is charged all but the allowance. 0 when
// FreeType refuses the table (its records run past its length) or there is
// none.
inline constexpr std::uint64_t kSfntNameBytesPerRecord = 8;
inline constexpr std::uint64_t kSfntNameLookups = 6;
inline constexpr std::uint64_t kSfntNameBytesPerLookupRecord = 2;
inline constexpr std::uint64_t kSfntNameOpenAllowance = 32768;
std::uint64_t sfnt_name_table_bytes(std::string_view program);

// The strikes of embedded bitmaps FreeType's open reads (sfnt_load_face
// asks each strike's metrics, load_strike_metrics), as tt_face_load_sbit
// counts them: of a 'CBLC', 'EBLC' or 'bloc' table beside a bitmap data
// table, or else of an 'sbix' table, the strikes declared that the table
// holds. Each costs kSfntOpenBytesPerStrike: an 'sbix' strike is a seek
// and a 4-byte read of the program, an 'EBLC' strike its metrics read from
// its 48 bytes in the table and sanitised (40 to 65 ns a strike, 65,535 of
// them a few milliseconds an open, at 1.4-1.5 ns a charged byte). 0 for a
// pure CFF read, which loads no strike.
inline constexpr std::uint64_t kSfntOpenBytesPerStrike = 48;
std::uint64_t sfnt_open_strike_bytes(std::string_view program);

// Whether FreeType reads the sfnt `program` as a pure CFF: an 'OTTO' font
// without a 'head' table, whose CFF driver reads the 'CFF ' or 'CFF2'
// table alone (cff_face_init), loading neither its 'name' and 'post'
// tables nor the charmaps of its 'cmap' table.
bool freetype_opens_as_pure_cff(std::string_view program);

// The table directory's part of sfnt_open_check_bytes: the records, the tag
// comparisons and the look-ups; 0 when the program is no sfnt.
std::uint64_t sfnt_directory_bytes(std::string_view program);

// The bytes FreeType's open reads of the VariationStore of the 'CFF2' table
// that starts at `table_at` in `program`: its header, its data offsets, its
// region list and, for each data offset, the ItemVariationData it names with
// its region indexes, read and kept anew for each offset that names it. The
// reads stop at the end of the program, as FreeType's do. 0 without a
// store.
std::uint64_t cff2_variation_store_bytes(std::string_view program, std::size_t table_at);

// The bytes FreeType's open parses of the font DICTs of the 'CFF2' table
// that starts `table` (which runs on to the end of the program): the FDArray's offsets, each font DICT, and for each the Private
// DICT it names and the offsets of that DICT's local Subrs INDEX (with a
// pointer kept per subroutine), read anew for each font DICT that names
// them. 0 without an FDArray; its header alone when FreeType refuses it
// (more than 256 font DICTs).
std::uint64_t cff2_font_dict_bytes(std::string_view table);

// The charmaps FreeType's open makes of the 'cmap' table it keeps (the
// entry SfntFont::freetype_table names), as far as the open's other steps
// ask about them: each record's subtable is checked as FreeType checks it
// (freetype_keeps_cmap_subtable) and a charmap is made of each that passes.
struct FreeTypeCharmaps {
    // Some charmap is Unicode or MS Symbol (platform 0 or 2, or platform 3
    // with encoding 0, 1 or 10): the sfnt driver then makes none from the
    // glyph names.
    bool unicode_or_symbol = false;
    // Some charmap is (3,1) or of platform 0: the CFF driver then makes
    // none from the glyph names.
    bool windows_or_apple_unicode = false;
};
FreeTypeCharmaps freetype_charmaps(std::string_view program);

// What FreeType's open of the sfnt `program` builds by glyph, estimated
// before the open: nothing where a charmap it makes is Unicode or MS Symbol
// (freetype_charmaps; it frames the tables read by glyph in place); otherwise the Unicode
// charmap it makes from glyph names: the 'post' table it loads, then
// kSfntNameCharmapBytesPerGlyph for each glyph 'maxp' declares (asking the
// glyph's name, reading it and sorting what it found) and, with 'post'
// format 2, twice the length of each glyph's own name. 0 when the program is
// no sfnt, or when it has no glyph names for FreeType (no 'post' header, or
// one of a format other than 1, 2 and 2.5), or when FreeType reads it as a
// pure CFF: FreeType then makes no such charmap. This is the work of the
// program as it is: the copy whose 'post' reads version 3.0
// (FreeTypeCopy::WithoutGlyphNames) makes none. The 'post' and
// 'maxp' tables are those FreeType keeps (SfntFont::freetype_table). It
// runs FreeType's checks of the 'cmap' subtables: sfnt_open_check_bytes,
// which charges them, is spent before it is called.
inline constexpr std::uint64_t kSfntNameCharmapBytesPerGlyph = 32;
std::uint64_t sfnt_open_glyph_bytes(std::string_view program);
// The same, given what freetype_charmaps(program) gives, and at most
// `at_most` (what is counted stops there).
std::uint64_t sfnt_open_glyph_bytes(std::string_view program, const FreeTypeCharmaps& charmaps,
                                    std::uint64_t at_most = std::numeric_limits<std::uint64_t>::max());

// What the FreeType libraries of one FontAcceptance hold, counted block by
// block, and the limit of what they may hold beyond what they held when the
// limit was set. An allocation past the limit is refused (FreeType then fails
// what it was doing with an out-of-memory error) and the refusal is kept
// until the next limit is set.
class FreeTypeMemory {
public:
    FreeTypeMemory() = default;
    FreeTypeMemory(const FreeTypeMemory&) = delete;
    FreeTypeMemory& operator=(const FreeTypeMemory&) = delete;
    // Frees the blocks FreeType still holds: it must go after every library
    // that allocates through it, whose blocks are then lost ones alone.
    ~FreeTypeMemory();

    // From now on FreeType may hold at most `bytes` more than it holds now.
    void limit(std::uint64_t bytes);
    // An allocation was refused since the limit was set.
    bool refused() const { return refused_ != 0; }
    // What FreeType would have held beyond the base at the largest refusal.
    std::uint64_t refused_bytes() const { return refused_; }
    // The most FreeType held beyond the base since the limit was set.
    std::uint64_t peak() const { return peak_; }
    // What FreeType may still hold before the limit refuses.
    std::uint64_t room() const;
    // What FreeType holds now, all libraries together.
    std::uint64_t held() const { return held_; }
    // The bytes FreeType allocated since the limit was set: every block,
    // and each reallocation by what it adds to its block. What an open
    // inflates, copies or builds passes through here, whatever route the
    // open takes.
    std::uint64_t allocated() const { return allocated_; }

    // For the allocator: whether FreeType may hold `bytes` in place of
    // `released`, and the change made.
    bool admit(std::size_t bytes, std::size_t released);
    void hold(std::size_t bytes, std::size_t released);
    // For the allocator: a block joins or leaves the list of live blocks.
    void link(void* block);
    void unlink(void* block);

private:
    friend class FontAcceptance;
    std::uint64_t held_ = 0;
    std::uint64_t base_ = 0;
    std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t peak_ = 0;
    std::uint64_t refused_ = 0;
    std::uint64_t allocated_ = 0;
    // The first block of the list of those FreeType holds.
    void* live_ = nullptr;
    // While a library is made: not counted against the limit.
    bool suspended_ = false;
};

class FontAcceptance {
public:
    FontAcceptance();
    ~FontAcceptance();
    FontAcceptance(const FontAcceptance&) = delete;
    FontAcceptance& operator=(const FontAcceptance&) = delete;

    // Face 0 opens and is an sfnt (TrueType, OpenType, or the first font of
    // a collection).
    bool accepts_sfnt(std::string_view program);
    // The last accepts_sfnt or accepts_bare_cff opened the program with its
    // glyph names after the copy without them was refused under the lowered
    // limit: that open made the charmap of glyph names the copy spares.
    bool opened_glyph_names() const { return opened_glyph_names_; }
    // Face 0 opens and is not an sfnt: a bare CFF program.
    bool accepts_bare_cff(std::string_view program);
    // Both open the copy program_freetype_opens prepares
    // (FreeTypeCopy::WithoutGlyphNames, for what memory() leaves FreeType).
    // Where that copy drops the glyph names, it opens under the limit
    // lowered by the names' memory: not refused there, the original could
    // not have been refused either. Where it is refused, the program opens
    // as its copy with each 'cmap' record once under the limit itself, and
    // is refused or not as it always was.

    // Face 0 of a Type 1 program (plain text or PFB) opens with FreeType's
    // Type 1 driver alone and has glyphs.
    bool finds_type1_glyphs(std::string_view program);

    // The memory FreeType holds for every face opened here and every call
    // made of a face while it is open. A caller limits it before an open
    // (FreeTypeMemory::limit) and asks after the open and the calls it makes
    // of the face whether the limit refused an allocation: a refused open
    // fails like an unreadable program, which it is not. No limit until one
    // is set.
    FreeTypeMemory& memory() { return memory_; }

    // The FreeType library itself (an FT_Library), made on first need, for
    // the faces that the inspection opens with it; null when it cannot be
    // made. It lives as long as this FontAcceptance.
    FT_LibraryRec_* freetype_library();

private:
    enum class Kind { Unreadable, Sfnt, Bare };
    Kind open_face_0(std::string_view program);

    struct Library;
    // Declared before the libraries, which allocate through it until they
    // are gone.
    FreeTypeMemory memory_;
    std::unique_ptr<Library> library_;
    bool unavailable_ = false;  // making the library failed once
    // The library with the Type 1 driver alone, made on first need.
    std::unique_ptr<Library> type1_library_;
    bool type1_unavailable_ = false;
    bool opened_glyph_names_ = false;
};

}  // namespace vornel::font_files
