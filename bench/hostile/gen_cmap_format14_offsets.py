#!/usr/bin/env python3
"""Hostile input for the estimate of FreeType's check of format 14 'cmap'
subtables: fonts that each have a /FontFile2 program of their own whose
'cmap' table has 65,535 (3,1) records at distinct even offsets into 1 MB of
the bytes `00 0E`.

usage: gen_cmap_format14_offsets.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many TrueType fonts
(/WinAnsiEncoding) as fill the file (at most 20,000; an unreferenced stream
fills the rest), each with a non-symbolic font descriptor and a program (a
Flate stream with a PNG predictor of about 7 KB) of its own, the programs differing in their last
bytes. At each record's offset a format 14 subtable starts whose length
(0x000E000E) does not hold the selector records it declares (0x000E000E):
FreeType refuses each at its header. An estimate that walks the selector
records before it looks at the length goes over up to 90,000 records per
offset.
"""
import struct

import fontfiles
import pdfwriter
import program_copies
import sfnt_programs

RECORDS = 65535
FILLER = 1 << 20


def cmap_table():
    first = 4 + 8 * RECORDS
    records = b"".join(struct.pack(">HHI", 3, 1, first + 2 * i) for i in range(RECORDS))
    return struct.pack(">HH", 0, RECORDS) + records + b"\x00\x0e" * (FILLER // 2)


def build(size):
    copies = sfnt_programs.PredictedCopies(fontfiles.truetype_program(glyphs=2, cmap=cmap_table()), 8)
    return program_copies.winansi_truetype_copies_document(size, copies)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
