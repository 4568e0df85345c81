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

ELEMENT = b"<< /Type /StructElem /S /P /P 4 0 R /Lang 5 0 R >>"


def build(size: int) -> bytes:
    return pdfwriter.elements_over_shared_value(size, ELEMENT, lambda length: b"(" + pdfwriter.language_tag(length) + b")")


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_lang_elements.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
