#!/usr/bin/env python3
"""Hostile input for the programs FreeType unwraps before it opens them:
symbolic TrueType fonts, each with a /FontFile2 program of its own that is
a WOFF2 file (the tables one Brotli stream, untransformed) of
gen_cmap_records_after_head.py's TrueType program (a 'cmap' table of 65,535
(3,0) records over one format 4 subtable of 8,189 segments).

usage: gen_woff2_programs.py SIZE_BYTES OUT_PATH

Needs Python's brotli module (scripts/setup bench puts it in build/venv).

Writes a PDF of about SIZE_BYTES (deterministic): as many symbolic TrueType
fonts as fill the file (at most 20,000; an unreferenced stream fills the
rest), each with a font descriptor and a program of its own, the copies
differing in their private data block: zero bytes that make the file 1/64
of its sfnt (FreeType makes at most 64 bytes of sfnt per byte of WOFF2),
numbered in their last 16; every font shows "AB". FreeType decompresses the
tables (woff2_open_font) and opens the sfnt made of them, checking the
subtable behind every record (about 2 s an open); a reader that parses only
a bare sfnt charges none of it.
"""
import pdfwriter
import program_copies
import sfnt_programs
from gen_truetype_version_tags import records_program

# The tail of the private data block that numbers each copy.
TAIL = 16


def program(private):
    return sfnt_programs.woff2(records_program(), private=private)


def private_size():
    """The length of the private data block that makes the file 1/64 of its
    sfnt (woff2_open_font takes no more)."""
    tables = sfnt_programs.tables_of(records_program())
    sfnt_size = 12 + 16 * len(tables) + sum(len(t) + (-len(t) % 4) for _, t in tables)
    needed = -(-sfnt_size // 64) - len(program(bytes(TAIL)))
    return TAIL + max(0, needed + (-needed % 4))


def build(size):
    copies = program_copies.FlateCopies(program(bytes(private_size()))[:-TAIL])
    return program_copies.symbolic_ab_truetype_document(size, lambda i: copies.stream(b"", b"copy %010d\n" % i))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
