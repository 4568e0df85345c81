#!/usr/bin/env python3
"""Hostile input for FreeType's reading of the table directory: fonts that
each have a /FontFile2 program of their own whose table directory lists,
after its nine tables, 65,000 entries of distinct tags (offset 0, length 0).

usage: gen_truetype_directory_tags.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many TrueType fonts
(/WinAnsiEncoding) as fill the file (at most 20,000; an unreferenced stream
fills the rest), each with a non-symbolic font descriptor and a program (a
Flate stream with a PNG predictor of about 4 KB) of its own, the programs differing in their last
bytes. FreeType keeps the first entry of each tag, comparing each entry's
tag with every tag kept before it: about 2.1 billion comparisons per
program.
"""
import struct

import pdfwriter
import program_copies
import sfnt_programs

EXTRA = 65000


def program():
    extra = [(struct.pack(">I", 0x20202020 + ((i // 95) << 8) + (i % 95) + (i // (95 * 95) << 16)), 0, 0)
             for i in range(EXTRA)]
    assert len({tag for tag, _, _ in extra}) == EXTRA
    return sfnt_programs.sfnt(sfnt_programs.truetype_tables(), extra)


def build(size):
    copies = sfnt_programs.PredictedCopies(program(), 16)
    return program_copies.winansi_truetype_copies_document(size, copies)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
