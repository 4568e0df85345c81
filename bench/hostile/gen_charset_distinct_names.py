#!/usr/bin/env python3
"""Hostile input for /CharSet strings of distinct names: one subset Type 1
font whose descriptor's /CharSet lists millions of glyph names, each of its
own.

usage: gen_charset_distinct_names.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): a small embedded Type 1
program of A and B, one font descriptor whose /CharSet string fills the
file with A, B and then four-letter names /aaaa, /aaab, ... (letters and
digits, each name once: five bytes a name), and one subset Type 1 font
showing "AB". The names the font checks keep of the string cost tens of
bytes each; a validator that also lists them all before keeping them holds
more again.
"""
import itertools

import fontfiles
import pdfwriter

ALPHABET = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def charset(size):
    names = bytearray(b"/A/B")
    for letters in itertools.product(ALPHABET, repeat=4):
        if len(names) >= size:
            break
        names += b"/" + bytes(letters)
    return bytes(names)


def build(size):
    program = fontfiles.stream(b"/Length1 0 /Length2 0 /Length3 0 ", fontfiles.type1_program([b"A", b"B"]))
    objects = [program, fontfiles.type1_descriptor(b"/CharSet (" + charset(size - 3000) + b") /FontFile %d 0 R"
                                                   % fontfiles.FIRST_OBJECT)]
    return fontfiles.shared_data_document(size, objects, fontfiles.subset_type1_font(fontfiles.FIRST_OBJECT + 1),
                                          least=1, shown=b"(AB)", most=1)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
