#!/usr/bin/env python3
"""Hostile input for the reading of glyph names in Type 1 programs: Type 1
fonts, each with a /FontFile of its own whose eexec section decrypts to
just under 32 MiB of glyph names written without whitespace between them.

usage: gen_type1_glyph_name_runs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a /FontFile program of its own, every font
showing "AB" on the one page. Each program's eexec section defines A and B
and then holds "/a/a/a/a" (or another letter, chosen so that the ciphertext
repeats with a short period) over and over: 16 million names in one word,
the Flate stream of a program about 130 KB. A validator that reads the word
after each name to its end, to see whether it is the count of a
charstring, goes over the rest of the section at every name.
"""
import fontfiles
import pdfwriter
import type1_copies


def build(size):
    return type1_copies.distinct_copies_document(size, type1_copies.periodic_program(fontfiles.MAX_DECODED - 64, type1_copies.name_runs()))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
