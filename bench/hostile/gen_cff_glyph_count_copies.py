#!/usr/bin/env python3
"""Hostile input for the opening of bare CFF programs: thousands of Type 1
fonts, each with a /FontFile3 /Type1C program of its own that declares
65,535 glyphs in a few hundred bytes of Flate data.

usage: gen_cff_glyph_count_copies.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program of its own, every font showing "AB" on
the one page. Each program is a name-keyed CFF program of 65,535 glyphs
whose CharStrings INDEX has offsets of one byte, all equal (every charstring
empty), and whose charset (format 0) names glyphs 1 and 2 A and B and every
other glyph "space": about 200
KB decoded, about 400 bytes of Flate data. The programs differ in their
last bytes. A validator whose opening of a program, or whose glyph lookup of
it, costs a step per declared glyph spends 65,535 steps for every few
hundred bytes of input.
"""
import struct

import pdfwriter
import program_copies

GLYPHS = 65535


def glyph_count_program():
    """A bare name-keyed CFF program of GLYPHS empty glyphs: A, B, then
    glyphs named by SID 1 ("space")."""
    # Glyphs 1 and 2 are A and B (SIDs 34 and 35), the others "space".
    charset = b"\x00" + struct.pack(">HH", 34, 35) + struct.pack(">H", 1) * (GLYPHS - 3)
    return program_copies.name_keyed_cff_program(GLYPHS, [], charset)


def build(size):
    return program_copies.type1c_copies_document(size, glyph_count_program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
