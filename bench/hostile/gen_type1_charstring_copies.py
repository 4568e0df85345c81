#!/usr/bin/env python3
"""Hostile input for the reading of Type 1 programs: thousands of Type 1
fonts, each with a /FontFile of its own whose eexec section decrypts to
just under 32 MiB of charstring entries.

usage: gen_type1_charstring_copies.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a /FontFile program of its own, every font
showing "AB" on the one page. Each program's eexec section holds one
charstring entry "/a 3 RD ... ND" (hsbw 0 500, unencrypted under /lenIV -1)
over and over, the entry chosen so that the encryption's state returns to
itself after a few entries: the ciphertext repeats with a short period and
the Flate stream of a 32 MiB program takes about 130 KB. The programs
differ in their last bytes. A validator whose reading of a program costs
more than inflating it spends that on a gigabyte of decoded programs.
"""
import fontfiles
import pdfwriter
import type1_copies


def build(size):
    return type1_copies.distinct_copies_document(size, type1_copies.periodic_charstrings_program(fontfiles.MAX_DECODED - 64))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
