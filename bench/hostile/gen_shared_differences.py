#!/usr/bin/env python3
"""Hostile input for simple-font encodings: thousands of simple fonts
sharing one /Differences array.

usage: gen_shared_differences.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one /Differences array of
a third of the file (runs of a code and 256 glyph names of the Adobe Glyph
List, over and over), and as many simple fonts as fill the rest, Type1 and
TrueType in turn, none embedded, each with an encoding dictionary of its
own (/BaseEncoding /WinAnsiEncoding) whose /Differences is that array; every
font shows "AB" on the one page. A validator that walks the array again per
font, and per check that reads a font's encoding, spends time in proportion
to fonts times elements.
"""
import fontfiles
import pdfwriter

NAMES = [b"A", b"B", b"C", b"D", b"E", b"F", b"G", b"H", b"a", b"b", b"c", b"d", b"e", b"f", b"g", b"h"]


def differences_array(size):
    run = b"0 " + b" ".join(b"/" + NAMES[k % len(NAMES)] for k in range(256)) + b"\n"
    runs = max(1, size // 3 // len(run))
    return b"[" + run * runs + b"]"


def build(size):
    differences_number = fontfiles.FIRST_OBJECT
    objects = [differences_array(size)]
    font = (b"<< /Type /Font /Subtype /%s /BaseFont /Hostile /FirstChar 65 /LastChar 66 /Widths [500 500] "
            b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences %d 0 R >> >>")
    fixed = len(objects[0]) + 600
    per_font = len(font % (b"TrueType", differences_number)) + 60
    count = fontfiles.font_count(size, fixed, per_font, least=100)
    fonts = []
    for i in range(count):
        fonts.append(differences_number + 1 + i)
        objects.append(font % (b"Type1" if i % 2 == 0 else b"TrueType", differences_number))
    resources, content = fontfiles.font_page(fonts, shown=b"(AB)")
    return fontfiles.one_page_document(resources, content, objects)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
