#!/usr/bin/env python3
"""Hostile input for the 'cmap' entry FreeType keeps: fonts that each have
an OpenType program (/FontFile3 /Subtype /OpenType) of their own whose
table directory lists first a 'cmap' entry of length 0, then a real 'cmap'
table with a (3,1) subtable, and whose CFF program names 65,535 glyphs by
one string of 1 MB.

usage: gen_opentype_empty_cmap_entry.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many TrueType fonts
(/WinAnsiEncoding) as fill the file (at most 20,000; an unreferenced stream
fills the rest), each with a non-symbolic font descriptor and a program (a
Flate stream of a few KB) of its own, the programs differing in their last
bytes. FreeType keeps the first 'cmap' entry and, its length being 0, takes
the face for one without a 'cmap' table: its CFF driver makes a Unicode
charmap of the glyph names, scanning the 1 MB name for each of the 65,535
glyphs. An estimate that reads the second entry finds the (3,1) subtable
and charges that charmap nothing.
"""
import struct

import pdfwriter
import program_copies
import sfnt_programs

GLYPHS = 65535
STANDARD_STRINGS = 391
NAME = b"x" * (1 << 20)


def program():
    charset = b"\x00" + struct.pack(">HH", 34, 35) + struct.pack(">H", STANDARD_STRINGS) * (GLYPHS - 3)
    cff = program_copies.name_keyed_cff_program(GLYPHS, [NAME], charset)
    tables = [(tag, data) for tag, data in sfnt_programs.truetype_tables() if tag not in (b"glyf", b"loca")]
    tables = [(tag, struct.pack(">IH", 0x00005000, GLYPHS) if tag == b"maxp" else data) for tag, data in tables]
    tables = sorted([(b"CFF ", cff)] + tables)
    return sfnt_programs.sfnt(tables, first_entries=[(b"cmap", 0, 0)], version=0x4F54544F)  # 'OTTO'


def build(size):
    return program_copies.winansi_opentype_copies_document(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
