#!/usr/bin/env python3
"""Shared halftone under a direct ExtGState: /GS0 is a direct ExtGState
dictionary << /HT << ... >> >> in one /Resources that every page shares; its
direct halftone is of type 5 with one entry per colorant, half of the file,
each a direct type 1 halftone with a transfer function (the colorant names
are of seven bytes, which the parser keeps without an allocation each).
Each page has a content stream of its own saying "/GS0 gs", so the direct
ExtGState is used under every page. The pages fill the other half.

usage: python3 gen_shared_halftone.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import pdfwriter
from gen_shared_indexed_pages import pages_sharing_resources



def build(size: int) -> bytes:
    entries = [b"/HalftoneType 5", b"/Default 4 0 R"]
    used = 0
    while used < size // 2:
        entry = b"/S%06d << /HalftoneType 1 /TransferFunction /Identity >>" % len(entries)
        entries.append(entry)
        used += len(entry) + 1
    halftone = b"<< " + b"\n".join(entries) + b" >>"
    component = b"<< /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round /TransferFunction /Identity >>"
    resources = b"<< /ExtGState << /GS0 << /HT " + halftone + b" >> >> >>"
    return pages_sharing_resources(size, resources, b"/GS0 gs 0 0 10 10 re f\n", extra=[component], reserve=800)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_shared_halftone.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
