#!/usr/bin/env python3
"""Hostile input for FreeType's search of the eexec keyword: Type 1 fonts,
each with a /FontFile of its own of a header and 20,000 lines "%eexec".

usage: gen_type1_eexec_comments.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program of its own (a Flate copy of about 1 KB
that differs from the others in a comment at its end), every font showing
"AB". The program is a header and 20,000 comment lines "%eexec": no
charstring is found, so FreeType's Type 1 driver is asked, and it tokenizes
the text again from its start at each "eexec" that is not the keyword,
about 1.4 billion bytes per program.
"""
import pdfwriter
import type1_copies

LINES = 20_000
PROGRAM = b"%!PS-AdobeFont-1.0: Hostile 001.000\n/FontName /Hostile def\n" + b"%eexec\n" * LINES


def build(size):
    return type1_copies.distinct_copies_document(size, PROGRAM)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
