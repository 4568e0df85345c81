#!/usr/bin/env python3
"""Hostile input for the kept ToUnicode maps: as many Type0 fonts as fill the
file, each with a ToUnicode stream of its own such as a whole font's map
gives (about 300 KB of Flate, 0.86 MB of text): bfchar sections of 60,000
entries mapping glyph codes 1 on in ascending order to the Basic
Multilingual Plane in runs of 1 to 40 consecutive characters, each run
starting at a random place, every hundredth entry a ligature of three units.

usage: gen_tounicode_whole_font_maps.py SIZE_BYTES OUT_PATH
"""
import random

import pdfwriter
import tounicode_maps

ENTRIES = 60_000


def text():
    rng = random.Random(20261219)
    lines = []
    value = 0
    left = 0
    for code in range(1, ENTRIES + 1):
        if left == 0:
            value = rng.randrange(0x20, 0xD000)
            left = rng.randrange(1, 41)
        if code % 100 == 0:
            destination = b"<0066%04X%04X>" % (value, value)
        else:
            destination = b"<%04X>" % value
        lines.append(tounicode_maps.hex_code(code) + b" " + destination)
        value += 1
        left -= 1
    return tounicode_maps.sections(b"bfchar", lines)


def build(size):
    return tounicode_maps.own_maps_document(size, text())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
