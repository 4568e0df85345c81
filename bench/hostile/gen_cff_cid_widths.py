#!/usr/bin/env python3
"""Hostile input for the charstring total: one CID-keyed CFF program of
65,535 glyphs that each spend the charstring step bound, every CID shown
by five Type0 fonts.

usage: gen_cff_cid_widths.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one bare CID-keyed CFF
program (a /CIDFontType0C Flate stream) of 65,535 glyphs, glyph g of CID g,
whose charstrings each call a global subroutine of a thousand numbers 66
times (more than the 65,536 steps a width may read), one font descriptor
with that /FontFile3, and five Type0 fonts (/Identity-H), each with a
CIDFontType0 descendant of its own, that each show CIDs 1 to 65,534 on the
one page; an unreferenced stream fills the rest of the file. Each distinct
glyph spends the step bound, so the widths of one program alone take
billions of steps: the charstring total of the load ends the validation,
at a number of steps that grows with the file.
"""
import cff_programs
import fontfiles
import pdfwriter

GLYPHS = 65535
FONTS = 5


def cid_font_document(size, program, fonts, shown, descendant_entries=b""):
    """A one-page file of one CID-keyed program shared by `fonts` Type0
    fonts, each with a CIDFontType0 descendant of its own (/DW 500 and
    `descendant_entries`), each showing `shown`; an unreferenced stream
    fills the file up to `size` bytes."""
    program_number = fontfiles.FIRST_OBJECT
    descriptor_number = program_number + 1
    objects = [
        fontfiles.stream(b"/Subtype /CIDFontType0C ", program),
        (b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
         b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>" % program_number),
    ]
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts "
            b"[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            b"/FontDescriptor %d 0 R /DW 500 " % descriptor_number + descendant_entries + b">>] >>")
    first_font = fontfiles.FIRST_OBJECT + len(objects)
    resources, content = fontfiles.font_page(range(first_font, first_font + fonts), shown=shown)
    fixed = len(fontfiles.one_page_document(resources, content, objects + [font] * fonts))
    return fontfiles.one_page_document(resources, content,
                                       objects + [font] * fonts + pdfwriter.filler_stream(size - fixed))


def build(size):
    program = cff_programs.program(GLYPHS, cff_programs.spending_charstring(), cff_programs.spending_subrs(),
                                   cid_keyed=True)
    shown = b"<" + b"".join(b"%04X" % cid for cid in range(1, GLYPHS)) + b">"
    return cid_font_document(size, program, FONTS, shown)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
