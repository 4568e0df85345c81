#!/usr/bin/env python3
"""Hostile input for what embedded CMaps keep: Type0 fonts each with a CMap
stream of its own that inflates to just under 32 MiB of cidrange entries.

usage: gen_embedded_cmap_entries.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts as fill
the file (at least 2), each with a CIDFontType0 descendant of its own
(written in /DescendantFonts) and an /Encoding of its own, a Flate CMap
stream of about 150 KB whose text (an Identity code space and sections of
100 cidrange entries, about 2 million entries in all) differs from every
other one in a comment on its last line; every font shows text on the one
page. A validator that keeps the entries of every CMap it decodes for the
whole inspection keeps about 90 MB per font.
"""
import zlib

import fontfiles
import pdfwriter

TEXT = fontfiles.cmap_text(fontfiles.MAX_DECODED - 100)
# The text is compressed once; each copy goes on from there with its own
# last line.
_COMPRESSOR = zlib.compressobj(9)
_HEAD = _COMPRESSOR.compress(TEXT)


def cmap(index):
    rest = _COMPRESSOR.copy()
    data = _HEAD + rest.compress(b"%% CMap %05d\n" % index) + rest.flush()
    return (b"<< /Filter /FlateDecode /Type /CMap /CMapName /Hostile-H "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /Length %d >>\nstream\n"
            % len(data) + data + b"\nendstream")


FONT = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding %d 0 R /DescendantFonts "
        b"[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>")


def build(size):
    return fontfiles.fonts_with_streams_document(size, FONT, cmap, least=2)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
