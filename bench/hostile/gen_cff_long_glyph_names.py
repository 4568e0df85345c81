#!/usr/bin/env python3
"""Hostile input for FreeType's Unicode charmap from glyph names: Type 1
fonts, each with a /FontFile3 /Type1C program of its own whose 65,535
glyphs (but A and B) are all named by one string of 200,000 bytes.

usage: gen_cff_long_glyph_names.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program of its own, every font showing "AB" on
the one page. Each program is a name-keyed CFF program of 65,535 empty
glyphs (CharStrings offsets all equal): glyphs 1 and 2 are A and B, every
other glyph has SID 391, a String INDEX element of 200,000 bytes "x"
(charset format 0). About 330 KB decoded, a few KB of Flate data; the
programs differ in their last bytes. FreeType's open scans every glyph's
name to its end: 65,535 x 200,000 bytes per open.
"""
import struct

import pdfwriter
import program_copies

GLYPHS = 65535
STANDARD_STRINGS = 391
NAME = b"x" * 200_000


def long_name_program():
    """A bare name-keyed CFF program of GLYPHS empty glyphs: .notdef, A, B,
    then glyphs all named NAME."""
    charset = b"\x00" + struct.pack(">HH", 34, 35) + struct.pack(">H", STANDARD_STRINGS) * (GLYPHS - 3)
    return program_copies.name_keyed_cff_program(GLYPHS, [NAME], charset)


def build(size):
    return program_copies.type1c_copies_document(size, long_name_program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
