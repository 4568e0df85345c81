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

import zlib

import pdfwriter

MAX_PAGES = 20_000

CONTENT_BYTES = 512 * 1024
PAGE = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents 4 0 R >>"


def content() -> bytes:
    unit = b"10 10 100 100 re f 0 0 m 200 200 l S\n"
    body = unit * (CONTENT_BYTES // len(unit))
    return b"/Artifact BMC 1 0 0 rg 0 0 1 RG\n" + body + b"EMC\n"


def filler(size: int) -> list:
    """An unreferenced stream of about `size` bytes (none when size is small)."""
    if size < 200:
        return []
    pattern = b"filler bytes of an unreferenced stream\n"
    data = (pattern * (size // len(pattern) + 1))[:size - 100]
    return [b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"]


def build(size: int) -> bytes:
    data = zlib.compress(content(), 9)
    # A page costs its object, its table entry and its reference in /Kids.
    per_page = len(PAGE) + 20 + 20 + 10
    pages = max(1, min(MAX_PAGES, (size - len(data) - 400) // per_page))
    first = 5
    kids = b" ".join(b"%d 0 R" % (first + i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
        b"<< >>",
        b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
    ]
    objects += [PAGE] * pages
    objects += filler(size - len(data) - pages * per_page - 600)
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_page_content.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
