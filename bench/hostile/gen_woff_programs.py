#!/usr/bin/env python3
"""Hostile input for the programs FreeType unwraps before it opens them:
symbolic TrueType fonts, each with a /FontFile2 program of its own that is
a WOFF file (each table zlib-compressed) of gen_cmap_records_after_head.py's
TrueType program (a 'cmap' table of 65,535 (3,0) records over one format 4
subtable of 8,189 segments).

usage: gen_woff_programs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many symbolic TrueType
fonts as fill the file (at most 20,000; an unreferenced stream fills the
rest), each with a font descriptor and a program (1.3 KB of WOFF) of its
own, the copies differing in their private data block (16 bytes at the
end); every font shows "AB". FreeType inflates each table
(woff_open_font) and opens the sfnt made of them, checking the subtable
behind every record (about 2 s an open); a reader that parses only a bare
sfnt charges none of it.
"""
import pdfwriter
import program_copies
import sfnt_programs
from gen_truetype_version_tags import records_program

# The length of the private data block that numbers each copy.
PRIVATE = 16


def program(private):
    return sfnt_programs.woff(records_program(), private=private)


def build(size):
    copies = program_copies.FlateCopies(program(bytes(PRIVATE))[:-PRIVATE])
    return program_copies.symbolic_ab_truetype_document(size, lambda i: copies.stream(b"", b"copy %010d\n" % i))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
