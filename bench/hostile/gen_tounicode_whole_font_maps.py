#!/usr/bin/env python3
"""Hostile input for the kept ToUnicode maps: as many Type0 fonts as fill the
file, each with a ToUnicode stream of its own such as a whole font's map
gives (about 300 KB of Flate, 0.86 MB of text): bfchar sections of 60,000
entries mapping glyph codes 1 on in ascending order to the Basic
Multilingual Plane in runs of 1 to 40 consecutive characters, each run
starting at a random place, every hundredth entry a ligature of three units.

usage: gen_tounicode_whole_font_maps.py SIZE_BYTES OUT_PATH
"""
import pdfwriter
import tounicode_maps

ENTRIES = 60_000


def text():
    return tounicode_maps.runs_of_characters(ENTRIES)


def build(size):
    return tounicode_maps.own_maps_document(size, text())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
