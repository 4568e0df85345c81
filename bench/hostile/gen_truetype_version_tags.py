#!/usr/bin/env python3
"""Hostile input for the sfnt versions FreeType opens as TrueType:
symbolic TrueType fonts, each with a /FontFile2 program of its own whose
sfnt version is 0x00020000, 0xA5 'kbd' or 0xA5 'lst' in turn, and whose
'cmap' table has 65,535 (3,0) records over one format 4 subtable of 8,189
segments (gen_cmap_records_after_head.py's program).

usage: gen_truetype_version_tags.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many symbolic TrueType
fonts as fill the file (at most 20,000; an unreferenced stream fills the
rest), each with a font descriptor and a program (a Flate stream of about
3 KB) of its own, the programs differing in their last bytes; every font
shows "AB". FreeType's TrueType driver takes these versions as it takes
0x00010000 (tt_face_init: Windows 3.1 CJK fonts and two legacy Mac OS X
fonts) and checks the subtable behind every record (about 2 s an open); a
reader that knows only 0x00010000 and 'true' charges none of it.
"""
import struct

import gen_cmap_records_after_head
import pdfwriter
import program_copies

VERSIONS = (0x00020000, 0xA56B6264, 0xA56C7374)  # 0x00020000, 0xA5 'kbd', 0xA5 'lst'


def records_program(version=0x00010000):
    """gen_cmap_records_after_head.py's program, whole, with the sfnt
    version `version`."""
    head, _ = gen_cmap_records_after_head.program_parts(gen_cmap_records_after_head.repeated_records_cmap(),
                                                        cmap_first=False)
    return struct.pack(">I", version) + head[4:] + bytes(4)


def build(size):
    copies = [program_copies.FlateCopies(records_program(version)) for version in VERSIONS]
    return program_copies.symbolic_ab_truetype_document(
        size, lambda i: copies[i % len(copies)].stream(b"", b"copy %d" % i))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
