#!/usr/bin/env python3
"""Hostile input for the test of an embedded Type 1 program: thousands of
fonts sharing one /FontFile whose clear text runs on for just under 32 MiB
before the eexec keyword.

usage: gen_shared_eexec_search.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one Type 1 program (a
Flate stream of about 33 KB) whose clear text is padded with the letter e to
just under 32 MiB ahead of "eexec" (every byte starts a near match) and whose eexec section defines the glyphs A
and B, one font descriptor with that /FontFile, and as many Type 1 fonts
(not subsets) as fill the rest of the file (at least 100, at most 20,000, an unreferenced stream filling what
is left), all sharing the
descriptor; every font shows "AB" on the one page. A validator that looks
for the eexec keyword again per font to tell whether the program is
embedded spends time in proportion to fonts times program size.
"""
import fontfiles
import pdfwriter


def build(size):
    program_number = fontfiles.FIRST_OBJECT
    descriptor_number = program_number + 1
    program = fontfiles.type1_program([b"A", b"B"])
    program = fontfiles.type1_program([b"A", b"B"], before_eexec=b"e" * (fontfiles.MAX_DECODED - len(program)))
    objects = [
        fontfiles.stream(b"/Length1 0 /Length2 0 /Length3 0 ", program),
        fontfiles.type1_descriptor(b"/FontFile %d 0 R" % program_number),
    ]
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FirstChar 65 /LastChar 66 /Widths [500 500] "
            b"/FontDescriptor %d 0 R >>" % descriptor_number)
    return fontfiles.shared_data_document(size, objects, font, least=100, shown=b"(AB)",
                                         most=fontfiles.MOST_FONTS)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
