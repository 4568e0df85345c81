#!/usr/bin/env python3
"""Hostile input for the memo of decoded font programs: thousands of subset
Type 1 fonts taking in turn two programs that inflate to 17 MiB each, more
than the memo holds together.

usage: gen_font_programs_in_turn.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): two Type 1 programs
(Flate streams of about 17 KB each) whose eexec sections define the glyphs
A and B and then run on in zero bytes to 17 MiB, two font descriptors with
/CharSet (/A/B), one per program, and as many subset Type 1 fonts as fill
the rest of the file (at least 100, at most 20,000, an unreferenced stream filling what
is left), taking the descriptors in turn; every
font shows "AB" on the one page. The memo of decoded streams holds 32 MiB,
so each program pushes the other out: a validator that decodes a program
again for each font whose check needs it before looking up what it already
learnt of it inflates 17 MiB per font.
"""
import fontfiles
import pdfwriter

PROGRAM_SIZE = 17 * 1024 * 1024


def build(size):
    first_program = fontfiles.FIRST_OBJECT
    first_descriptor = first_program + 2
    bare = len(fontfiles.type1_program([b"A", b"B"]))
    objects = [
        fontfiles.stream(b"/Length1 0 /Length2 0 /Length3 0 ",
                         fontfiles.type1_program([b"A", b"B"], after_section=PROGRAM_SIZE - bare + k))
        for k in range(2)
    ]
    objects += [fontfiles.type1_descriptor(b"/CharSet (/A/B) /FontFile %d 0 R" % (first_program + k)) for k in range(2)]
    fonts = [fontfiles.subset_type1_font(first_descriptor + k) for k in range(2)]
    return fontfiles.fonts_in_turn_document(size, objects, fonts, least=100, shown=b"(AB)",
                                            most=fontfiles.MOST_FONTS)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
