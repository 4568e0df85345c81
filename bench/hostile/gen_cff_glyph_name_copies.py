#!/usr/bin/env python3
"""Hostile input for the glyph lookups kept of bare CFF programs: Type 1
fonts, each with a /FontFile3 /Type1C program of its own whose 65,535
glyphs all have names of their own.

usage: gen_cff_glyph_name_copies.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program of its own, every font showing "AB" on
the one page. Each program is a name-keyed CFF program of 65,535 empty
glyphs (CharStrings offsets all equal): glyphs 1 and 2 are A and B, every
other glyph has a custom name of two bytes of its own (a String INDEX of
65,144 elements, charset format 2). About 330 KB decoded, tens of KB of
Flate data; the programs differ in their last bytes. A validator that keeps
every glyph name of every program for the whole inspection holds tens of
bytes per name, more than the input gives.
"""
import struct

import fontfiles
import pdfwriter
import program_copies

GLYPHS = 65535
STANDARD_STRINGS = 391


def glyph_name_program():
    """A bare name-keyed CFF program of GLYPHS empty glyphs: .notdef, A, B,
    then custom names of two bytes each."""
    head = b"\x01\x00\x04\x01" + fontfiles.cff_index([b"Hostile"])
    customs = [bytes([0x61 + (k // 26) % 26, 0x61 + k % 26]) + b"%d" % (k // 676) for k in range(GLYPHS - 3)]
    strings = fontfiles.cff_index(customs) + fontfiles.cff_index([])
    # Format 2: A and B (SIDs 34 and 35), then the custom strings in order.
    charset = b"\x02" + struct.pack(">HH", 34, 1) + struct.pack(">HH", STANDARD_STRINGS, GLYPHS - 4)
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
    copies = program_copies.FlateCopies(glyph_name_program())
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
