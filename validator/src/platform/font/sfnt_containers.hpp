// The wrappers around an sfnt that FreeType 2.12.1 takes off before it reads
// a font: WOFF (zlib), WOFF2 (Brotli), a Mac resource fork or dfont, and a
// MacBinary file holding one. unwrap_sfnt_container gives the sfnt FreeType
// goes on to open, read with FreeType's own checks, so that the charges of
// an open read the program FreeType reads, and counts the work of the
// unwrapping itself. Pure over the bytes; memory bounded by max_decoded and
// by the size of the input.
//
// How FreeType comes to each (face 0 of a memory face, a library holding the
// TrueType and CFF drivers alone):
// - 'wOFF' or 'wOF2' as the first four bytes: the sfnt driver unwraps the
//   program (sfwoff.c, sfwoff2.c) and reads what it made as it reads any
//   program, so a WOFF2 whose flavor is 'wOFF' is unwrapped twice.
// - A Mac resource fork is tried only when every driver refused the program
//   as of an unknown format or ran off its end (FT_Open_Face, load_mac_face):
//   first as a MacBinary file, then as a resource fork from byte 0. When the
//   map holds 'POST' resources FreeType hands them to the Type 1 driver and
//   looks no further; that driver is not loaded, so the open fails. Else the
//   first 'sfnt' resource is opened by the TrueType driver alone (the CFF
//   driver alone when it starts with 'OTTO'). The drivers' refusal is
//   followed for programs that start with no tag the sfnt driver takes
//   (with the CFF driver's reading of a bare CFF's header and Name INDEX),
//   and for 0x00010000 and 0x00020000 programs whose table directory FreeType
//   refuses (no entry that fits, or no 'head', 'bhed' or 'SING'+'META').
// - A 'typ1' sfnt with no 'head' ('bhed', 'SING'+'META'): FreeType hands its
//   'TYP1' or 'CID ' table to the Type 1 or CID driver, which is not loaded,
//   and so opens the table with the drivers it has; the same for a 'typ1'
//   resource of a resource fork. A 'typ1' sfnt opens no other way.
// - WOFF2's transformed 'glyf' and 'loca' are stood in for by zeros of the
//   lengths FreeType writes for them ('glyf' its declared length, 'loca' one
//   zero offset per glyph in the declared format), after FreeType's checks
//   of the transform's header; the glyph data is not rebuilt, and its work is
//   charged by a bound. A transformed 'hmtx' is rebuilt, its left side
//   bearings from the stood-in glyphs as zeros. With these the sfnt's
//   checksums and the bytes FreeType overwrites with the font checksum
//   (8 to 11 of the header) may differ from FreeType's; every other table and
//   the directory's tags, offsets and lengths are FreeType's byte for byte.
// - Not followed (the program is taken as FreeType opens it first): a
//   0x00010000 or 0x00020000 program whose directory FreeType takes but whose
//   TrueType reading then fails for a missing table, a bare CFF header whose
//   reading fails after its Name INDEX, and a MacBinary file whose sfnt the
//   TrueType driver refuses as of an unknown format (FreeType then reads the
//   whole file as a resource fork from byte 0).
// FreeType 2.12.1 loses the stream record (80 bytes) of each resource it
// opens that is a WOFF or WOFF2 (woff_open_font frees the stream it replaces
// as an external one): FontAcceptance's FreeTypeMemory frees it with the
// libraries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vornel::font_files {

// Type1Sfnt: a 'typ1' sfnt, whose PostScript table FreeType opens.
enum class SfntContainer { None, Woff, Woff2, ResourceFork, MacBinary, Type1Sfnt };

enum class SfntDriver { Any, TrueType, Cff };

struct UnwrappedSfnt {
    // None: not a container FreeType unwraps; it opens the program as it is.
    // Otherwise the outermost wrapper FreeType took the program for.
    SfntContainer container = SfntContainer::None;
    // The sfnt FreeType opens after unwrapping; empty when its unwrapping
    // fails (FreeType then fails the open) or stopped at max_decoded.
    std::string sfnt;
    // Bytes inflated, decompressed or copied out, as FreeType makes them,
    // including those of an unwrapping that then fails.
    std::uint64_t decoded_bytes = 0;
    // FreeType's unwrapping work beyond that, in bytes of the font part
    // total: directories and resource maps read, their sorts, compressed
    // input read, checksums, and the bound of a WOFF2 glyph rebuild.
    std::uint64_t work_bytes = 0;
    // The unwrapping would produce more than max_decoded bytes: it stopped
    // there, decoded_bytes is max_decoded and `sfnt` is empty. So too after
    // eight unwrappings in a row (a WOFF2 whose face is a WOFF whose flavor
    // is 'wOF2', and so on).
    bool over_limit = false;
    // The drivers FreeType opens `sfnt` with: a resource fork's 'sfnt'
    // resource is opened by one driver, the CFF driver when the resource
    // starts with 'OTTO', else the TrueType driver (which also unwraps a
    // WOFF or WOFF2 resource and then reads what it made), never as a bare
    // CFF. Otherwise the drivers in their order, as for any program.
    SfntDriver driver = SfntDriver::Any;
};

UnwrappedSfnt unwrap_sfnt_container(std::string_view program, std::uint64_t max_decoded);

}  // namespace vornel::font_files
