#!/usr/bin/env python3
"""Hostile input for the estimate of FreeType's parse of the Private DICTs
of CID-keyed CFF programs: Type0 fonts, each with its own copy of a program
of 256 font DICTs that name Private DICTs of 256 distinct (size, offset)
pairs over one region of 4 MB of "8b 06" pairs (BlueValues 0): font DICT i
names the bytes from i on to the region's end.

usage: gen_cid_private_shifted_pairs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts
(/Identity-H) as fill the file (at least one, at most 20,000; an
unreferenced stream fills the rest), each with a CIDFontType0 descendant
(/DW 500), a font descriptor and a bare CID-keyed CFF program of its own (a
/CIDFontType0C Flate stream of a few KB that differs from the others by its
name): 256 empty glyphs, glyph g of CID g and font DICT g. FreeType's open
parses 4 MB of Private DICT per font DICT, 1 GB per program; a memo of the
Private DICTs by (size, offset) parses each of the 256 pairs anew.
"""
import struct

import pdfwriter
from fontfiles import cff_index as index, cff_operand as operand
from gen_cid_charset_programs import empty_index, programs_document

GLYPHS = 256
FONT_DICTS = 256
REGION = b"\x8b\x06" * (2 << 20)


def shifted_pairs_program(name):
    """A bare CID-keyed CFF program named `name` (ROS Adobe-Identity-0) of
    GLYPHS empty glyphs, glyph g of CID g and font DICT g; font DICT i names
    the Private DICT of the REGION's bytes from i on."""
    head = b"\x01\x00\x04\x04" + index([name])
    strings = index([b"Adobe", b"Identity"])
    gsubrs = index([])
    charset = b"\x02" + struct.pack(">HH", 1, GLYPHS - 2)
    fd_select = b"\x03" + struct.pack(">H", FONT_DICTS)
    for fd in range(FONT_DICTS):
        fd_select += struct.pack(">HB", fd, fd)
    fd_select += struct.pack(">H", GLYPHS)
    charstrings = empty_index(GLYPHS)

    def top(charset_at, fd_select_at, charstrings_at, fd_array_at):
        return (operand(391) + operand(392) + operand(0) + b"\x0c\x1e" + operand(GLYPHS) + b"\x0c\x22" +
                operand(charset_at) + b"\x0f" + operand(charstrings_at) + b"\x11" + operand(fd_array_at) +
                b"\x0c\x24" + operand(fd_select_at) + b"\x0c\x25")

    top_size = len(index([top(0, 0, 0, 0)]))
    charset_at = len(head) + top_size + len(strings) + len(gsubrs)
    fd_select_at = charset_at + len(charset)
    charstrings_at = fd_select_at + len(fd_select)
    fd_array_at = charstrings_at + len(charstrings)
    fd_array_size = len(index([b"\x00" * 11] * FONT_DICTS))
    region_at = fd_array_at + fd_array_size
    fd_array = index([operand(len(REGION) - i) + operand(region_at + i) + b"\x12" for i in range(FONT_DICTS)])
    assert len(fd_array) == fd_array_size
    return (head + index([top(charset_at, fd_select_at, charstrings_at, fd_array_at)]) + strings + gsubrs +
            charset + fd_select + charstrings + fd_array + REGION)


def build(size):
    return programs_document(size, lambda k: shifted_pairs_program(b"S%07d" % k))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
