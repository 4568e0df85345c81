#!/usr/bin/env python3
"""Hostile input for the encodings of Type 3 fonts in content: thousands of
Type 3 fonts sharing one /Differences array.

usage: gen_type3_shared_differences.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one /Differences array of
a third of the file (runs of a code and 256 glyph names, over and over), one
glyph procedure, and as many Type 3 fonts as fill the rest (at least 100, at
most 20,000; an unreferenced stream fills the rest), each a dictionary of
its own with an encoding dictionary whose /Differences is that array and a
/CharProcs naming the procedure under /A; every font shows "AB" on the one
page. A validator that walks the array again for each font whose glyphs
content runs spends time in proportion to fonts times elements.
"""
import fontfiles
import gen_shared_differences
import pdfwriter


def build(size):
    differences_number = fontfiles.FIRST_OBJECT
    procedure_number = differences_number + 1
    objects = [gen_shared_differences.differences_array(size), fontfiles.stream(b"", b"500 0 d0\n", compress=False)]
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            b"/CharProcs << /A %d 0 R >> /FirstChar 65 /LastChar 66 /Widths [500 500] "
            b"/Encoding << /Type /Encoding /Differences %d 0 R >> >>" % (procedure_number, differences_number))
    return fontfiles.shared_data_document(size, objects, font, least=100, shown=b"(AB)", most=fontfiles.MOST_FONTS)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
