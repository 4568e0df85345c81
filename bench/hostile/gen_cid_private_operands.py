#!/usr/bin/env python3
"""Hostile input for the estimate of a CID-keyed CFF program's open: Type0
fonts, each with its own copy of a program of 256 font DICTs that all name
one Private DICT of 1 MB of the byte 0x8b (operands, no operator).

usage: gen_cid_private_operands.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts
(/Identity-H) as fill the file (at least one, at most 20,000; an
unreferenced stream fills the rest), each with a CIDFontType0 descendant
(/DW 500), a font descriptor and a bare CID-keyed CFF program of its own (a
/CIDFontType0C Flate stream of a few KB that differs from the others by its
name): 256 empty glyphs, glyph g of CID g and font DICT g, 256 font DICTs
naming one Private DICT of 1,000,000 bytes 0x8b. FreeType's DICT parser
stops at the 97th operand and the open fails; an estimate that parses the
Private DICT once per font DICT, and again at each open, reads 256 MB per
program.
"""
import pdfwriter
from gen_cid_charset_programs import cid_program, programs_document

GLYPHS = 256
FONT_DICTS = 256
PRIVATE = b"\x8b" * 1_000_000


def build(size):
    return programs_document(size, lambda k: cid_program(b"O%07d" % k, GLYPHS, FONT_DICTS, 0, PRIVATE))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
