#!/usr/bin/env python3
"""Hostile input for FreeType's reads past an OpenType table's length: Type0
fonts, each with an OpenType program of its own whose 'CFF ' table's
directory length stops before the FDArray of its CID-keyed CFF program.

usage: gen_opentype_cff_hidden_fdarray.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts
(/Identity-H) as fill the file (at least one, at most 20,000; an
unreferenced stream fills the rest), each with a CIDFontType0 descendant
(/DW 500), a font descriptor and a /FontFile3 /OpenType program of its own
(a Flate stream of a few KB that differs from the others by its name). The
program's 'CFF ' table holds a CID-keyed CFF program of 256 empty glyphs
whose 256 font DICTs all name one Private DICT with a Subrs INDEX of 65,535
subroutines; the table directory gives the 'CFF ' table the length of the
program up to the end of its CharStrings INDEX, so the FDArray, the Private
DICT and the Subrs INDEX lie past it. FreeType reads them all the same (its
reads of the CFF program are held to the file, not to the table), and it
reads the Subrs INDEX once per font DICT.
"""
import struct

import fontfiles
import pdfwriter
import program_copies
import sfnt_programs
from gen_cid_charset_programs import cid_program, descriptor, font

GLYPHS = 256
FONT_DICTS = 256
SUBRS = 65535


def opentype_program(name):
    """An OpenType ('OTTO') program of the CID-keyed CFF program named
    `name`, with a 'CFF ' length that stops before its FDArray."""
    cff = cid_program(name, GLYPHS, FONT_DICTS, SUBRS)
    # The top DICT gives the FDArray offset (operator 12 36 after a five-byte operand).
    at = cff.index(b"\x0c\x24")
    fd_array_at = struct.unpack(">i", cff[at - 4:at])[0]
    tables = [(tag, data) for tag, data in sfnt_programs.truetype_tables(GLYPHS)
              if tag not in (b"glyf", b"loca")]
    tables = [(tag, struct.pack(">IH", 0x00005000, GLYPHS) if tag == b"maxp" else data) for tag, data in tables]
    tables = [(b"CFF ", cff)] + tables
    directory = struct.pack(">IHHHH", 0x4F54544F, len(tables), 0, 0, 0)
    data = b""
    offset = 12 + 16 * len(tables)
    for tag, table in tables:
        length = fd_array_at if tag == b"CFF " else len(table)
        directory += tag + struct.pack(">III", 0, offset, length)
        padded = table + bytes(-len(table) % 4)
        data += padded
        offset += len(padded)
    return directory + data


def build(size):
    return program_copies.distinct_programs_document(
        size,
        lambda k: fontfiles.stream(b"/Subtype /OpenType ", opentype_program(b"F%07d" % k)),
        descriptor,
        font,
        shown=b"<0001>")


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
