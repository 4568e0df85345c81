#!/usr/bin/env python3
"""Hostile input for FreeType's second reading of a program as a resource
fork: symbolic TrueType fonts, each with a /FontFile2 program of its own:
(a) with a WOFF of a 60 MiB table of zeros as the fork's resource.

usage: gen_fallback_sing_meta_woff.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many symbolic TrueType
fonts as fill the file (at most 20,000; an unreferenced stream fills the
rest), each with a font descriptor and a Flate copy of the program of its
own, the copies differing in bytes after the program; every font shows
"AB". FreeType's drivers refuse the program as it begins, and FT_Open_Face
reads it again from byte 0 as a resource fork and opens the resource
(fallback_programs.py); a reader that stops at the first reading charges
none of the resource's work.
"""
import fallback_programs
import pdfwriter
import program_copies


def program():
    return fallback_programs.sing_meta_program(fallback_programs.zero_table_woff())


def build(size):
    return program_copies.symbolic_ab_truetype_copies(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
