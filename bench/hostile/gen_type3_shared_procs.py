#!/usr/bin/env python3
"""Hostile input for Type 3 glyph widths: two Type 3 fonts sharing one
/CharProcs whose one glyph procedure opens with an operation of millions
of operands, every code mapped to that glyph.

usage: gen_type3_shared_procs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one glyph procedure (a
Flate stream inflating to SIZE_BYTES, at most 16 MiB: "0 " repeated, then
d0, so that it declares no width), one /CharProcs dictionary naming it /g,
one /Encoding whose /Differences give every code 0 to 255 the name /g, one
/Widths array, and two Type 3 fonts sharing them, each showing the codes 1
to 255 on the one page; an unreferenced stream fills the rest of the file.
A validator that reads the procedure's width again per font and code
parses the procedure 510 times.
"""
import fontfiles
import glyph_programs
import pdfwriter

MOST = 16 << 20
FONTS = 2


def build(size):
    procedure_number = fontfiles.FIRST_OBJECT
    procs_number = procedure_number + 1
    encoding_number = procedure_number + 2
    widths_number = procedure_number + 3
    objects = [
        fontfiles.stream(b"", b"0 " * ((min(size, MOST) - 3) // 2) + b"d0\n"),
        b"<< /g %d 0 R >>" % procedure_number,
        b"<< /Type /Encoding /Differences [0" + b" /g" * 256 + b"] >>",
        b"[" + b" ".join([b"500"] * 256) + b"]",
    ]
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            b"/CharProcs %d 0 R /Encoding %d 0 R /FirstChar 0 /LastChar 255 /Widths %d 0 R >>"
            % (procs_number, encoding_number, widths_number))
    return glyph_programs.fonts_document(size, objects, [font], glyph_programs.hex_string(range(1, 256)),
                                         count=FONTS)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
