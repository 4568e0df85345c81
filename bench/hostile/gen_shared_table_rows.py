#!/usr/bin/env python3
"""Shared table rows: a table whose header row is followed by one row listed
over and over in its /K, the row's one data cell naming in /Headers an
undefined id of 1,200 bytes. Every listing is a row of the table, so every
one makes a finding that quotes 1,000 characters of the id.

usage: python3 gen_shared_table_rows.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long. At most 450,000
listings are written (about 2.7 MB, within the walk's visits); an
unreferenced filler stream makes up the rest.
"""

import pdfwriter

MAX_LISTINGS = 450_000

LISTING = b"8 0 R "


def build(size: int) -> bytes:
    listings = max(1, min(MAX_LISTINGS, (size - 3000) // len(LISTING)))
    objects = [
        pdfwriter.TAGGED_CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        b"<< /Type /StructTreeRoot /K 5 0 R >>",
        b"<< /S /Table /P 4 0 R /K [6 0 R " + LISTING * listings + b"] >>",
        b"<< /S /TR /P 5 0 R /K 7 0 R >>",
        b"<< /S /TH /P 6 0 R /ID (h) >>",
        b"<< /S /TR /P 5 0 R /K 9 0 R >>",
        b"<< /S /TD /P 8 0 R /A << /O /Table /Headers [(" + b"x" * 1200 + b")] >> >>",
    ]
    objects += pdfwriter.filler_stream(size - listings * len(LISTING) - 3000)
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_table_rows.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
