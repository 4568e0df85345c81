#!/usr/bin/env python3
"""Hostile input for the directory entry FreeType keeps of a tag: thousands
of TrueType fonts, each with a /FontFile2 program of its own that declares
65,535 glyphs named in a format 2 'post' table, whose table directory lists
first a 'post' entry that lies past the end of the data.

usage: gen_truetype_post_entry_past_data.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many non-symbolic
TrueType fonts (/WinAnsiEncoding) as fill the file (at most 20,000; an
unreferenced stream fills the rest), each with a font descriptor and a
program of its own, every font showing "AB" on the one page. The programs
are those of gen_truetype_glyph_count_copies.py (a Macintosh (1,0) 'cmap'
subtable alone) with one more directory entry, listed first: 'post' at an
offset past the end of the program. FreeType passes over that entry and
keeps the real 'post' table after it, so its open makes a Unicode charmap
of the 65,535 glyph names; an estimate that takes the first entry of the
tag finds no 'post' table and charges that work nothing.
"""
import struct

import pdfwriter
import program_copies
import sfnt_programs
from gen_truetype_glyph_count_copies import glyph_count_program


def program():
    base = glyph_count_program()
    count = struct.unpack(">H", base[4:6])[0]
    tables = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", base[12 + 16 * i:28 + 16 * i])
        tables.append((tag, base[offset:offset + length]))
    return sfnt_programs.sfnt(tables, first_entries=[(b"post", 0x7FFFFFF0, 32)])


def build(size):
    return program_copies.symbolic_ab_truetype_copies(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
