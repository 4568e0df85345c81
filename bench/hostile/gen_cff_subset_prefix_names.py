#!/usr/bin/env python3
"""Hostile input for FreeType's name of a bare CFF program: Type 1 fonts,
each with a /FontFile3 /Type1C program of its own whose Name INDEX holds
one name of about 4 MiB, "ABCDEF+" over and over before "Hostile".

usage: gen_cff_subset_prefix_names.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program (a Flate stream of about 5 KB) of its
own, the programs differing in their last bytes; every font shows "AB".
The program (fontfiles.cff_program's 40 glyphs) has no FamilyName in its
Top DICT, so FreeType's CFF driver takes the family name from the Name
INDEX and strips one subset prefix at a time, moving the rest of the name
each time (remove_subset_prefix): about L^2/14 byte moves for a name of L
bytes, some 1.3 * 10^12 for this one (about 20 s), at every open.
"""
import fontfiles
import pdfwriter
import program_copies

# Just under 4 MiB: "ABCDEF+" 599,186 times, then the name left when all
# are stripped.
NAME = b"ABCDEF+" * 599186 + b"Hostile"


def program():
    return fontfiles.cff_moved(fontfiles.cff_program(40), name=NAME)


def build(size):
    return program_copies.type1c_copies_document(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
