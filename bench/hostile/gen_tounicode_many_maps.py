#!/usr/bin/env python3
"""Hostile input for the kept ToUnicode maps: as many Type0 fonts as fill the
file (thousands), each with a small ToUnicode stream of its own (about 5 KB
of Flate): bfchar sections of 1,000 entries mapping glyph codes 1 on in
ascending order to the Basic Multilingual Plane in runs of 1 to 40
consecutive characters, each run starting at a random place, every hundredth
entry a ligature of three units.

usage: gen_tounicode_many_maps.py SIZE_BYTES OUT_PATH
"""
import pdfwriter
import tounicode_maps

ENTRIES = 1_000


def text():
    return tounicode_maps.runs_of_characters(ENTRIES)


def build(size):
    return tounicode_maps.own_maps_document(size, text())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
