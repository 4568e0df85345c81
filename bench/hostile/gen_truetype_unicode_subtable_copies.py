#!/usr/bin/env python3
"""Hostile input for the glyph lookup of non-symbolic TrueType fonts: fonts
that each have a /FontFile2 program of their own whose 'cmap' table has
8,192 distinct (3,1) subtables, each font showing 224 codes.

usage: gen_truetype_unicode_subtable_copies.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many TrueType fonts
(/WinAnsiEncoding) as fill the file (at most 20,000; an unreferenced stream
fills the rest), each with a non-symbolic font descriptor and a program (a
Flate stream of a few KB) of its own, the programs differing in their last
bytes. Each program's 'cmap' table is gen_truetype_unicode_subtables.py's
with 8,192 records: format 4 subtables that map only 0xFFFF, and last a
format 13 one that maps every character from U+0020 on to glyph 1. Every
code finds its glyph in the last subtable, so each lookup asks every
subtable: the memo of lookups per program does not help when every font
has a program of its own.
"""
import fontfiles
import pdfwriter
import program_copies
from gen_truetype_unicode_subtables import cmap_table

SUBTABLES = 8192


def build(size):
    copies = program_copies.FlateCopies(fontfiles.truetype_program(glyphs=2, cmap=cmap_table(SUBTABLES)))
    return program_copies.winansi_truetype_copies_document(size, copies)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
