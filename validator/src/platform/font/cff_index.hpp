// A CFF program's header and INDEXes as FreeType 2.12.1's CFF driver reads
// them at the open (cffload.c cff_font_load, cff_index_init,
// cff_index_access_element): where the Name INDEX begins, and an INDEX read
// by its count, offset size and last offset alone. The checks of whether
// FreeType takes a program and the estimates of its open's work read
// programs through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vornel::font_files {

// Where the Name INDEX of a CFF program begins, as FreeType's open finds it:
// at the header size its header declares (byte 2), which may exceed the
// four bytes of the header's own fields (a reader skips to it). None for a
// header that FreeType refuses: a major version other than 1, a header
// size below 4 or past the end of the program, an offset size (byte 3)
// above 4, or fewer than four bytes. Every reader of CFF programs starts
// from it.
std::optional<std::size_t> cff_name_index_at(std::string_view program);

// An INDEX as FreeType's open reads it (cff_index_init): its count, offset
// size and last offset, with its offsets and data within the program; the
// offsets between are not read until an element is.
struct FreeTypeCffIndex {
    std::uint64_t count = 0;
    std::size_t off_size = 0;
    // Where its offsets begin, and the byte before its data (offsets count
    // from 1 there).
    std::size_t offsets_at = 0;
    std::size_t base = 0;
    // Its data's size (the last offset less 1), and the first byte after it.
    std::uint64_t data_size = 0;
    std::size_t end = 0;

    // Offset `i` (of 0 to count) as written.
    std::uint64_t offset(std::string_view program, std::uint64_t i) const;
};

// The INDEX at `at` of `program`; none where FreeType's reading fails: an
// offset size outside 1-4, a last offset of 0, offsets or data past the
// end of the program.
std::optional<FreeTypeCffIndex> freetype_cff_index(std::string_view program, std::size_t at);

// Element 0 of an INDEX as FreeType reads it (cff_index_access_element):
// from its first offset to the next nonzero one, cut at the end of the
// program; empty when the first offset is 0 or the next is not past it.
// None when the INDEX has no element. The offsets read are at most the
// count.
std::optional<std::string_view> freetype_cff_first_element(std::string_view program, const FreeTypeCffIndex& index);

}  // namespace vornel::font_files
