#!/usr/bin/env python3
"""Hostile input for the glyph widths of a shared Type1C program: thousands
of simple Type 1 fonts sharing one /FontFile3 program whose 95 glyphs each
read 66,199 charstring steps.

usage: gen_shared_cff_widths.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one bare CFF program (a
/Type1C Flate stream) of .notdef and the 95 glyphs space to asciitilde,
whose charstrings each call a global subroutine of a thousand numbers 66
times (66,199 steps, read whole from the load's total), one font descriptor
with that /FontFile3, one /Widths array, and as many Type 1 fonts as fill
the file (at most 20,000; an unreferenced stream fills the rest), all
sharing the descriptor, without /Encoding (the program's standard encoding
reaches the glyphs); every font shows the codes 32 to 126 on the one page. A validator that reads each
glyph's width again per font reads those steps per font and code.
"""
import fontfiles
import glyph_programs
import pdfwriter


def build(size):
    program_number = fontfiles.FIRST_OBJECT
    descriptor_number = program_number + 1
    widths_number = program_number + 2
    program = glyph_programs.program(96, glyph_programs.spending_charstring(), glyph_programs.spending_subrs())
    objects = [
        fontfiles.stream(b"/Subtype /Type1C ", program),
        glyph_programs.descriptor(32, b"FontFile3", program_number),
        b"[" + b" ".join([b"500"] * 95) + b"]",
    ]
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FirstChar 32 /LastChar 126 /Widths %d 0 R "
            b"/FontDescriptor %d 0 R >>" % (widths_number, descriptor_number))
    return glyph_programs.fonts_document(size, objects, [font], glyph_programs.hex_string(range(32, 127)))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
