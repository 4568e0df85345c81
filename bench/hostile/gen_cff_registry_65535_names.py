#!/usr/bin/env python3
"""Hostile input for the CID-keyed question of bare CFF programs: four Type
1 fonts, each with a /FontFile3 /Type1C program of its own whose Top DICT
holds "65535 0 0 ROS" and whose 65,535 glyphs (but A and B) are all named
by one string of 65,535 bytes; an unreferenced stream fills the rest of the
file.

usage: gen_cff_registry_65535_names.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic). FreeType takes a program
whose ROS gives registry 65535 for name-keyed, as one without ROS: its open
makes a Unicode charmap from the glyph names and scans every glyph's name
to its end, 65,535 x 65,535 bytes per open. An estimate that takes any ROS
for CID-keyed charges none of it.
"""
import struct

import fontfiles
import pdfwriter
import program_copies

GLYPHS = 65535
STANDARD_STRINGS = 391
NAME = b"x" * 65535
FONTS = 4


def registry_65535_program():
    """A bare CFF program of GLYPHS empty glyphs whose Top DICT starts with
    "65535 0 0 ROS": .notdef, A, B, then glyphs all named NAME."""
    charset = b"\x00" + struct.pack(">HH", 34, 35) + struct.pack(">H", STANDARD_STRINGS) * (GLYPHS - 3)
    head = b"\x01\x00\x04\x01" + fontfiles.cff_index([b"Hostile"])
    indexes = fontfiles.cff_index([NAME]) + fontfiles.cff_index([])
    charstrings = struct.pack(">HB", GLYPHS, 1) + b"\x01" * (GLYPHS + 1)
    private = b"\xf8\x88\x14"  # defaultWidthX 500
    ros = fontfiles.cff_operand(65535) + fontfiles.cff_operand(0) + fontfiles.cff_operand(0) + b"\x0c\x1e"

    def top(charset_at, charstrings_at, private_at):
        return (ros + fontfiles.cff_operand(charset_at) + b"\x0f" + fontfiles.cff_operand(charstrings_at) +
                b"\x11" + fontfiles.cff_operand(len(private)) + fontfiles.cff_operand(private_at) + b"\x12")

    charset_at = len(head) + len(fontfiles.cff_index([top(0, 0, 0)])) + len(indexes)
    charstrings_at = charset_at + len(charset)
    private_at = charstrings_at + len(charstrings)
    return (head + fontfiles.cff_index([top(charset_at, charstrings_at, private_at)]) + indexes + charset +
            charstrings + private)


def build(size):
    copies = program_copies.FlateCopies(registry_65535_program())
    return program_copies.distinct_programs_document(
        size,
        lambda i: copies.stream(b"/Subtype /Type1C ", b"copy %d" % i),
        lambda n: fontfiles.type1_descriptor(b"/FontFile3 %d 0 R" % n),
        lambda n: (b"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FirstChar 65 /LastChar 66 "
                   b"/Widths [500 500] /FontDescriptor %d 0 R >>" % n),
        shown=b"(AB)", most=FONTS)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
