#!/usr/bin/env python3
"""Hostile input for ToUnicode lookups: thousands of Type0 fonts sharing one
/ToUnicode CMap whose one bfrange maps the codes shown to destinations of
about 16 MB each.

usage: gen_shared_tounicode_destination.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one ToUnicode CMap (a
Flate stream of about 33 KB inflating to just under 32 MiB) whose single
bfrange entry maps the codes <0000> to <00FF> to a hexadecimal string of
U+0041 over and over ending in U+0041 + code, and as many Type0 fonts
(/Identity-H, a CIDFontType2 descendant of their own without a program) as
fill the rest of the file (at least 100, at most 20,000, an unreferenced stream filling what
is left), each with that /ToUnicode; every
font shows the 16 codes <0000> to <000F> on the one page. A validator that
makes or walks a destination again per font and code shown, to test that
it is valid text or holds no Private Use Area character, spends time in
proportion to fonts times codes times destination length (the Unicode
checks run under the profiles that require them, PDF/A-2a and PDF/A-2u
among them).
"""
import fontfiles
import pdfwriter

SHOWN = b"<" + b"".join(b"%04X" % code for code in range(16)) + b">"


def to_unicode():
    head = (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            b"/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            b"1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 beginbfrange\n<0000> <00FF> <")
    tail = b">\nendbfrange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"
    units = (fontfiles.MAX_DECODED - len(head) - len(tail)) // 4
    return head + b"0041" * units + tail


def build(size):
    to_unicode_number = fontfiles.FIRST_OBJECT
    objects = [fontfiles.stream(b"", to_unicode())]
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /ToUnicode %d 0 R "
            b"/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>] >>"
            % to_unicode_number)
    return fontfiles.shared_data_document(size, objects, font, least=100, shown=SHOWN,
                                         most=fontfiles.MOST_FONTS)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
