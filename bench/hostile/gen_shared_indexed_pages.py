#!/usr/bin/env python3
"""Shared Indexed colour space over pages: /CS0 is [/Indexed /DeviceRGB 255
(lookup)] with a lookup string of half the file, in one /Resources that
every page shares; each page has a content stream of its own saying
"/CS0 cs". The pages fill the other half.

usage: python3 gen_shared_indexed_pages.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import pdfwriter

CONTENT = b"/CS0 cs 0 sc 0 0 10 10 re f\n"


def indexed_resources(size: int) -> bytes:
    """A /Resources dictionary whose /CS0 is an Indexed space over a lookup
    string of `size` bytes."""
    lookup = (b"0123456789abcdef" * (size // 16 + 1))[: max(768, size)]
    return b"<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 255 (" + lookup + b")] >> >>"


def pages_sharing_resources(size: int, resources: bytes, content: bytes, extra=(), reserve=600) -> bytes:
    """A whole file of about `size` bytes whose pages all have the same
    /Resources (object 3, `resources`) and each a content stream of its own
    holding `content`; `extra` are further objects from number 4 on. The
    pages fill what the resources leave; `reserve` bytes are left for the
    rest when the pages are counted."""
    stream = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents %d 0 R >>"
    # A page costs its object, its content stream, two table entries and
    # its reference in /Kids.
    per_page = len(page) + len(stream) + 2 * 20 + 2 * 20 + 10
    pages = max(1, (size - len(resources) - reserve) // per_page)
    first = 4 + len(extra)
    kids = b" ".join(b"%d 0 R" % (first + 2 * i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
        resources,
    ]
    objects += list(extra)
    for i in range(pages):
        objects.append(page % (first + 2 * i + 1))
        objects.append(stream)
    return pdfwriter.numbered_objects(objects)


def build(size: int) -> bytes:
    return pages_sharing_resources(size, indexed_resources(size // 2), CONTENT)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_indexed_pages.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
