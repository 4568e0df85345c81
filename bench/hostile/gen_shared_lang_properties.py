#!/usr/bin/env python3
"""Shared language tag of property lists: one page's content is 20,000
"/Span /P0 BDC EMC" sequences, and its /Properties name /P0 the property list
<< /Lang 7 0 R >>, whose tag is a valid "aaaaaaaa-aaaaaaaa-..." that fills
the file. Each sequence's property list has its /Lang judged under the three
language-tag grammars.

usage: python3 gen_shared_lang_properties.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import zlib

import pdfwriter

SEQUENCES = 20_000


def build(size: int) -> bytes:
    data = zlib.compress(b"/Span /P0 BDC EMC\n" * SEQUENCES, 9)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /Lang (en) >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R /Contents 5 0 R >>",
        b"<< /Properties << /P0 6 0 R >> >>",
        b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
        b"<< /Lang 7 0 R >>",
        b"(" + pdfwriter.language_tag(size - len(data) - 900) + b")",
    ]
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_lang_properties.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
