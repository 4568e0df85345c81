#!/usr/bin/env python3
"""Hostile input for /CharSet strings: thousands of subset Type 1 fonts
sharing one font descriptor whose /CharSet takes half the file.

usage: gen_shared_charset.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one font descriptor whose
/CharSet string, half the file, lists A, B and custom glyph names g0 to
g99999 over and over, with a small embedded Type 1 program of A and B, and
as many subset Type 1 fonts as fill the rest (at least 100, at most 20,000, an unreferenced stream filling what
is left), all sharing the
descriptor; every font shows "AB" on the one page. A validator that reads
the names of the /CharSet again per font (for its subset check and for its
exemption from a ToUnicode CMap) spends time in proportion to fonts times
/CharSet length.
"""
import fontfiles
import pdfwriter


def charset(size):
    names = bytearray(b"/A/B")
    k = 0
    while len(names) < size // 2:
        names += b"/g%d" % (k % 100000)
        k += 1
    return bytes(names)


def build(size):
    program = fontfiles.stream(b"/Length1 0 /Length2 0 /Length3 0 ", fontfiles.type1_program([b"A", b"B"]))
    return fontfiles.shared_subset_document(size, program, b"FontFile", charset=charset(size))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
