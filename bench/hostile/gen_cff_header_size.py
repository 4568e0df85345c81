#!/usr/bin/env python3
"""Hostile input for the CFF header's size: Type 1 fonts, each with a
/FontFile3 /Type1C program of its own, gen_cff_long_glyph_names.py's
program (65,535 glyphs all named, but A and B, by one string of 200,000
bytes) whose header declares hdrSize 7, its Name INDEX and everything
after it three bytes later.

usage: gen_cff_header_size.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program (a Flate stream of a few hundred
bytes) of its own, the programs differing in their last bytes; every font
shows "AB". A reader skips to hdrSize for the Name INDEX, as FreeType does
(cff_font_load), and FreeType's open makes its Unicode charmap of the glyph
names, scanning each name to its end; a reader that looks for the Name
INDEX at byte 4 finds no program there and charges none of it.
"""
import fontfiles
import pdfwriter
import program_copies
from gen_cff_long_glyph_names import long_name_program

HEADER_SIZE = 7


def program():
    return fontfiles.cff_moved(long_name_program(), header_size=HEADER_SIZE)


def build(size):
    return program_copies.type1c_copies_document(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
