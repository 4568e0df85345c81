#!/usr/bin/env python3
"""Hostile input for the glyph lookups kept of bare CFF programs: Type 1
fonts, each with a /FontFile3 /Type1C program of its own whose 65,535
glyphs all have names of their own.

usage: gen_cff_glyph_name_copies.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program of its own, every font showing "AB" on
the one page. Each program is a name-keyed CFF program of 65,535 empty
glyphs (CharStrings offsets all equal): glyphs 1 and 2 are A and B, every
other glyph has a custom name of two bytes of its own (a String INDEX of
65,144 elements, charset format 2). About 330 KB decoded, tens of KB of
Flate data; the programs differ in their last bytes. A validator that keeps
every glyph name of every program for the whole inspection holds tens of
bytes per name, more than the input gives.
"""
import struct

import pdfwriter
import program_copies

GLYPHS = 65535
STANDARD_STRINGS = 391


def glyph_name_program():
    """A bare name-keyed CFF program of GLYPHS empty glyphs: .notdef, A, B,
    then custom names of two bytes each."""
    customs = [bytes([0x61 + (k // 26) % 26, 0x61 + k % 26]) + b"%d" % (k // 676) for k in range(GLYPHS - 3)]
    # Format 2: A and B (SIDs 34 and 35), then the custom strings in order.
    charset = b"\x02" + struct.pack(">HH", 34, 1) + struct.pack(">HH", STANDARD_STRINGS, GLYPHS - 4)
    return program_copies.name_keyed_cff_program(GLYPHS, customs, charset)


def build(size):
    return program_copies.type1c_copies_document(size, glyph_name_program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
