#!/usr/bin/env python3
"""Hostile input for the inflation of WOFF programs, which the unwrapping
makes and FreeType makes again in its open: symbolic TrueType fonts, each
with a /FontFile2 program of its own that is a WOFF of a 'head' and a
table of 60 MiB of zeros (about 60 KB, a few hundred bytes once
Flate-compressed in the PDF).

usage: gen_woff_zero_tables.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many symbolic TrueType
fonts as fill the file (at most 20,000; an unreferenced stream fills the
rest), each with a font descriptor and a Flate copy of the program of its
own, the copies differing in bytes after the program; every font shows
"AB". Each open inflates the table twice: once to read the sfnt FreeType
opens, once in FreeType's open.
"""
import fallback_programs
import pdfwriter
import program_copies


def program():
    return fallback_programs.zero_table_woff()


def build(size):
    return program_copies.symbolic_ab_truetype_copies(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
