#!/usr/bin/env python3
"""Hostile input for the CID map of a shared CID-keyed CFF program:
thousands of Type0 fonts, each with a CIDFontType0 descendant of its own,
sharing one program of 65,535 glyphs and showing one CID each.

usage: gen_shared_cid_map.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one bare CID-keyed CFF
program (a /CIDFontType0C Flate stream) of 65,535 glyphs drawn by endchar
alone, glyph g of CID g, one font descriptor with that /FontFile3, and as
many Type0 fonts (/Identity-H) as fill the rest of the file, each with a
CIDFontType0 descendant of its own (/DW 500, the program's width); every
font shows CID 1 on the one page. A validator that copies the program's
map of every CID for each font spends time in proportion to fonts times
glyphs.
"""
import cff_programs
import fontfiles
import pdfwriter

GLYPHS = 65535


def build(size):
    program_number = fontfiles.FIRST_OBJECT
    descriptor_number = program_number + 1
    objects = [
        fontfiles.stream(b"/Subtype /CIDFontType0C ", cff_programs.program(GLYPHS, cff_programs.ENDCHAR,
                                                                           cid_keyed=True)),
        (b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
         b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>" % program_number),
    ]
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts "
            b"[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            b"/FontDescriptor %d 0 R /DW 500 >>] >>" % descriptor_number)
    return fontfiles.shared_data_document(size, objects, font, least=100)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
