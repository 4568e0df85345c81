#!/usr/bin/env python3
"""Hostile input for the charge of FreeType's Unicode charmap from glyph
names: thousands of TrueType fonts, each with a /FontFile2 program of its
own that declares 65,535 glyphs named in a format 2 'post' table and whose
only 'cmap' subtable is a (3,1) one that FreeType's check refuses.

usage: gen_truetype_refused_unicode_subtables.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many non-symbolic
TrueType fonts (/WinAnsiEncoding) as fill the file (at most 20,000; an
unreferenced stream fills the rest), each with a font descriptor and a
program of its own, every font showing "AB" on the one page. The programs
are those of gen_truetype_glyph_count_copies.py with the 'cmap' table
replaced: in turn, a (3,1) format 0 subtable whose length field says 261
(FreeType asks for at least 262) and a (3,1) format 12 subtable whose
second group starts past its end. FreeType keeps no charmap of the table,
so its open makes a Unicode charmap of the 65,535 glyph names; an estimate
that takes the subtable for a Unicode charmap charges that work nothing.
"""
import struct

import pdfwriter
import program_copies
import sfnt_programs
from gen_truetype_glyph_count_copies import glyph_count_program


def _be16(value):
    return struct.pack(">H", value & 0xFFFF)


def refused_cmaps():
    """The two 'cmap' tables: one (3,1) record each, whose subtable
    FreeType's check refuses."""
    mac = bytearray(256)
    mac[0x41], mac[0x42] = 1, 2
    format0 = _be16(0) + _be16(261) + _be16(0) + bytes(mac)
    groups = [(0x41, 0x41, 1), (0x43, 0x42, 2)]
    format12 = struct.pack(">HHIII", 12, 0, 16 + 12 * len(groups), 0, len(groups)) + \
        b"".join(struct.pack(">III", *g) for g in groups)
    return [_be16(0) + _be16(1) + _be16(3) + _be16(1) + struct.pack(">I", 12) + subtable
            for subtable in (format0, format12)]


def program_with_cmap(cmap):
    """The glyph count program with `cmap` in place of its 'cmap' table."""
    program = glyph_count_program()
    count = struct.unpack(">H", program[4:6])[0]
    tables = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", program[12 + 16 * i:28 + 16 * i])
        tables.append((tag, cmap if tag == b"cmap" else program[offset:offset + length]))
    return sfnt_programs.sfnt(tables)


def build(size):
    copies = [program_copies.FlateCopies(program_with_cmap(cmap)) for cmap in refused_cmaps()]
    return program_copies.symbolic_ab_truetype_document(size, lambda i: copies[i % 2].stream(b"", b"copy %d" % i))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
