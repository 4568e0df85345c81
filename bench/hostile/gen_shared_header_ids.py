#!/usr/bin/env python3
"""Shared header ids: a table whose first row is one header cell (no /Scope)
with a long /ID, over rows of one data cell each. Every data cell's /Headers
is the same array, holding one id as long as the header's that differs from
it in its last byte. Each data cell looks its ids up among the table's
header ids and quotes the undefined ones in its finding.

usage: python3 gen_shared_header_ids.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long. At most 20,000 rows are
written (about 4 MB of them); the two ids take what they leave, each half.
"""

import pdfwriter

MAX_ROWS = 20_000


def build(size: int) -> bytes:
    first = 10
    # A row costs two objects, their table entries and its reference in /K.
    per_row = 2 * (len(b"<< /S /TD /P 99999 0 R /A << /O /Table /Headers 9 0 R >> >>") + 20 + 20) + 10
    rows = max(1, min(MAX_ROWS, size // 2 // per_row))
    id_bytes = max(1, (size - rows * per_row - 1000) // 2)
    header_id = b"h" * id_bytes
    row_numbers = [first + 2 * i for i in range(rows)]
    objects = [
        pdfwriter.TAGGED_CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        b"<< /Type /StructTreeRoot /K 5 0 R >>",
        b"<< /S /Table /P 4 0 R /K [6 0 R " + b" ".join(b"%d 0 R" % n for n in row_numbers) + b"] >>",
        b"<< /S /TR /P 5 0 R /K 7 0 R >>",
        b"<< /S /TH /P 6 0 R /ID 8 0 R >>",
        b"(" + header_id + b")",
        b"[(" + header_id[:-1] + b"x)]",
    ]
    for number in row_numbers:
        objects.append(b"<< /S /TR /P 5 0 R /K %d 0 R >>" % (number + 1))
        objects.append(b"<< /S /TD /P %d 0 R /A << /O /Table /Headers 9 0 R >> >>" % number)
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_header_ids.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
