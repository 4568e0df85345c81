#!/usr/bin/env python3
"""Hostile input for the glyph lookups of bare CFF programs: thousands of
Type 1 fonts with /FontFile3 /Type1C taking in turn two programs that
inflate to 17 MiB each, more than the memo of decoded streams holds
together.

usage: gen_cff_programs_in_turn.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): two name-keyed Type1C
programs of 40 glyphs (A and B among them, each 500 wide) followed by zero
bytes to 17 MiB (Flate streams of about 17 KB each), two font descriptors
with /CharSet (/A/B), one per program, and as many Type 1 fonts as fill the
rest of the file (at most 20,000; an unreferenced stream fills the rest),
subset and plain ones, taking the descriptors in turn; every font shows "AB"
on the one page. The memo of decoded streams holds 32 MiB, so each program
pushes the other out: a validator that decodes a program again, and opens it
again with FreeType, for each font whose subset or rendered-glyph check reads
its glyph names, its encoding or its widths inflates and copies 17 MiB per
font.
"""
import fontfiles
import glyph_programs
import pdfwriter

PROGRAM_SIZE = 17 * 1024 * 1024
GLYPHS = 40  # .notdef, then "space" to "g": A and B are glyphs 34 and 35


def build(size):
    first_program = fontfiles.FIRST_OBJECT
    first_descriptor = first_program + 2
    bare = len(fontfiles.cff_program(GLYPHS))
    objects = [
        fontfiles.stream(b"/Subtype /Type1C ", fontfiles.cff_program(GLYPHS, padding=PROGRAM_SIZE - bare + k))
        for k in range(2)
    ]
    objects += [fontfiles.type1_descriptor(b"/CharSet (/A/B) /FontFile3 %d 0 R" % (first_program + k))
                for k in range(2)]
    subset = [fontfiles.subset_type1_font(first_descriptor + k) for k in range(2)]
    plain = [font.replace(b"/BaseFont /ABCDEF+Hostile", b"/BaseFont /Hostile") for font in subset]
    # Font i takes program i % 2.
    return glyph_programs.fonts_document(size, objects, subset + plain, shown=b"(AB)")


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
