#!/usr/bin/env python3
"""Page tree copies: one Pages node listed many times in the root's /Kids,
whose only kid is a page dictionary written directly in /Kids and holding
many small strings. Each listing of the node reaches the same direct page.

usage: python3 gen_page_tree_copies.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long: half of it is the
direct page's strings, half the root's references to the Pages node (at most
400,000 of them, so that the walk stays under the default node limit).
"""

import pdfwriter


def build(size: int) -> bytes:
    listings = max(1, min(400_000, size // 2 // 6))
    strings = max(1, (size - listings * 6) // 2)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + b"3 0 R " * listings + b"] /Count %d >>" % listings,
        b"<< /Type /Pages /Parent 2 0 R /Count 1 /Kids [<< /Type /Page /MediaBox [0 0 612 792] /Strings ["
        + b"()" * strings + b"] >>] >>",
    ]
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_page_tree_copies.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
