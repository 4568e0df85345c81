#!/usr/bin/env python3
"""Hostile input for the kept ToUnicode maps: Type0 fonts, each with a
ToUnicode stream of its own whose bfrange sections cover all 65,536 two-byte
codes with 256 entries of 256 codes each (about 180 KB of Flate), every
entry written with an array of 256 destination strings drawn at random (one
unit, or a surrogate pair for every sixteenth), each kept whole.

usage: gen_tounicode_range_arrays.py SIZE_BYTES OUT_PATH
"""
import random

import pdfwriter
import tounicode_maps


def text():
    rng = random.Random(20261218)
    lines = []
    for high in range(256):
        strings = []
        for low in range(256):
            if low % 16 == 15:
                strings.append(b"<D83D%04X>" % rng.randrange(0xDC00, 0xE000))
            else:
                strings.append(b"<%04X>" % rng.randrange(0x20, 0xD800))
        lines.append(tounicode_maps.hex_code(high << 8) + b" " + tounicode_maps.hex_code((high << 8) | 0xFF) +
                     b" [" + b" ".join(strings) + b"]")
    return tounicode_maps.sections(b"bfrange", lines, per_section=16)


def build(size):
    return tounicode_maps.own_maps_document(size, text())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
