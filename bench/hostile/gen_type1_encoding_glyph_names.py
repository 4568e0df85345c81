#!/usr/bin/env python3
"""Hostile input for FreeType's reading of a Type 1 encoding: Type 1 fonts,
each with a /FontFile of its own whose /Encoding is an array of 256 names
and whose /CharStrings define a million glyphs.

usage: gen_type1_encoding_glyph_names.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a /FontFile of its own (a Flate stream of about
60 KB), the programs differing in a comment at their end; every
font shows "AB". The encoding maps the codes 65 and 66 to A and B, the
first glyphs, and every other code to a name of its own that no glyph has
(e000 to e255); the eexec section declares a million charstrings: A, B,
then one entry ("/a 5 RX ... ND", hsbw 0 500 and endchar, unencrypted
under /lenIV -1) over and over, the entry chosen so that the encryption's
state returns to itself after a few entries (type1_copies), 17 MB in all.
The charstrings are read by a procedure named RX, as in
gen_type1_procedure_copies.py, so the program is left to FreeType's Type 1
driver. At the open FreeType looks each encoding name up among all glyph
names (T1_Open_Face): 254 million comparisons, about 0.6 s of a 0.8 s open
(the same program with StandardEncoding opens in 0.2 s).
"""
import fontfiles
import pdfwriter
import type1_copies

GLYPHS = 1_000_000


def encoding():
    """The clear text's /Encoding array: A and B at 65 and 66, e000 to e255
    at every other code."""
    names = [b"A" if code == 65 else b"B" if code == 66 else b"e%03d" % code for code in range(256)]
    return (b"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" +
            b"".join(b"dup %d /%s put\n" % (code, name) for code, name in enumerate(names)) + b"readonly def\n")


def program():
    clear = type1_copies.CLEAR_HEAD.replace(b"/Encoding StandardEncoding def\n", encoding()) + type1_copies.CLEAR_END
    skip = bytes(4)
    # Read by a procedure named RX rather than RD: no charstring is found
    # by our reader, so the program is left to FreeType's Type 1 driver.
    rd = b"RX"
    private_head = type1_copies.PRIVATE_HEAD.replace(b"/CharStrings 3 dict", b"/CharStrings %d dict" % GLYPHS)
    private_head = private_head.replace(b"/RD {", b"/" + rd + b" {")
    plain_head = private_head + b"".join(b"/%s 5 %s " % (name, rd) + type1_copies.HSBW_500 + b"\x0e ND\n"
                                         for name in (b"A", b"B"))
    state = type1_copies._state_after(type1_copies._state_after(type1_copies.EEXEC_KEY, skip), plain_head)
    unit, _, _ = type1_copies.periodic_unit(state, type1_copies.charstring_entries(rd))
    plain = plain_head + unit * (GLYPHS - 2) + type1_copies.PRIVATE_END
    return clear + fontfiles._type1_encrypt(plain, type1_copies.EEXEC_KEY) + type1_copies.TRAILER


def build(size):
    return type1_copies.distinct_copies_document(size, program())


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
