#!/usr/bin/env python3
"""Hostile input for Type 3 glyph widths: thousands of Type 3 fonts sharing
one /CharProcs whose one glyph procedure opens with an operation of
millions of operands, every code mapped to that glyph.

usage: gen_type3_shared_procs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one glyph procedure (a
Flate stream inflating to 4 MiB: "0 " repeated, then d0, so that it
declares no width), one /CharProcs dictionary naming it /g, one /Encoding
whose /Differences give every code 0 to 255 the name /g, one /Widths
array, and as many Type 3 fonts as fill the rest of the file (at least 4),
all sharing them; every font shows the codes 1 to 255 on the one page. A
validator that reads the procedure's width again per font and code parses
4 MiB per font and code.
"""
import fontfiles
import pdfwriter

PROCEDURE = 4 << 20


def build(size):
    procedure_number = fontfiles.FIRST_OBJECT
    procs_number = procedure_number + 1
    encoding_number = procedure_number + 2
    widths_number = procedure_number + 3
    objects = [
        fontfiles.stream(b"", b"0 " * ((PROCEDURE - 3) // 2) + b"d0\n"),
        b"<< /g %d 0 R >>" % procedure_number,
        b"<< /Type /Encoding /Differences [0" + b" /g" * 256 + b"] >>",
        b"[" + b" ".join([b"500"] * 256) + b"]",
    ]
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            b"/CharProcs %d 0 R /Encoding %d 0 R /FirstChar 0 /LastChar 255 /Widths %d 0 R >>"
            % (procs_number, encoding_number, widths_number))
    count = fontfiles.font_count(size, sum(len(o) for o in objects) + 600, len(font) + 70, least=4)
    first_font = fontfiles.FIRST_OBJECT + len(objects)
    shown = b"<" + bytes(range(1, 256)).hex().encode() + b">"
    resources, content = fontfiles.font_page(range(first_font, first_font + count), shown=shown)
    return fontfiles.one_page_document(resources, content, objects + [font] * count)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
