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
//   program, so a WOFF2 whose flavor is 'wOFF' is unwrapped twice. What it
//   made replaces the program for the drivers that follow and for the
//   resource fork route below.
// - A Mac resource fork is tried (load_mac_face) when the TrueType driver
//   and then the CFF driver refused the program as of an unknown format, or
//   one of them stopped on a read past its end: first as a MacBinary file,
//   then as a resource fork from byte 0. When the map holds 'POST'
//   resources FreeType hands them to the Type 1 driver and looks no
//   further; that driver is not loaded, so the open fails. Else the first
//   'sfnt' resource is opened by the TrueType driver alone (the CFF driver
//   alone when it starts with 'OTTO'), which unwraps a WOFF or WOFF2
//   resource and reads what it made, and tries no fork again.
//   Every route there that this unwrapping follows:
//   1. No sfnt tag: the CFF driver's reading of a bare CFF's header and Name
//      INDEX fails (a program of fewer than four bytes too).
//   2. A TrueType version (0x00010000, 0x00020000, 'true', 0xA5'kbd',
//      0xA5'lst') whose directory check_table_dir refuses: no entry that
//      fits, an offset table past the end, a 'head' or 'bhed' under 54
//      bytes, or none of 'head', 'bhed' and 'SING' with 'META'. The CFF
//      driver then reads it as a bare CFF of version 0, 't' or 0xA5.
//   3. The same versions whose directory is taken but whose loading
//      (sfnt_load_face) finds no 'head' where it needs one: 'SING' and
//      'META' stand in for it in the check alone, and 'bhed' stands in only
//      for a font with no 'glyf', 'CFF ' or 'CFF2' and no 'sbix'.
//   4. The same versions whose 'hhea' or 'vhea' header, read as 36 bytes
//      from its table's start, runs past the end (a failed read).
//   5. A 'typ1' sfnt whose directory check_table_dir takes or refuses: its
//      version is no TrueType driver's, and the CFF driver refuses it.
//   6. An 'OTTO' sfnt whose directory sfnt_init_face cannot load (numTables
//      0, or the directory past the end): the CFF driver reads it as a bare
//      CFF of version 'O'.
//   7. A MacBinary file whose fork's 'sfnt' resource the driver opening it
//      refuses as of an unknown format (an unknown tag, after the
//      TrueType driver's unwrapping; an 'OTTO' that driver reaches through
//      a WOFF; an 'OTTO' resource whose directory fails; a 'typ1' or
//      TrueType resource whose directory has no entry that fits): FreeType
//      reads the whole file again as a resource fork from byte 0.
//   Each of 1 to 6 applies to what a WOFF or WOFF2 unwrapping made as well.
// - A 'typ1' sfnt with no 'head' ('bhed', 'SING'+'META'): FreeType hands its
//   'TYP1' or 'CID ' table to the Type 1 or CID driver, which is not loaded,
//   and so opens the table with the drivers it has; the same for a 'typ1'
//   resource of a resource fork.
// - WOFF2's transformed 'glyf' and 'loca' are stood in for by zeros of the
//   lengths FreeType writes for them ('glyf' its declared length, 'loca' one
//   zero offset per glyph in the declared format), after FreeType's checks
//   of the transform's header; the glyph data is not rebuilt, and its work is
//   charged by a bound. A transformed 'hmtx' is rebuilt, its left side
//   bearings from the stood-in glyphs as zeros. With these the sfnt's
//   checksums and the bytes FreeType overwrites with the font checksum
//   (8 to 11 of the header) may differ from FreeType's; every other table and
//   the directory's tags, offsets and lengths are FreeType's byte for byte.
// - Not followed (the program is taken as FreeType opens it first; what
//   FreeType then allocates is still spent from the load's total of its
//   allocations, which needs no model of the route):
//   a 'ttcf' collection whose first face the drivers refuse; a WOFF or
//   WOFF2 whose header or directory reads run past its end; a 'typ1'
//   program or resource whose PostScript table no driver opens (FreeType
//   then goes on to the resource fork route, or reads the 'typ1' resource
//   itself); a bare CFF whose reading fails after its Name INDEX.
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
    // input read and the bytes inflated or decompressed from it (its work
    // follows its output), checksums, and the bound of a WOFF2 glyph
    // rebuild.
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
