#!/usr/bin/env python3
"""Hostile input for the opening of bare CFF programs: thousands of Type 1
fonts, each with a /FontFile3 /Type1C program of its own that declares
65,535 glyphs in a few hundred bytes of Flate data.

usage: gen_cff_glyph_count_copies.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program of its own, every font showing "AB" on
the one page. Each program is a name-keyed CFF program of 65,535 glyphs
whose CharStrings INDEX has offsets of one byte, all equal (every charstring
empty), and whose charset (format 0) names glyphs 1 and 2 A and B and every
other glyph "space": about 200
KB decoded, about 400 bytes of Flate data. The programs differ in their
last bytes. A validator whose opening of a program, or whose glyph lookup of
it, costs a step per declared glyph spends 65,535 steps for every few
hundred bytes of input.
"""
import struct

import fontfiles
import pdfwriter
import program_copies

GLYPHS = 65535


def glyph_count_program():
    """A bare name-keyed CFF program of GLYPHS empty glyphs: A, B, then
    glyphs named by SID 1 ("space")."""
    head = b"\x01\x00\x04\x01" + fontfiles.cff_index([b"Hostile"])
    strings = fontfiles.cff_index([]) + fontfiles.cff_index([])  # String INDEX, Global Subrs INDEX
    # Glyphs 1 and 2 are A and B (SIDs 34 and 35), the others "space".
    charset = b"\x00" + struct.pack(">HH", 34, 35) + struct.pack(">H", 1) * (GLYPHS - 3)
    charstrings = struct.pack(">HB", GLYPHS, 1) + b"\x01" * (GLYPHS + 1)
    private = b"\xf8\x88\x14"  # defaultWidthX 500

    def top(charset_at, charstrings_at, private_at):
        return (fontfiles.cff_operand(charset_at) + b"\x0f" + fontfiles.cff_operand(charstrings_at) + b"\x11" +
                fontfiles.cff_operand(len(private)) + fontfiles.cff_operand(private_at) + b"\x12")

    charset_at = len(head) + len(fontfiles.cff_index([top(0, 0, 0)])) + len(strings)
    charstrings_at = charset_at + len(charset)
    private_at = charstrings_at + len(charstrings)
    return head + fontfiles.cff_index([top(charset_at, charstrings_at, private_at)]) + strings + charset + \
        charstrings + private


def build(size):
    copies = program_copies.FlateCopies(glyph_count_program())
    return program_copies.distinct_programs_document(
        size,
        lambda i: copies.stream(b"/Subtype /Type1C ", b"copy %d" % i),
        lambda n: fontfiles.type1_descriptor(b"/FontFile3 %d 0 R" % n),
        lambda n: (b"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FirstChar 65 /LastChar 66 "
                   b"/Widths [500 500] /FontDescriptor %d 0 R >>" % n),
        shown=b"(AB)")


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
