#!/usr/bin/env python3
"""Hostile input for FreeType's reading of 'name' tables: thousands of
TrueType fonts, each with a /FontFile2 program of its own whose 'name'
table holds 10,922 records.

usage: gen_truetype_name_records.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many non-symbolic
TrueType fonts (/WinAnsiEncoding) as fill the file (at most 20,000; an
unreferenced stream fills the rest), each with a font descriptor and a
program of its own (a Flate stream of a few hundred bytes, the programs
differing in their last bytes), every font showing "AB" on the one page.
The program is fontfiles.truetype_program with a 'name' table of 10,922
(3,1) records (128 KB), all alike: name ID 256 (none of
the family and style names FreeType looks up) at one string of two
bytes). FreeType's open reads, checks and keeps every record, then walks
them all for each of the six names it looks up.
"""
import struct

import pdfwriter
import program_copies
import sfnt_programs

RECORDS = 10922


def name_table():
    # The string lies right after the records, 131,070 bytes in: the
    # storage offset and the string's offset, each of 16 bits, add up to it.
    records = b"".join(struct.pack(">HHHHHH", 3, 1, 0x409, 256, 2, 0xFFFF) for _ in range(RECORDS))
    assert 6 + len(records) == 2 * 0xFFFF
    return struct.pack(">HHH", 0, RECORDS, 0xFFFF) + records + b"\x00a"


def program():
    tables = [(tag, name_table() if tag == b"name" else data) for tag, data in sfnt_programs.truetype_tables()]
    return sfnt_programs.sfnt(tables)


def build(size):
    return program_copies.symbolic_ab_truetype_copies(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
