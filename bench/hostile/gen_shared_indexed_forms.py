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
from gen_shared_indexed_pages import indexed_resources, pages_sharing_resources

FORM_CONTENT = b"/CS0 cs 0 sc 0 0 10 10 re f\n"
FORM = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources 3 0 R /Length %d >>\nstream\n"
        % len(FORM_CONTENT) + FORM_CONTENT + b"\nendstream")


def build(size: int) -> bytes:
    resources = indexed_resources(size // 2)
    # The form is object 4, named in the shared resources.
    resources = resources[:-2] + b"/XObject << /Fm0 4 0 R >> >>"
    return pages_sharing_resources(size, resources, b"/Fm0 Do\n", extra=[FORM], reserve=800)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_indexed_forms.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
