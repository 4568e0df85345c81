#!/usr/bin/env python3
"""Hostile input for the charge of FreeType's parse of 'CFF2' Private
DICTs: three fonts, each with an OpenType program (/FontFile3 /Subtype
/OpenType) of its own whose 'CFF2' FDArray holds 256 font DICTs that all
name one Private DICT of 240 KB of an operator FreeType does not know (byte
14), and an unreferenced stream filling the rest of the file.

usage: gen_cff2_private_operator_programs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic). FreeType's open parses
the Private DICT once per font DICT and looks each operator up in its whole
table of DICT fields: 61 MB of DICT data and 63 million look-ups per
program, which a charge of a byte per byte of DICT data puts at 61 MB.
"""
import pdfwriter
from gen_cff2_shared_private_operators import cff2_table, document, program, shared_private

PRIVATE = b"\x0e" * (240 << 10)


def build(size):
    return document(size, program(cff2_table(shared_private(PRIVATE))), most=3)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
