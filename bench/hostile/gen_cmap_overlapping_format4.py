#!/usr/bin/env python3
"""Hostile input for the checks of TrueType 'cmap' subtables: symbolic
TrueType fonts, each with a /FontFile2 program of its own whose 'cmap'
table has 1,170 (3,0) encoding records at distinct offsets 14 bytes apart,
each the start of a format 4 subtable of 8,189 segments that overlaps the
others.

usage: gen_cmap_overlapping_format4.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic) as
gen_cmap_records_after_head.py does. The subtables' bytes are 1,170 copies
of one 14-byte format 4 header followed by zeros: the header at each offset
declares 8,189 segments, whose end codes fall on the headers after it and
whose start codes, deltas and range offsets on the zeros, so every
subtable passes the checks. Each check goes over 8,189 segments: a
validator that checks every record's subtable spends records times
segments per program (about 76 MB of subtable bytes), in FreeType's open
and in its own reader alike.
"""
import struct

import gen_cmap_records_after_head as family
import pdfwriter

RECORDS = 1170
SEGMENTS = 8189


def overlapping_cmap(records=RECORDS, segments=SEGMENTS):
    """The 'cmap' table: `records` (3,0) records at offsets 14 bytes apart
    over the headers, then the zeros that every subtable reaches."""
    first = 4 + 8 * records
    header = struct.pack(">HHHHHHH", 4, 0xFFFF, 0, 2 * segments, 0, 0, 0)
    zeros = 16 + 8 * segments + 16
    return (struct.pack(">HH", 0, records) +
            b"".join(struct.pack(">HHI", 3, 0, first + 14 * k) for k in range(records)) + header * records +
            bytes(zeros))


def build(size):
    head, _ = family.program_parts(overlapping_cmap(), cmap_first=False)
    return family.fonts_of_own_programs(size, head)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
