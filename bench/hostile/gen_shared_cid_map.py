#!/usr/bin/env python3
"""Hostile input for the CID map of a shared CID-keyed CFF program:
thousands of Type0 fonts, each with a CIDFontType0 descendant of its own,
sharing one program of 65,535 glyphs and showing one CID each.

usage: gen_shared_cid_map.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one bare CID-keyed CFF
program (a /CIDFontType0C Flate stream) of 65,535 glyphs drawn by endchar
alone, glyph g of CID g, one font descriptor with that /FontFile3, and as
many Type0 fonts (/Identity-H) as fill the file (at most 20,000; an
unreferenced stream fills the rest), each with a CIDFontType0 descendant of
its own (/DW 500, the program's width); every font shows CID 1 on the one
page. A validator that copies the program's
map of every CID for each font spends time in proportion to fonts times
glyphs.
"""
import glyph_programs
import pdfwriter

GLYPHS = 65535


def build(size):
    objects, font = glyph_programs.cid_keyed_fonts(glyph_programs.program(GLYPHS, glyph_programs.ENDCHAR,
                                                                          cid_keyed=True))
    return glyph_programs.fonts_document(size, objects, [font], b"<0001>")


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
