#!/usr/bin/env python3
"""Hostile input for the kept ToUnicode maps: Type0 fonts, each with a
ToUnicode stream of its own (about 360 KB of Flate, 0.97 MB of text) whose
bfchar sections map all 65,536 two-byte codes, in ascending order, each to a
destination drawn at random from the Basic Multilingual Plane outside the
surrogates (one unit, or two for every eighth code), so that no entry
continues the one before and none can be kept as part of a range.

usage: gen_tounicode_distinct_bfchar.py SIZE_BYTES OUT_PATH
"""
import random

import pdfwriter
import tounicode_maps


def text():
    rng = random.Random(20261217)

    def unit():
        value = rng.randrange(0x20, 0xF800)
        return value + 0x800 if value >= 0xD800 else value

    lines = []
    for code in range(0x10000):
        destination = b"%04X" % unit()
        if code % 8 == 7:
            destination += b"%04X" % unit()
        lines.append(tounicode_maps.hex_code(code) + b" <" + destination + b">")
    return tounicode_maps.sections(b"bfchar", lines)


def build(size):
    return tounicode_maps.own_maps_document(size, text())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
