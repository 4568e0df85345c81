#!/usr/bin/env python3
"""Hostile input for the font DICTs of CID-keyed CFF programs: Type0 fonts,
each with its own copy of a program whose FDArray holds 65,535 font DICTs
that all name one Private DICT, whose Subrs INDEX declares 65,535 empty
subroutines.

usage: gen_cid_font_dict_programs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts
(/Identity-H) as fill the file (at least one, at most 20,000; an
unreferenced stream fills the rest), each with a CIDFontType0 descendant
(/DW 500), a font descriptor and a bare CID-keyed CFF program of its own (a
/CIDFontType0C Flate stream that differs from the others by its name): 256
empty glyphs, glyph g of CID g and font DICT g, 65,535 font DICTs
that name one Private DICT, whose Subrs INDEX holds 65,535 empty
subroutines. Every font shows CID 1 on the one page. A reader that checks
the Subrs INDEX once per font DICT reads it 65,535 times per program.
"""
import pdfwriter
from gen_cid_charset_programs import cid_program, programs_document

GLYPHS = 256
FONT_DICTS = 65535
SUBRS = 65535


def build(size):
    return programs_document(size, lambda k: cid_program(b"H%07d" % k, GLYPHS, FONT_DICTS, SUBRS))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
