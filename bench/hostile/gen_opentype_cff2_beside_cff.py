#!/usr/bin/env python3
"""Hostile input for the choice between 'CFF ' and 'CFF2': fonts that each
have an OpenType program (/FontFile3 /Subtype /OpenType) of their own with
a small valid 'CFF ' table and, beside it, a 'CFF2' table whose 256 font
DICTs all name one Private DICT of 4 MB.

usage: gen_opentype_cff2_beside_cff.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many TrueType fonts
(/WinAnsiEncoding) as fill the file (at most 20,000; an unreferenced stream
fills the rest), each with a non-symbolic font descriptor and a program (a
Flate stream of about 7 KB) of its own, the programs differing in their
last bytes. FreeType's CFF driver reads 'CFF2' wherever it finds one, and
parses the 4 MB Private DICT (two million StdHW operators) once per font
DICT, 1 GB per open; an estimate that charges the 'CFF ' table where there
is one charges none of it.
"""
import struct

import fontfiles
import pdfwriter
import program_copies
import sfnt_programs
from gen_cff2_shared_private_operators import cff2_table, shared_private

FONT_DICTS = 256
PRIVATE = b"\x8b\x0a" * (2 << 20)  # 0 StdHW, 4 MB


def program():
    tables = [(tag, table) for tag, table in sfnt_programs.truetype_tables() if tag not in (b"glyf", b"loca", b"maxp")]
    tables.append((b"maxp", struct.pack(">IH", 0x00005000, 2)))
    tables.append((b"CFF ", fontfiles.cff_program(2)))
    tables.append((b"CFF2", cff2_table(shared_private(PRIVATE), FONT_DICTS)))
    tables.sort()
    return sfnt_programs.sfnt(tables, version=0x4F54544F)


def build(size):
    return program_copies.winansi_opentype_copies_document(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
