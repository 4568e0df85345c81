#!/usr/bin/env python3
"""Hostile input for FreeType's parse of shared Private DICTs: Type0 fonts,
each with its own copy of a CID-keyed CFF program of 256 font DICTs that
all name one Private DICT of 1 MB of "8b 06" pairs (BlueValues 0, 500,000
times).

usage: gen_cid_private_operators.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts
(/Identity-H) as fill the file (at least one, at most 20,000; an
unreferenced stream fills the rest), each with a CIDFontType0 descendant
(/DW 500), a font descriptor and a bare CID-keyed CFF program of its own (a
/CIDFontType0C Flate stream of a few KB that differs from the others by its
name): 256 empty glyphs, glyph g of CID g and font DICT g, 256 font DICTs
naming one Private DICT of 500,000 pairs "8b 06". FreeType's open parses
the Private DICT once per font DICT: 256 MB per program, which a charge
that counts it once does not see.
"""
import pdfwriter
from gen_cid_charset_programs import cid_program, programs_document

GLYPHS = 256
FONT_DICTS = 256
PRIVATE = b"\x8b\x06" * 500_000


def build(size):
    return programs_document(size, lambda k: cid_program(b"P%07d" % k, GLYPHS, FONT_DICTS, 0, PRIVATE))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
