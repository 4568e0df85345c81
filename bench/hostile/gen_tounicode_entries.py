#!/usr/bin/env python3
"""Hostile input for what ToUnicode CMaps keep: Type0 fonts each with a
ToUnicode stream of its own that inflates to about 31 MiB of bfchar entries.

usage: gen_tounicode_entries.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts
(/Identity-H) as fill the file (at most 20,000, an unreferenced stream
filling what is left), each with a CIDFontType0 descendant of its own
(written in /DescendantFonts) and a Flate ToUnicode stream of its own (about
30 KB, differing from every other one in its /CMapName) whose one bfchar
section maps code <0041> to A 2.2 million times over; every font shows
<0041> on the one page. A validator that keeps an entry per bfchar line read
keeps a few hundred MB per font.
"""
import zlib

import fontfiles
import pdfwriter

ENTRIES = 2_200_000
TEXT = (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        b"1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n%d beginbfchar\n" % ENTRIES +
        b"<0041> <0041>\n" * ENTRIES + b"endbfchar\n")
# The text is compressed once; each copy goes on from there with its own end.
_COMPRESSOR = zlib.compressobj(9)
_HEAD = _COMPRESSOR.compress(TEXT)


def to_unicode(index):
    rest = _COMPRESSOR.copy()
    data = _HEAD + rest.compress(b"/CMapName /Hostile-%05d def\nendcmap\n"
                                 b"CMapName currentdict /CMap defineresource pop\nend\nend\n" % index) + rest.flush()
    return b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


FONT = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /ToUnicode %d 0 R "
        b"/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>")


def build(size):
    return fontfiles.fonts_with_streams_document(size, FONT, to_unicode, least=2, shown=b"<0041>")


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
