#!/usr/bin/env python3
"""Hostile input for the charstring total: one CID-keyed CFF program of
65,535 glyphs that each read 66,199 charstring steps, every CID shown
by five Type0 fonts.

usage: gen_cff_cid_widths.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one bare CID-keyed CFF
program (a /CIDFontType0C Flate stream) of 65,535 glyphs, glyph g of CID g,
whose charstrings each call a global subroutine of a thousand numbers 66
times (66,199 steps, read whole from the load's total), one font descriptor
with that /FontFile3, and five Type0 fonts (/Identity-H), each with a
CIDFontType0 descendant of its own, that each show CIDs 1 to 65,534 on the
one page; an unreferenced stream fills the rest of the file. Each distinct
glyph reads its 66,199 steps, so the widths of one program alone take
billions of steps: the charstring total of the load ends the validation,
at a number of steps that grows with the file.
"""
import glyph_programs
import pdfwriter

GLYPHS = 65535
FONTS = 5


def build(size):
    program = glyph_programs.program(GLYPHS, glyph_programs.spending_charstring(), glyph_programs.spending_subrs(),
                                     cid_keyed=True)
    objects, font = glyph_programs.cid_keyed_fonts(program)
    shown = glyph_programs.hex_string(range(1, GLYPHS), width=2)
    return glyph_programs.fonts_document(size, objects, [font], shown, count=FONTS)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
