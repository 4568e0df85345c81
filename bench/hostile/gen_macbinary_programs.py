#!/usr/bin/env python3
"""Hostile input for the programs FreeType unwraps before it opens them:
symbolic TrueType fonts, each with a /FontFile2 program of its own that is
a MacBinary file (a 128-byte header, no data fork) whose resource fork's
one 'sfnt' resource is gen_cmap_records_after_head.py's TrueType program (a
'cmap' table of 65,535 (3,0) records over one format 4 subtable of 8,189
segments).

usage: gen_macbinary_programs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many symbolic TrueType
fonts as fill the file (at most 20,000; an unreferenced stream fills the
rest), each with a font descriptor and a program (a Flate stream of about
3 KB) of its own, the copies differing in bytes after the resource fork;
every font shows "AB". No driver of FreeType takes the bytes, so
FT_Open_Face reads them as MacBinary (load_mac_face, IsMacBinary), then
the resource fork after the header, copies the 'sfnt' resource and opens
it, checking the subtable behind every record (about 2 s an open); a
reader that parses only a bare sfnt charges none of it.
"""
import pdfwriter
import program_copies
import sfnt_programs
from gen_truetype_version_tags import records_program


def program():
    return sfnt_programs.macbinary(records_program())


def build(size):
    return program_copies.symbolic_ab_truetype_copies(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
