#!/usr/bin/env python3
"""Hostile input for FreeType's reading of 'sbix' strikes: symbolic
TrueType fonts, each with a /FontFile2 program of its own whose 'sbix'
table lists 65,535 strikes, all at one offset.

usage: gen_sbix_strikes.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many symbolic TrueType
fonts as fill the file (at most 20,000; an unreferenced stream fills the
rest), each with a font descriptor and a program (a Flate stream of a few
hundred bytes) of its own, the programs differing in their last bytes;
every font shows "AB". Each program is fontfiles.truetype_program's four
glyphs with an 'sbix' table (version 1, flags 1) of 65,535 strike offsets,
all naming one strike (16 ppem, 72 ppi, every glyph empty). At the open
FreeType reads every strike's size and scales its metrics
(tt_face_load_strike_metrics, for the face's available sizes): 65,535 reads
of the stream, about 4 ms an open.
"""
import struct

import pdfwriter
import program_copies
import sfnt_programs

GLYPHS = 4
STRIKES = 65535


def sbix():
    """The 'sbix' table: its header, STRIKES offsets of the one strike after
    them, and that strike (ppem, ppi, and GLYPHS + 1 offsets of its glyph
    data, all equal: every glyph empty)."""
    strike_at = 8 + 4 * STRIKES
    strike = struct.pack(">HH", 16, 72) + struct.pack(">I", 4 + 4 * (GLYPHS + 1)) * (GLYPHS + 1)
    return struct.pack(">HHI", 1, 1, STRIKES) + struct.pack(">I", strike_at) * STRIKES + strike


def program():
    return sfnt_programs.sfnt(sorted(sfnt_programs.truetype_tables(glyphs=GLYPHS) + [(b"sbix", sbix())]))


def build(size):
    return program_copies.symbolic_ab_truetype_copies(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
