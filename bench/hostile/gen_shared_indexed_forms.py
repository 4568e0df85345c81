#!/usr/bin/env python3
"""Shared Indexed colour space over a form: /CS0 is [/Indexed /DeviceRGB 255
(lookup)] with a lookup string of half the file, in one /Resources that
every page and a form /Fm0 share. The form says "/CS0 cs"; each page has a
content stream of its own saying "/Fm0 Do", so the form's selection is made
again under every page. The pages fill the other half.

usage: python3 gen_shared_indexed_forms.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import pdfwriter
from gen_shared_indexed_pages import indexed_resources

PAGE_CONTENT = b"/Fm0 Do\n"
PAGE_STREAM = b"<< /Length %d >>\nstream\n" % len(PAGE_CONTENT) + PAGE_CONTENT + b"\nendstream"
FORM_CONTENT = b"/CS0 cs 0 sc 0 0 10 10 re f\n"
FORM = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources 3 0 R /Length %d >>\nstream\n"
        % len(FORM_CONTENT) + FORM_CONTENT + b"\nendstream")


def build(size: int) -> bytes:
    resources = indexed_resources(size // 2)
    # The form is object 4, named in the shared resources.
    resources = resources[:-2] + b"/XObject << /Fm0 4 0 R >> >>"
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents %d 0 R >>"
    per_page = len(page) + len(PAGE_STREAM) + 2 * 20 + 2 * 20 + 10
    pages = max(1, (size - len(resources) - 800) // per_page)
    first = 5
    kids = b" ".join(b"%d 0 R" % (first + 2 * i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
        resources,
        FORM,
    ]
    for i in range(pages):
        objects.append(page % (first + 2 * i + 1))
        objects.append(PAGE_STREAM)
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_indexed_forms.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
