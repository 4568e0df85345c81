#!/usr/bin/env python3
"""Hostile input for FreeType's name of an OpenType CFF program without a
'head' table: fonts that each have an OpenType program (/FontFile3
/Subtype /OpenType) of their own, an 'OTTO' of a 'cmap' and a 'CFF ' table
alone, whose CFF Name INDEX holds the name of
gen_cff_subset_prefix_names.py ("ABCDEF+" over and over, just under 4 MiB).

usage: gen_opentype_subset_prefix_names.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many TrueType fonts
(/WinAnsiEncoding) as fill the file (at most 20,000; an unreferenced stream
fills the rest), each with a font descriptor and a program (a Flate stream
of about 5 KB) of its own, the programs differing in their last bytes.
FreeType reads an 'OTTO' without 'head' as a CFF font in an sfnt wrapper
("pure CFF"): it loads the 'cmap' table alone and names the face as it
names a bare CFF program, stripping the subset prefixes one at a time
(about 20 s an open).
"""
import fontfiles
import gen_cff_subset_prefix_names
import pdfwriter
import program_copies
import sfnt_programs


def program():
    cff = fontfiles.cff_moved(fontfiles.cff_program(40), name=gen_cff_subset_prefix_names.NAME)
    cmap = dict(sfnt_programs.truetype_tables())[b"cmap"]
    return sfnt_programs.sfnt([(b"CFF ", cff), (b"cmap", cmap)], version=0x4F54544F)  # 'OTTO'


def build(size):
    return program_copies.winansi_opentype_copies_document(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
