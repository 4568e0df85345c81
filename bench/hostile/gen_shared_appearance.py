#!/usr/bin/env python3
"""Shared appearance: annotations, a hundred per page, whose /AP /N is the same
form XObject, a Flate stream that inflates to 512 KiB of drawing operators.
The annotation objects fill the file; each annotation runs the whole stream.

usage: python3 gen_shared_appearance.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long. At most 20,000
annotations are written (about 2.5 MB of them); an unreferenced filler stream
makes up the rest, so that larger files measure content execution rather than
the per-annotation work of the rest of the load.
"""

import zlib

import pdfwriter

MAX_ANNOTATIONS = 20_000

CONTENT_BYTES = 512 * 1024
PER_PAGE = 100
ANNOTATION = b"<< /Type /Annot /Subtype /Square /F 4 /Rect [10 10 110 110] /AP << /N 3 0 R >> >>"


def content() -> bytes:
    unit = b"10 10 80 80 re S 20 20 60 60 re f\n"
    return b"0 0 1 RG 0.5 g 2 w\n" + unit * (CONTENT_BYTES // len(unit))


def build(size: int) -> bytes:
    data = zlib.compress(content(), 9)
    per_annotation = len(ANNOTATION) + 20 + 20 + 10
    annotations = max(1, min(MAX_ANNOTATIONS, (size - len(data) - 400) // per_annotation))
    pages = (annotations + PER_PAGE - 1) // PER_PAGE
    first_page = 4
    first_annotation = first_page + pages
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (first_page + i) for i in range(pages)) +
        b"] /Count %d >>" % pages,
        b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << >> /Filter /FlateDecode /Length %d >>"
        b"\nstream\n" % len(data) + data + b"\nendstream",
    ]
    for page in range(pages):
        listed = range(page * PER_PAGE, min(annotations, (page + 1) * PER_PAGE))
        annots = b" ".join(b"%d 0 R" % (first_annotation + i) for i in listed)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + b"] >>")
    objects += [ANNOTATION] * annotations
    objects += pdfwriter.filler_stream(size - len(data) - annotations * per_annotation - pages * 80 - 400)
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_appearance.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
