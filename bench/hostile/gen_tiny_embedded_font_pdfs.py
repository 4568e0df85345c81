#!/usr/bin/env python3
"""Tiny embedded PDF files that each show two fonts: the fixed cost of each
nested validation when its load opens FreeType (a library of its own and an
open of a TrueType and of a Type 1 program), which the budgets that nested
loads share do not see.

usage: python3 gen_tiny_embedded_font_pdfs.py SIZE_BYTES OUT_PATH

As gen_tiny_embedded_pdfs.py, each embedded file a one-page PDF (about 3 KB,
1.3 KB compressed) whose page shows "AB" with a TrueType font (the
minimal TrueType program of fontfiles.py) and a Type 1 font whose program
has no charstring our reader finds, so that FreeType's Type 1 driver is
asked too. As many of them as the validator validates for a file of this
size begin "%PDF-"; the others begin "%PDX-".
"""
import fontfiles
import gen_tiny_embedded_pdfs as tiny
import pdfwriter

TRUETYPE = fontfiles.truetype_program()
# No glyph in /CharStrings: our reader finds no charstring, FreeType opens it.
TYPE1 = fontfiles.type1_program([])


def font_pdf(serial: int, header: bytes) -> bytes:
    """A one-page PDF showing "AB" in a TrueType and a Type 1 font."""
    content = b"BT /F1 12 Tf 72 700 Td (AB) Tj /F2 12 Tf (AB) Tj ET"
    bodies = (
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 7 0 R >> >> "
        b"/Contents 10 0 R >>",
        b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 65 /LastChar 66 /Widths [500 500] "
        b"/FontDescriptor 5 0 R >>",
        fontfiles.truetype_descriptor(6),
        fontfiles.stream(b"/Length1 %d " % len(TRUETYPE), TRUETYPE, compress=False),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Hostile /FirstChar 65 /LastChar 66 /Widths [500 500] "
        b"/FontDescriptor 8 0 R >>",
        fontfiles.type1_descriptor(b"/FontFile 9 0 R"),
        fontfiles.stream(b"/Length1 %d /Length2 0 /Length3 0 " % len(TYPE1), TYPE1, compress=False),
        fontfiles.stream(b"", content, compress=False),
    )
    return tiny.pdf_file(header, serial, bodies)


def build(size: int) -> bytes:
    return tiny.embedded_pdfs(size, font_pdf)


def main() -> None:
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
