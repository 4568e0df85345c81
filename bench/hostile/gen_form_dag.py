#!/usr/bin/env python3
"""Form DAG: the page draws form 1, and every form draws the next one twice, 60
forms deep, so that the last form is reached along 2^59 paths. Each form's
content is padded with path operators that paint nothing, so that the forms
fill the file.

usage: python3 gen_form_dag.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import pdfwriter

FORMS = 60
FILLER = b"10 10 m 20 20 l 30 10 l h n\n"


def build(size: int) -> bytes:
    per_form = max(0, (size - 2000) // FORMS - 200)
    filler = FILLER * (per_form // len(FILLER))
    first = 5
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X %d 0 R >> >>"
        b" /Contents 4 0 R >>" % first,
    ]
    page_content = b"q /X Do Q\n"
    objects.append(b"<< /Length %d >>\nstream\n" % len(page_content) + page_content + b"\nendstream")
    for level in range(FORMS):
        number = first + level
        if level + 1 < FORMS:
            resources = b"<< /XObject << /X %d 0 R >> >>" % (number + 1)
            draws = b"q /X Do Q q 1 0 0 1 5 5 cm /X Do Q\n"
        else:
            resources = b"<< >>"
            draws = b""
        data = filler + draws
        objects.append(b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " + resources +
                       b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_form_dag.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
