#!/usr/bin/env python3
"""Deep named forms: the page draws a form that draws the next, 250 forms deep.
The forms have no resources of their own: each names the next under a resource
name of the page's, long enough for the names to fill the file (each name is
written twice: in the page's resources and in a form's content). Every form
therefore refers to resources inherited from its page, at a location that
holds every name above it, and uses an operator outside the content syntax
before it draws the next form.

usage: python3 gen_deep_named_forms.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import pdfwriter

DEPTH = 250


def name(level: int, length: int) -> bytes:
    stem = b"Form%d_" % level
    return stem + b"n" * max(1, length - len(stem))


def build(size: int) -> bytes:
    length = max(16, (size - 2000) // (2 * DEPTH) - 60)
    first = 5
    names = [name(level, length) for level in range(DEPTH)]
    entries = b" ".join(b"/" + names[level] + b" %d 0 R" % (first + level) for level in range(DEPTH))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << " + entries +
        b" >> >> /Contents 4 0 R >>",
    ]
    page_content = b"/" + names[0] + b" Do\n"
    objects.append(b"<< /Length %d >>\nstream\n" % len(page_content) + page_content + b"\nendstream")
    for level in range(1, DEPTH + 1):
        data = b"undefinedop /" + names[level] + b" Do\n" if level < DEPTH else b"undefinedop 0 0 m 1 1 l n\n"
        objects.append(b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length %d >>\nstream\n" % len(data) +
                       data + b"\nendstream")
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_deep_named_forms.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
