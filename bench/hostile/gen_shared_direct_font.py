#!/usr/bin/env python3
"""Shared direct font: /F1 in one /Resources that every page shares is a
direct Type1 font dictionary whose /Widths array fills three quarters of
the file. Each page has a content stream of its own showing text with /F1,
so the font is used under every page's location. The pages fill the rest.

usage: python3 gen_shared_direct_font.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import pdfwriter
from gen_shared_indexed_pages import pages_sharing_resources


def build(size: int) -> bytes:
    # Widths of seven digits: fewer numbers for the parser to read.
    count = max(1, size * 3 // 4 // 8)
    widths = b"[" + b"1000000 " * count + b"]"
    resources = (b"<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar %d"
                 b" /Widths " % (count - 1) + widths + b" >> >> >>")
    return pages_sharing_resources(size, resources, b"BT /F1 12 Tf (a) Tj ET\n")


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_direct_font.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
