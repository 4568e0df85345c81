#!/usr/bin/env python3
"""Hostile input for the charge of FreeType's open of Type 1 programs whose
encrypted section is damaged: Type 1 fonts, each with a /FontFile of its
own, a whole program whose eexec section's first byte is changed.

usage: gen_type1_damaged_sections.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a /FontFile of its own (a Flate copy of about
120 KB, nearly all of it ciphertext, as a base font's program is), the copies differing in a comment
after their trailer; every font shows "AB". The program, made here, has
400 glyphs of some 300 bytes of outline each (60 line segments) under
/Encoding StandardEncoding, in a binary eexec section whose first byte is
changed: the section decrypts to noise, our reader finds no charstring,
FreeType's Type 1 driver is asked and refuses the program (its reading of
the private dictionary ends at a tokenizer error), and every font is
reported as not embedded. The noise holds hundreds of "/" and runs of
some 150 bytes without a delimiter, so that a charge of the encoding's
propagation bounded by 256 x the glyphs the texts could hold x their
longest token comes to 37 MB a program, though FreeType never reaches it.
"""
import fontfiles
import pdfwriter
import type1_copies

GLYPHS = 400
SEGMENTS = 60


def number(value):
    """A Type 1 charstring integer (the one- and two-byte forms)."""
    if -107 <= value <= 107:
        return bytes([value + 139])
    if 108 <= value <= 1131:
        value -= 108
        return bytes([247 + value // 256, value % 256])
    value = -value - 108
    return bytes([251 + value // 256, value % 256])


def glyph_name(glyph):
    if glyph == 0:
        return b".notdef"
    if glyph <= 26:
        return bytes([ord("A") + glyph - 1])
    if glyph <= 52:
        return bytes([ord("a") + glyph - 27])
    return b"uni%d" % (1000 + glyph)


def outline(glyph):
    """hsbw, SEGMENTS rlineto, closepath and endchar."""
    out = number(0) + number(500 + glyph % 300) + b"\x0d"
    for segment in range(SEGMENTS):
        step = (glyph * 37 + segment * 101) % 900
        out += number(step - 450) + number(450 - step // 2) + b"\x05"
    return out + b"\x09\x0e"


def program():
    clear = type1_copies.CLEAR_HEAD + type1_copies.CLEAR_END
    plain = (b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
             b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
             b"/BlueValues [-15 0 700 715] ND\n/MinFeature {16 16} ND\n/password 5839 def\n"
             b"2 index /CharStrings %d dict dup begin\n" % GLYPHS)
    for glyph in range(GLYPHS):
        data = fontfiles._type1_encrypt(outline(glyph), 4330)
        plain += b"/%s %d RD " % (glyph_name(glyph), len(data)) + data + b" ND\n"
    plain += type1_copies.PRIVATE_END
    section = bytearray(fontfiles._type1_encrypt(plain, type1_copies.EEXEC_KEY))
    section[0] ^= 0x5A
    return clear + bytes(section) + type1_copies.TRAILER


def build(size):
    return type1_copies.distinct_copies_document(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
