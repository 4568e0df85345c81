#!/usr/bin/env python3
"""Shared structure type name: one structure element whose /S is a long
custom name that the role map sends to /P, listed many times in the /K of a
Div. Each listing visits the element again, and the Div's scans of its kids
read every kid's type; each reach resolves the name through the role map and
checks it.

usage: python3 gen_shared_type_names.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long. The listings fill half
the file, at most 500,000 of them (about 3 MB, within the walk's visits); the
name, written twice, takes what they leave.
"""

import pdfwriter

MAX_LISTINGS = 500_000

LISTING = b"5 0 R "


def build(size: int) -> bytes:
    listings = max(1, min(MAX_LISTINGS, size // 2 // len(LISTING)))
    name = b"N" * max(1, (size - listings * len(LISTING) - 900) // 2)
    objects = [
        pdfwriter.TAGGED_CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        b"<< /Type /StructTreeRoot /RoleMap << /" + name + b" /P >> /K 6 0 R >>",
        b"<< /S /" + name + b" /P 6 0 R >>",
        b"<< /S /Div /P 4 0 R /K [" + LISTING * listings + b"] >>",
    ]
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_type_names.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
