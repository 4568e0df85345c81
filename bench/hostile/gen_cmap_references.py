#!/usr/bin/env python3
"""Hostile input for embedded CMaps reached under many identifiers: one CMap
stream of 4 MiB of text (cidrange sections; about 20 KB compressed) and as
many Type0 fonts as fill the file, each with an /Encoding of its own: an
object whose value is a reference to that stream.

usage: gen_cmap_references.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic), every font showing text on
the one page. A validator that keeps a CMap's decoder by the identifier of
the /Encoding reads the 4 MiB of text again, and keeps its ranges again,
for every font.
"""
import fontfiles
import pdfwriter

TEXT_BYTES = 4 * 1024 * 1024


def build(size):
    cmap = fontfiles.stream(b"/Type /CMap /CMapName /Hostile-H "
                            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> ",
                            fontfiles.cmap_text(TEXT_BYTES))
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding %d 0 R /DescendantFonts "
            b"[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>")
    # A font costs its object, its /Encoding object, their table entries
    # and its use on the page.
    per_font = len(font % 99999) + 110
    count = fontfiles.font_count(size, len(cmap) + 600, per_font, least=10)
    first_font = fontfiles.FIRST_OBJECT + 1
    first_encoding = first_font + count
    fonts = [font % (first_encoding + i) for i in range(count)]
    encodings = [b"%d 0 R" % fontfiles.FIRST_OBJECT] * count
    resources, content = fontfiles.font_page(range(first_font, first_font + count))
    return fontfiles.one_page_document(resources, content, [cmap] + fonts + encodings)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
