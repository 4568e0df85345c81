#!/usr/bin/env python3
"""Shared direct XObject entry: /X0 in one /Resources that every page shares
is a direct dictionary (not a stream) holding a string of half the file.
Each page has a content stream of its own saying "/X0 Do", so the use is
recorded under every page's location. The pages fill the other half.

usage: python3 gen_shared_direct_xobject.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import pdfwriter
from gen_shared_indexed_pages import pages_sharing_resources


def build(size: int) -> bytes:
    filler = (b"0123456789abcdef" * (size // 32 + 1))[: size // 2]
    resources = b"<< /XObject << /X0 << /Subtype /Form /Filler (" + filler + b") >> >> >>"
    return pages_sharing_resources(size, resources, b"/X0 Do\n")


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_direct_xobject.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
