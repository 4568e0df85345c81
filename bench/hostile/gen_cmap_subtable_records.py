#!/usr/bin/env python3
"""Hostile input for TrueType 'cmap' subtables: one /FontFile2 program
whose 'cmap' table has 65,535 (3,0) encoding records that all point at one
format 4 subtable of 32,767 segments, shared by thousands of TrueType
fonts.

usage: gen_cmap_subtable_records.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): the program (a Flate
stream), two font descriptors of it (one symbolic, one non-symbolic), one
/Widths array, one /Encoding with /Differences, and as many TrueType fonts
as fill the file (at most 20,000; an unreferenced stream fills the rest),
alternately symbolic (without /Encoding) and non-symbolic (WinAnsiEncoding
with /Differences); every font shows the codes 1 to 255 on the one page. A validator that checks the
subtable again for every record it reads spends records times segments
per program, and again per font and per code.
"""
import struct

import fontfiles
import glyph_programs
import pdfwriter

RECORDS = 65535
SEGMENTS = 32767


def cmap_table(records, segments):
    """A 'cmap' table of `records` (3,0) records all pointing at one format 4
    subtable of `segments` segments: segment i maps code 2i to glyph 1, the
    last one 0xFFFF."""
    subtable_at = 4 + 8 * records
    codes = [2 * i for i in range(segments - 1)] + [0xFFFF]
    ends = b"".join(struct.pack(">H", c) for c in codes)
    starts = ends
    deltas = b"".join(struct.pack(">H", (1 - c) & 0xFFFF) for c in codes)
    offsets = bytes(2 * segments)
    body = struct.pack(">HHHHH", 0, 2 * segments, 0, 0, 0) + ends + b"\0\0" + starts + deltas + offsets
    subtable = struct.pack(">HH", 4, min(0xFFFF, 4 + len(body))) + body
    return (struct.pack(">HH", 0, records) + struct.pack(">HHI", 3, 0, subtable_at) * records + subtable)


def build(size, cmap=cmap_table):
    """The document; `cmap(records, segments)` writes the program's 'cmap'
    table."""
    program_number = fontfiles.FIRST_OBJECT
    symbolic_number = program_number + 1
    nonsymbolic_number = program_number + 2
    widths_number = program_number + 3
    encoding_number = program_number + 4
    objects = [
        fontfiles.stream(b"", fontfiles.truetype_program(cmap=cmap(RECORDS, SEGMENTS))),
        glyph_programs.descriptor(4, b"FontFile2", program_number),
        glyph_programs.descriptor(32, b"FontFile2", program_number),
        b"[" + b" ".join([b"500"] * 256) + b"]",
        b"<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >>",
    ]
    fonts = [
        (b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 0 /LastChar 255 /Widths %d 0 R "
         b"/FontDescriptor %d 0 R >>" % (widths_number, symbolic_number)),
        (b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 0 /LastChar 255 /Widths %d 0 R "
         b"/FontDescriptor %d 0 R /Encoding %d 0 R >>" % (widths_number, nonsymbolic_number, encoding_number)),
    ]
    return glyph_programs.fonts_document(size, objects, fonts, glyph_programs.hex_string(range(1, 256)))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
