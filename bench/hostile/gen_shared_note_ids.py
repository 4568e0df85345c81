#!/usr/bin/env python3
"""Shared Note ids: every structure element is a Note whose /ID is the same
string object, which fills half the file. The elements fill the other half;
each Note's /ID is looked up among the ids of the Notes before it, and every
Note after the first shares it.

usage: python3 gen_shared_note_ids.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long. At most 20,000 Notes
are written (about 2 MB of them); the id takes what they leave.
"""

import pdfwriter

MAX_ELEMENTS = 20_000

ELEMENT = b"<< /Type /StructElem /S /Note /P 4 0 R /ID 5 0 R >>"


def build(size: int) -> bytes:
    per_element = len(ELEMENT) + 20 + 20 + 10
    elements = max(1, min(MAX_ELEMENTS, size // 2 // per_element))
    first = 6
    kids = b" ".join(b"%d 0 R" % (first + i) for i in range(elements))
    objects = [
        pdfwriter.TAGGED_CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        b"<< /Type /StructTreeRoot /K [" + kids + b"] >>",
        b"(" + b"n" * max(1, size - elements * per_element - 800) + b")",
    ]
    objects += [ELEMENT] * elements
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_note_ids.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
