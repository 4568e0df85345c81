#!/usr/bin/env python3
"""Shared page content: every page's /Contents is the same Flate stream, which
inflates to 512 KiB of drawing operators marked as an artifact. The page
objects fill the file; each page runs the whole stream.

usage: python3 gen_shared_page_content.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long. At most 20,000 pages
are written (about 2.5 MB of them); an unreferenced filler stream makes up
the rest, so that larger files measure content execution rather than the
per-page work of the rest of the load.
"""

import pdfwriter

MAX_PAGES = 20_000

CONTENT_BYTES = 512 * 1024


def content() -> bytes:
    unit = b"10 10 100 100 re f 0 0 m 200 200 l S\n"
    body = unit * (CONTENT_BYTES // len(unit))
    return b"/Artifact BMC 1 0 0 rg 0 0 1 RG\n" + body + b"EMC\n"


def build(size: int) -> bytes:
    return pdfwriter.shared_content_pages(size, content(), b"<< >>", max_pages=MAX_PAGES, reserve=400)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_page_content.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
