#!/usr/bin/env python3
"""Shared halftone under a direct ExtGState: /GS0 is a direct ExtGState
dictionary << /HT 4 0 R >> in one /Resources that every page shares; the
halftone is of type 5 with one entry per colorant (names of seven bytes,
which the parser keeps without an allocation each), half of the file, each
naming one shared type 1 halftone with a transfer function. Each page has a
content stream of its own saying "/GS0 gs", so the direct ExtGState is used
under every page. The pages fill the other half.

usage: python3 gen_shared_halftone.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import pdfwriter

CONTENT = b"/GS0 gs 0 0 10 10 re f\n"
CONTENT_STREAM = b"<< /Length %d >>\nstream\n" % len(CONTENT) + CONTENT + b"\nendstream"


def build(size: int) -> bytes:
    entries = [b"/HalftoneType 5", b"/Default 5 0 R"]
    used = 0
    while used < size // 2:
        entry = b"/S%06d 5 0 R" % len(entries)
        entries.append(entry)
        used += len(entry) + 1
    halftone = b"<< " + b"\n".join(entries) + b" >>"
    component = b"<< /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round /TransferFunction /Identity >>"
    resources = b"<< /ExtGState << /GS0 << /HT 4 0 R >> >> >>"
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents %d 0 R >>"
    per_page = len(page) + len(CONTENT_STREAM) + 2 * 20 + 2 * 20 + 10
    pages = max(1, (size - len(halftone) - 800) // per_page)
    first = 6
    kids = b" ".join(b"%d 0 R" % (first + 2 * i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
        resources,
        halftone,
        component,
    ]
    for i in range(pages):
        objects.append(page % (first + 2 * i + 1))
        objects.append(CONTENT_STREAM)
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_halftone.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
