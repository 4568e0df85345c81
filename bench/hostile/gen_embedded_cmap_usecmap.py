#!/usr/bin/env python3
"""Hostile input for embedded CMaps built on a predefined CMap: as many
Type0 fonts as fill the file, each with an /Encoding of its own, a tiny CMap
stream (about 90 bytes of text) that holds nothing but a usecmap of the
predefined UniCNS-UTF16-H CMap (about 18,000 entries).

usage: gen_embedded_cmap_usecmap.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): at most 20,000 fonts, each
with a CIDFontType0 descendant of its own (written in /DescendantFonts) and
a CMap stream of its own whose name differs from every other one, every font
showing text on the one page; an unreferenced stream fills what is left. A
validator that merges the predefined base into a copy of its own for every
embedded CMap keeps about a megabyte of entries and indexes per font.
"""
import fontfiles
import pdfwriter

BASE = b"UniCNS-UTF16-H"


def cmap(index):
    text = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /H%05d def\n"
            b"/%s usecmap\nendcmap CMapName currentdict /CMap defineresource pop end end\n" % (index, BASE))
    return fontfiles.stream(b"/Type /CMap /CMapName /H%05d "
                            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> " % index,
                            text, compress=False)


FONT = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding %d 0 R /DescendantFonts "
        b"[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> >>] >>")


def build(size):
    return fontfiles.fonts_with_streams_document(size, FONT, cmap, least=10, shown=b"<0041>")


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
