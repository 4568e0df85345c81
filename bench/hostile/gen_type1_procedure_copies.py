#!/usr/bin/env python3
"""Hostile input for the reading of Type 1 programs by FreeType: thousands
of Type 1 fonts, each with a /FontFile of its own whose eexec section
decrypts to just under 32 MiB of charstring entries read by a procedure
named RX rather than RD.

usage: gen_type1_procedure_copies.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as gen_type1_charstring_copies.py,
with every charstring entry "/a 5 RX ... ND" and the procedure defined as
/RX. Our reader of charstrings knows RD and -| only, finds no charstring
and leaves the program to FreeType's Type 1 driver, which parses the whole
decrypted section (about 130 KB of Flate data a program). A validator that
lets FreeType parse every such program spends the time of a gigabyte of
decoded programs.
"""
import fontfiles
import pdfwriter
import type1_copies


def build(size):
    return type1_copies.distinct_copies_document(size, type1_copies.periodic_charstrings_program(fontfiles.MAX_DECODED - 64, rd=b"RX"))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
