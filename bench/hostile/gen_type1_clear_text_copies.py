#!/usr/bin/env python3
"""Hostile input for the reading of Type 1 programs: thousands of Type 1
fonts, each with a /FontFile of its own whose clear text runs on for just
under 32 MiB of one-letter tokens ahead of the eexec keyword.

usage: gen_type1_clear_text_copies.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a /FontFile program of its own, every font
showing "AB" on the one page. Each program's clear text holds "a " over
and over (16 million tokens) between its font dictionary and "currentfile
eexec", followed by a small eexec section defining A and B: the Flate
stream of a 32 MiB program takes about 33 KB. The programs differ in their
last bytes. A validator that lists every token of the clear text to find
/Encoding and /FontMatrix holds 16 bytes or more per token.
"""
import fontfiles
import pdfwriter
import type1_copies


def build(size):
    return type1_copies.distinct_copies_document(size, type1_copies.clear_text_program(fontfiles.MAX_DECODED - 64))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
