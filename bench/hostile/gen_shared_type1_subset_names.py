#!/usr/bin/env python3
"""Hostile input for the glyph names of Type 1 subsets: thousands of subset
fonts sharing one /FontFile whose eexec section is just under 32 MiB.

usage: gen_shared_type1_subset_names.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one Type 1 program (a
Flate stream of about 33 KB) whose eexec section defines the glyphs A and B
and then runs on in zero bytes to just under 32 MiB, one font descriptor
with that /FontFile and /CharSet (/A/B), and as many subset Type 1 fonts
as fill the rest of the file (at least 100, at most 20,000, an unreferenced stream filling what
is left), all sharing the descriptor;
every font shows "AB" on the one page. A validator that decrypts the eexec
section again per font to learn which glyphs the program defines spends
time in proportion to fonts times program size.
"""
import fontfiles
import pdfwriter


def build(size):
    program = fontfiles.type1_program([b"A", b"B"])
    program = fontfiles.type1_program([b"A", b"B"], after_section=fontfiles.MAX_DECODED - len(program))
    return fontfiles.shared_subset_document(size, fontfiles.stream(b"/Length1 0 /Length2 0 /Length3 0 ", program),
                                           b"FontFile")


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
