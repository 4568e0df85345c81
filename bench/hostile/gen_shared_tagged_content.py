#!/usr/bin/env python3
"""Shared tagged content: every page's /Contents is the same Flate stream of
30,000 marked-content sequences, each with its own /MCID and showing a text of
its own. The page objects fill the file; each page runs the whole stream and
shows every text again.

usage: python3 gen_shared_tagged_content.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long. At most 20,000 pages
are written (about 2.5 MB of them); an unreferenced filler stream makes up
the rest, so that larger files measure content execution rather than the
per-page work of the rest of the load.
"""

import pdfwriter

MAX_PAGES = 20_000

SEQUENCES = 30_000


def content() -> bytes:
    lines = [b"BT /F1 10 Tf 72 720 Td"]
    for mcid in range(SEQUENCES):
        lines.append(b"/P <</MCID %d>> BDC (text %d) Tj EMC" % (mcid, mcid))
    lines.append(b"ET")
    return b"\n".join(lines) + b"\n"


def build(size: int) -> bytes:
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    return pdfwriter.shared_content_pages(size, content(), b"<< /Font << /F1 5 0 R >> >>", [font],
                                          catalog=b" /MarkInfo << /Marked true >> /Lang (en)", max_pages=MAX_PAGES)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_tagged_content.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
