#!/usr/bin/env python3
"""Hostile input for TrueType 'cmap' subtables: the program of
gen_cmap_subtable_records.py, whose 65,535 records all point at one format 4
subtable of 32,767 segments, with every record under a platform and
encoding pair of its own (platforms 0 to 3 in turn, encoding the record's
number), shared by thousands of TrueType fonts.

usage: gen_cmap_subtable_encodings.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic), laid out as
gen_cmap_subtable_records.py lays out its file. A reader that drops only the
records equal to an earlier one still checks the subtable once per record.
"""
import struct

import gen_cmap_subtable_records
import pdfwriter


def cmap_table(records, segments):
    """The table of gen_cmap_subtable_records.cmap_table with record i under
    platform i mod 4 and encoding i."""
    table = bytearray(gen_cmap_subtable_records.cmap_table(records, segments))
    for i in range(records):
        struct.pack_into(">HH", table, 4 + 8 * i, i % 4, i)
    return bytes(table)


def build(size):
    return gen_cmap_subtable_records.build(size, cmap=cmap_table)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
