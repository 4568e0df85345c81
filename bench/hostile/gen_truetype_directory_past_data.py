#!/usr/bin/env python3
"""Hostile input for the table directory FreeType reads: symbolic TrueType
fonts, each with a /FontFile2 program of its own whose directory declares
65,535 tables, far more entries than the program's bytes hold, over the
tables of gen_cmap_records_after_head.py's program (a 'cmap' table of
65,535 (3,0) records over one format 4 subtable of 8,189 segments).

usage: gen_truetype_directory_past_data.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many symbolic TrueType
fonts as fill the file (at most 20,000; an unreferenced stream fills the
rest), each with a font descriptor and a program (a Flate stream of about
3 KB) of its own, the programs differing in their last bytes; every font
shows "AB". FreeType reads the directory's entries until the data end
(check_table_dir), keeps those that lie within the data, among them the
nine real ones, which come first, and opens the program as any other
(about 2 s an open, the subtable checked behind every record); a reader
that refuses a directory longer than the program charges none of it.
"""
import struct

import pdfwriter
import program_copies
from gen_truetype_version_tags import records_program


def program():
    base = records_program()
    return base[:4] + struct.pack(">H", 0xFFFF) + base[6:]


def build(size):
    return program_copies.symbolic_ab_truetype_copies(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
