#!/usr/bin/env python3
"""Hostile input for FreeType's reading of 'CFF2' tables: fonts that each
have an OpenType program (/FontFile3 /Subtype /OpenType) of their own whose
'CFF2' table's VariationStore names one ItemVariationData of 65,535 region
indexes 16,000 times.

usage: gen_cff2_variation_store.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many TrueType fonts
(/WinAnsiEncoding) as fill the file (at most 20,000; an unreferenced stream
fills the rest), each with a non-symbolic font descriptor and a program (a
Flate stream of about 2.5 KB) of its own, the programs differing in their
last bytes. FreeType's open reads the ItemVariationData anew for each offset
that names it and keeps each reading: 16,000 times 128 KB, about 2 GB read
and held per program.
"""
import struct

import pdfwriter
import program_copies
import sfnt_programs

OFFSETS = 16000
INDEXES = 65535


def int5(value):
    """A DICT integer operand of five bytes."""
    return b"\x1d" + struct.pack(">i", value)


def cff2_table():
    header = 5
    top_length = 5 + 1 + 5 + 2 + 5 + 1
    global_subrs = struct.pack(">I", 0)
    charstrings = struct.pack(">IB", 2, 1) + bytes([1, 1, 1])
    private_at = 0  # filled below
    charstrings_at = header + top_length + len(global_subrs)
    fd_array_at = charstrings_at + len(charstrings)

    def fd_array(private):
        font_dict = int5(0) + int5(private) + b"\x12"
        return struct.pack(">IB", 1, 1) + bytes([1, 1 + len(font_dict)]) + font_dict

    private_at = fd_array_at + len(fd_array(0))
    store_at = private_at
    top = int5(charstrings_at) + b"\x11" + int5(fd_array_at) + b"\x0c\x24" + int5(store_at) + b"\x18"
    assert len(top) == top_length
    regions = 8 + 4 * OFFSETS
    data = regions + 4 + 6
    store = struct.pack(">HIH", 1, regions, OFFSETS) + struct.pack(">I", data) * OFFSETS
    store += struct.pack(">HH", 1, 1) + struct.pack(">hhh", 0, 16384, 16384)
    store += struct.pack(">HHH", 0, 0, INDEXES) + struct.pack(">H", 0) * INDEXES
    return (b"\x02\x00" + bytes([header]) + struct.pack(">H", top_length) + top + global_subrs + charstrings +
            fd_array(private_at) + struct.pack(">H", len(store) & 0xFFFF) + store)


def program():
    tables = [(tag, table) for tag, table in sfnt_programs.truetype_tables() if tag not in (b"glyf", b"loca", b"maxp")]
    tables.append((b"maxp", struct.pack(">IH", 0x00005000, 2)))
    tables.append((b"CFF2", cff2_table()))
    tables.sort()
    return sfnt_programs.sfnt(tables, version=0x4F54544F)


def build(size):
    return program_copies.winansi_opentype_copies_document(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
