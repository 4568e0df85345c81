#!/usr/bin/env python3
"""Shared language tag of structure elements: every structure element's /Lang
is the same string object, a valid tag "aaaaaaaa-aaaaaaaa-..." that fills
half the file. The elements fill the other half; each one's /Lang is judged
under the three language-tag grammars.

usage: python3 gen_shared_lang_elements.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long. At most 20,000 elements
are written (about 2 MB of them); the tag takes what they leave.
"""

import pdfwriter

MAX_ELEMENTS = 20_000

ELEMENT = b"<< /Type /StructElem /S /P /P 4 0 R /Lang 5 0 R >>"


def build(size: int) -> bytes:
    # An element costs its object, its table entry and its reference in /K.
    per_element = len(ELEMENT) + 20 + 20 + 10
    elements = max(1, min(MAX_ELEMENTS, size // 2 // per_element))
    first = 6
    kids = b" ".join(b"%d 0 R" % (first + i) for i in range(elements))
    objects = [
        pdfwriter.TAGGED_CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        b"<< /Type /StructTreeRoot /K [" + kids + b"] >>",
        b"(" + pdfwriter.language_tag(size - elements * per_element - 800) + b")",
    ]
    objects += [ELEMENT] * elements
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_lang_elements.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
