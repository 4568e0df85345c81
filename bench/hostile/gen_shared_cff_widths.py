#!/usr/bin/env python3
"""Hostile input for the glyph widths of a shared Type1C program: thousands
of simple Type 1 fonts sharing one /FontFile3 program whose 95 glyphs each
spend the charstring step bound.

usage: gen_shared_cff_widths.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one bare CFF program (a
/Type1C Flate stream) of .notdef and the 95 glyphs space to asciitilde,
whose charstrings each call a global subroutine of a thousand numbers 66
times (more than the 65,536 steps a width may read), one font descriptor
with that /FontFile3, one /Widths array, and as many Type 1 fonts as fill
the rest of the file (at least 100), all sharing the descriptor, without
/Encoding (the program's standard encoding reaches the glyphs); every font
shows the codes 32 to 126 on the one page. A validator that reads each
glyph's width again per font spends the step bound per font and code.
"""
import cff_programs
import fontfiles
import pdfwriter


def build(size):
    program_number = fontfiles.FIRST_OBJECT
    descriptor_number = program_number + 1
    widths_number = program_number + 2
    program = cff_programs.program(96, cff_programs.spending_charstring(), cff_programs.spending_subrs())
    objects = [
        fontfiles.stream(b"/Subtype /Type1C ", program),
        (b"<< /Type /FontDescriptor /FontName /Hostile /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
         b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>" % program_number),
        b"[" + b" ".join([b"500"] * 95) + b"]",
    ]
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FirstChar 32 /LastChar 126 /Widths %d 0 R "
            b"/FontDescriptor %d 0 R >>" % (widths_number, descriptor_number))
    shown = b"<" + bytes(range(32, 127)).hex().encode() + b">"
    return fontfiles.shared_data_document(size, objects, font, least=100, shown=shown)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
