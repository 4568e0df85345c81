#!/usr/bin/env python3
"""Hostile input for FreeType's reading of /Encoding: Type 1 fonts, each
with a /FontFile of its own of a header and 1.4 million "/Encoding[]".

usage: gen_type1_encoding_redefinitions.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program of its own (a Flate copy of about 32
KB that differs from the others in a comment at its end), every font
showing "AB". The program is a header, 1,400,000 definitions "/Encoding[]"
and a line "currentfile eexec": no charstring is found, so FreeType's Type 1
driver is asked, and it makes an encoding table of 256 entries anew at each
definition.
"""
import pdfwriter
import type1_copies

DEFINITIONS = 1_400_000
PROGRAM = (b"%!PS-AdobeFont-1.0: Hostile 001.000\n/FontName /Hostile def\n" + b"/Encoding[]" * DEFINITIONS +
           b"\ncurrentfile eexec\n")


def build(size):
    return type1_copies.distinct_copies_document(size, PROGRAM)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
