#!/usr/bin/env python3
"""Hostile input for embedded CMaps: many Type0 fonts sharing one CMap
stream that inflates to just under 32 MiB.

usage: gen_shared_cmap.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one embedded CMap stream
(a code space and cidrange sections of 100 entries, repeated up to just
under 32 MiB of text, a /WMode definition and a usecmap of a predefined
CMap at its end; about 150 KB compressed) and as many Type0 fonts as fill
the rest of the file (at least 100), each with that stream as its
/Encoding and a CIDFontType0 descendant of its own (written in
/DescendantFonts), every one showing text
on the one page. A validator that reads the CMap's text again per font (its
usecmap name, writing mode, largest CID or code ranges) spends seconds per
font.
"""
import fontfiles
import pdfwriter


def build(size):
    cmap_number = fontfiles.FIRST_OBJECT
    cmap = fontfiles.stream(b"/Type /CMap /CMapName /Hostile-H "
                            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> ",
                            fontfiles.cmap_text(fontfiles.MAX_DECODED, b"/WMode 0 def\n/UniJIS-UCS2-H usecmap\n"))
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding %d 0 R /DescendantFonts "
            b"[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>" % cmap_number)
    return fontfiles.shared_data_document(size, [cmap], font, least=100)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
