#!/usr/bin/env python3
"""Hostile input for the Subrs INDEXes that the font DICTs of CID-keyed CFF
programs share: Type0 fonts, each with its own copy of a program whose 256
font DICTs all name one Private DICT, whose Subrs INDEX declares 65,535
empty subroutines.

usage: gen_cid_shared_subrs_programs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts
(/Identity-H) as fill the file (at most 20,000; an unreferenced stream fills
the rest), each with a CIDFontType0 descendant (/DW 500), a font descriptor
and a bare CID-keyed CFF program of its own (a /CIDFontType0C Flate stream
of about 1.4 KB that differs from the others by its name): 256 empty
glyphs, glyph g of CID g and font DICT g, 256 font DICTs that name one
Private DICT, whose Subrs INDEX holds 65,535 empty subroutines (64 KB of
offsets). Every font shows CID 1 on the one page. A reader that reads the
Subrs INDEX once per font DICT, and keeps a copy for each, reads and keeps
256 times what the program holds; FreeType's open of the program reads it
256 times as well.
"""
import pdfwriter
from gen_cid_charset_programs import cid_program, programs_document

GLYPHS = 256
FONT_DICTS = 256
SUBRS = 65535


def build(size):
    return programs_document(size, lambda k: cid_program(b"H%07d" % k, GLYPHS, FONT_DICTS, SUBRS))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
