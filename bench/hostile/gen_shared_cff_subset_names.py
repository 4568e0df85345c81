#!/usr/bin/env python3
"""Hostile input for the glyph names of Type1C subsets: thousands of subset
fonts sharing one /FontFile3 program of 65,535 named glyphs padded to just
under 32 MiB.

usage: gen_shared_cff_subset_names.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one bare CFF program (a
/Type1C Flate stream) of 65,535 glyphs named by standard and custom strings,
followed by zero bytes up to just under 32 MiB, one font descriptor with
that /FontFile3 and /CharSet (/A/B), and as many subset Type 1 fonts as
fill the rest of the file (at least 100, at most 20,000, an unreferenced stream filling what
is left), all sharing the descriptor;
every font shows "AB" on the one page. A validator that opens the program
again per font to look its glyph names up spends time in proportion to
fonts times program size.
"""
import fontfiles
import pdfwriter

GLYPHS = 65535


def build(size):
    program = fontfiles.cff_program(GLYPHS)
    program += bytes(fontfiles.MAX_DECODED - len(program))
    return fontfiles.shared_subset_document(size, fontfiles.stream(b"/Subtype /Type1C ", program), b"FontFile3")


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
