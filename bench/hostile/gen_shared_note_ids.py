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

ELEMENT = b"<< /Type /StructElem /S /Note /P 4 0 R /ID 5 0 R >>"


def build(size: int) -> bytes:
    return pdfwriter.elements_over_shared_value(size, ELEMENT, lambda length: b"(" + b"n" * length + b")")


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_note_ids.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
