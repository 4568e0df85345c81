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

import glyph_programs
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
    widths = b"[" + b" ".join([b"500"] * 256) + b"]"
    return program_copies.distinct_programs_document(
        size,
        lambda i: copies.stream(b"", b"copy %d" % i),
        lambda n: glyph_programs.descriptor(32, b"FontFile2", n),
        lambda n: (b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 0 /LastChar 255 /Widths "
                   + widths + b" /FontDescriptor %d 0 R /Encoding /WinAnsiEncoding >>" % n),
        shown=glyph_programs.hex_string(range(32, 256)))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
