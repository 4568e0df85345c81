#!/usr/bin/env python3
"""Hostile input for the checks of TrueType 'cmap' subtables: symbolic
TrueType fonts, each with a /FontFile2 program of its own whose 'cmap'
table has 20,000 (3,0) encoding records at distinct offsets 12 bytes
apart, each the start of a format 12 subtable of 786,432 groups that
overlaps the others.

usage: gen_cmap_overlapping_format12.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic) as
gen_cmap_records_after_head.py does, each program a Flate stream of about
1.8 MB (so one font at 2 MB). The subtables' bytes are 12-byte units
(0x000C0000, n, n) with n rising from 9,437,200: the unit at each offset
is a format 12 header whose length is n, the next unit's first word its
group count (786,432), and the units after it its groups, ascending. Each
check goes over 786,432 groups: a validator that checks every record's
subtable spends records times about 9 MB per program.
"""
import struct

import gen_cmap_records_after_head as family
import pdfwriter

RECORDS = 20000
GROUPS = 0x000C0000


def overlapping_cmap(records=RECORDS):
    """The 'cmap' table: `records` (3,0) records at offsets 12 bytes apart
    over the units."""
    first = 4 + 8 * records
    least = 16 + 12 * GROUPS
    # Enough units that every subtable's length lies within the table.
    units = records + GROUPS + records // 12 + 16
    body = b"".join(struct.pack(">III", GROUPS, least + j, least + j) for j in range(units))
    return (struct.pack(">HH", 0, records) +
            b"".join(struct.pack(">HHI", 3, 0, first + 12 * k) for k in range(records)) + body)


def build(size):
    head, _ = family.program_parts(overlapping_cmap(), cmap_first=False)
    return family.fonts_of_own_programs(size, head)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
