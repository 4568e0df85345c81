#!/usr/bin/env python3
"""Hostile input for the glyph lookup of non-symbolic TrueType fonts: one
/FontFile2 program whose 'cmap' table has 65,535 distinct (3,1) subtables,
shared by thousands of fonts that each show 224 codes.

usage: gen_truetype_unicode_subtables.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): the program (a Flate
stream) whose 'cmap' table has 65,535 (3,1) records, each pointing at a
subtable of its own: format 4 subtables that map only 0xFFFF, and last a
format 13 one that maps every character from U+0020 on to glyph 1 (as wide
as the fonts say), one non-symbolic font descriptor of it, one /Widths
array, and as many TrueType fonts (/WinAnsiEncoding) as fill the file (at
most 20,000; an unreferenced stream fills the rest); every font shows the
codes 32 to 255 on the one page. Every code finds its glyph in the last
subtable, so a validator that looks each code up again for every font asks
every subtable per font and code.
"""
import struct

import fontfiles
import glyph_programs
import pdfwriter

SUBTABLES = 65535


def cmap_table(subtables):
    """A 'cmap' table of `subtables` (3,1) records, each with a subtable of
    its own: format 4 ones holding only the closing segment, then a format 13
    one mapping U+0020 to U+FFFF to glyph 1."""
    empty = (struct.pack(">HHHHHHH", 4, 24, 0, 2, 0, 0, 0) + struct.pack(">H", 0xFFFF) + b"\0\0" +
             struct.pack(">HHH", 0xFFFF, 1, 0))
    last = struct.pack(">HHIII", 13, 0, 28, 0, 1) + struct.pack(">III", 0x20, 0xFFFF, 1)
    first = 4 + 8 * subtables
    records = b"".join(struct.pack(">HHI", 3, 1, first + len(empty) * i) for i in range(subtables))
    return struct.pack(">HH", 0, subtables) + records + empty * (subtables - 1) + last


def build(size):
    program_number = fontfiles.FIRST_OBJECT
    objects = [
        fontfiles.stream(b"", fontfiles.truetype_program(glyphs=2, cmap=cmap_table(SUBTABLES))),
        glyph_programs.descriptor(32, b"FontFile2", program_number),
        b"[" + b" ".join([b"500"] * 256) + b"]",
    ]
    font = (b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 0 /LastChar 255 /Widths %d 0 R "
            b"/FontDescriptor %d 0 R /Encoding /WinAnsiEncoding >>" % (program_number + 2, program_number + 1))
    return glyph_programs.fonts_document(size, objects, [font], glyph_programs.hex_string(range(32, 256)))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
