#!/usr/bin/env python3
"""Hostile input for the glyph lookups and advances of TrueType programs:
thousands of symbolic TrueType fonts taking in turn two /FontFile2 programs
that inflate to 17 MiB each, more than the memo of decoded streams holds
together.

usage: gen_truetype_programs_in_turn.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): two TrueType programs of
4 glyphs whose (3,1) cmap maps A and B to glyphs 1 and 2 (each 500 units of
1000 wide), followed by zero bytes to 17 MiB (Flate streams of about 17 KB
each), two symbolic font descriptors, one per program, and as many TrueType
fonts without /Encoding as fill the rest of the file (at least 100, at most
20,000; an unreferenced stream fills the rest), taking the descriptors in
turn; every font shows "AB" on the one page. The memo of decoded streams
holds 32 MiB, so each program pushes the other out: a validator that
decodes and parses a program again for each font whose rendered glyphs it
looks up and measures inflates 17 MiB per font.
"""
import fontfiles
import pdfwriter

PROGRAM_SIZE = 17 * 1024 * 1024


def build(size):
    first_program = fontfiles.FIRST_OBJECT
    first_descriptor = first_program + 2
    program = fontfiles.truetype_program()
    objects = [fontfiles.stream(b"", program + bytes(PROGRAM_SIZE - len(program) + k)) for k in range(2)]
    objects += [fontfiles.truetype_descriptor(first_program + k) for k in range(2)]
    fonts = [b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 65 /LastChar 66 "
             b"/Widths [500 500] /FontDescriptor %d 0 R >>" % (first_descriptor + k) for k in range(2)]
    return fontfiles.fonts_in_turn_document(size, objects, fonts, least=100, shown=b"(AB)",
                                            most=fontfiles.MOST_FONTS)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
