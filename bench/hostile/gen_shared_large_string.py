#!/usr/bin/env python3
"""Shared large string: every page's /Contents is the same Flate stream, which
shows one string of 1 MiB with a simple font. The page objects fill the file;
each page shows the whole string again.

usage: python3 gen_shared_large_string.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long. At most 20,000 pages
are written (about 2.5 MB of them); an unreferenced filler stream makes up
the rest, so that larger files measure content execution rather than the
per-page work of the rest of the load.
"""

import pdfwriter

MAX_PAGES = 20_000

STRING_BYTES = 1 << 20


def content() -> bytes:
    text = bytes(0x41 + i % 26 for i in range(STRING_BYTES))
    return b"BT /F1 10 Tf 72 720 Td <" + text.hex().encode() + b"> Tj ET\n"


def build(size: int) -> bytes:
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    return pdfwriter.shared_content_pages(size, content(), b"<< /Font << /F1 5 0 R >> >>", [font],
                                          max_pages=MAX_PAGES)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_large_string.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
