#!/usr/bin/env python3
"""Hostile input for the opening of TrueType programs: thousands of
TrueType fonts, each with a /FontFile2 program of its own whose 'maxp' and
'post' tables declare 65,535 glyphs in a few hundred bytes of Flate data.

usage: gen_truetype_glyph_count_copies.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many non-symbolic
TrueType fonts (/WinAnsiEncoding) as fill the file (at most 20,000; an
unreferenced stream fills the rest), each with a font descriptor and a
program of its own, every font showing "AB" on the one page. Each program
declares 65,535 glyphs in 'maxp', has a 'post' table of format 2 naming
every glyph (glyph name index 0, ".notdef", for all but A and B) and a
'cmap' table whose only subtable is a Macintosh (1,0) one mapping A and B,
so that no subtable maps Unicode; its 'loca' and 'hmtx' tables are short.
About 130 KB decoded, a few hundred bytes of Flate data; the programs differ
in their last bytes. A validator whose opening of a program builds a
Unicode map from every declared glyph's name spends 65,535 steps for every
few hundred bytes of input.
"""
import struct

import fontfiles
import pdfwriter
import program_copies
import sfnt_programs

GLYPHS = 65535


def _be16(value):
    return struct.pack(">H", value & 0xFFFF)


def glyph_count_program():
    """A TrueType program declaring GLYPHS glyphs, with a format 2 'post'
    table and a (1,0) format 0 'cmap' subtable alone."""
    program = fontfiles.truetype_program()
    # The tables of the minimal program, by tag.
    count = struct.unpack(">H", program[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", program[12 + 16 * i:28 + 16 * i])
        tables[tag] = program[offset:offset + length]
    tables[b"maxp"] = tables[b"maxp"][:4] + _be16(GLYPHS) + tables[b"maxp"][6:]
    # Format 2: glyph 0 .notdef, glyphs 1 and 2 A and B (Macintosh names 36
    # and 37), every other glyph .notdef (index 0).
    indexes = [0, 36, 37] + [0] * (GLYPHS - 3)
    tables[b"post"] = struct.pack(">I", 0x00020000) + bytes(28) + _be16(GLYPHS) + \
        b"".join(_be16(i) for i in indexes)
    mac = bytearray(256)
    mac[0x41], mac[0x42] = 1, 2
    format0 = _be16(0) + _be16(262) + _be16(0) + bytes(mac)
    tables[b"cmap"] = _be16(0) + _be16(1) + _be16(1) + _be16(0) + struct.pack(">I", 12) + format0
    return sfnt_programs.sfnt(sorted(tables.items()))


def build(size):
    copies = program_copies.FlateCopies(glyph_count_program())
    return program_copies.symbolic_ab_truetype_document(size, lambda i: copies.stream(b"", b"copy %d" % i))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
