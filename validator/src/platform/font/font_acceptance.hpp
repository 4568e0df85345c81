// Whether a font program opens as TrueType/OpenType or as a bare CFF program,
// decided by FreeType with only its TrueType and CFF drivers, and whether
// FreeType's Type 1 driver finds glyphs in a Type 1 program. One
// FontAcceptance serves one inspection and is not shared between threads (a
// FreeType library is not thread-safe); each library is made on first need.
#pragma once

#include <cstdint>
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
// not lie within the data, a table starts within the directory, or the
// program has CFF outlines (a 'CFF ' or 'CFF2' table, whose negative DICT
// offsets make FreeType read before the table's start).
//
// FreeType opens both alike: it checks the subtable behind every record it
// reads, and turns those that pass into charmaps; the check depends on the
// subtable's bytes from its offset to the table's end alone, and the open's
// success and kind depend on the charmaps only through whether one of some
// kinds exists.
std::optional<std::string> program_with_distinct_cmap_records(std::string_view program);

// The bytes that FreeType's open of `program` goes over while it checks the
// 'cmap' subtables, estimated before the open from the records and the
// subtables' headers: cmap_subtable_check_bytes per record whose subtable
// it checks in the program as it opens it (its copy with each record once
// where that is made, the program itself otherwise) with
// kSfntOpenBytesPerCharmap for the charmap it makes of it, and 8 per record
// of the table (read by FreeType, or to make the copy). 0 when the program
// is no sfnt or has no 'cmap' table FreeType reads.
inline constexpr std::uint64_t kSfntOpenBytesPerCharmap = 128;
std::uint64_t sfnt_open_check_bytes(std::string_view program);

// What FreeType's open of the sfnt `program` builds per glyph that 'maxp'
// declares, estimated before the open: its tables by glyph and, where no
// charmap is Unicode, a Unicode charmap made from every glyph's 'post' name;
// kSfntOpenBytesPerGlyph a glyph. 0 when the program is no sfnt or has no
// 'maxp' table that gives a count.
inline constexpr std::uint64_t kSfntOpenBytesPerGlyph = 32;
std::uint64_t sfnt_open_glyph_bytes(std::string_view program);

class FontAcceptance {
public:
    FontAcceptance();
    ~FontAcceptance();
    FontAcceptance(const FontAcceptance&) = delete;
    FontAcceptance& operator=(const FontAcceptance&) = delete;

    // Face 0 opens and is an sfnt (TrueType, OpenType, or the first font of
    // a collection).
    bool accepts_sfnt(std::string_view program);
    // Face 0 opens and is not an sfnt: a bare CFF program.
    bool accepts_bare_cff(std::string_view program);

    // Face 0 of a Type 1 program (plain text or PFB) opens with FreeType's
    // Type 1 driver alone and has glyphs.
    bool finds_type1_glyphs(std::string_view program);

    // The FreeType library itself (an FT_Library), made on first need, for
    // the faces that the inspection opens with it; null when it cannot be
    // made. It lives as long as this FontAcceptance.
    FT_LibraryRec_* freetype_library();

private:
    enum class Kind { Unreadable, Sfnt, Bare };
    Kind open_face_0(std::string_view program);

    struct Library;
    std::unique_ptr<Library> library_;
    bool unavailable_ = false;  // making the library failed once
    // The library with the Type 1 driver alone, made on first need.
    std::unique_ptr<Library> type1_library_;
    bool type1_unavailable_ = false;
};

}  // namespace vornel::font_files
