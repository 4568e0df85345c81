#!/usr/bin/env python3
"""Hostile input for FreeType's open of TrueType programs: symbolic
TrueType fonts, each with a /FontFile2 program of its own whose 'cmap'
table comes first and has 65,534 (3,0) encoding records over one format 4
subtable of 8,189 segments, and one more record whose offset lies among the
records (65,535 records, the most a table declares).

usage: gen_cmap_records_first.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic) as
gen_cmap_records_after_head.py does, with the 'cmap' table's data first
and a last (3,1) record whose subtable starts at the second record: a
validator that lists each record once only where no subtable starts among
the records opens this program as it is, and FreeType checks the one
subtable per record.
"""
import gen_cmap_records_after_head as family
import pdfwriter


def build(size):
    cmap = family.repeated_records_cmap(records=family.RECORDS - 1, extra=[(3, 1, 12)])
    head, _ = family.program_parts(cmap, cmap_first=True)
    return family.fonts_of_own_programs(size, head)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
