#!/usr/bin/env python3
"""Hostile input for FreeType's parse of the Private DICTs of a 'CFF2'
table: fonts that each have an OpenType program (/FontFile3 /Subtype
/OpenType) of their own whose 'CFF2' FDArray holds 256 font DICTs that all
name one Private DICT of 32,000,000 bytes of an operator FreeType does not
know (byte 14).

usage: gen_cff2_shared_private_operators.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many TrueType fonts
(/WinAnsiEncoding) as fill the file (at most 20,000; an unreferenced stream
fills the rest), each with a non-symbolic font descriptor and a program (a
Flate stream of about 32 KB) of its own, the programs differing in their
last bytes. FreeType's open parses the Private DICT once per font DICT and
looks each of its 32 million operators up in its whole table of DICT
fields: 8 GB of DICT data and 8 billion look-ups per program. An estimate
that parses the Private DICT once per font DICT before it charges spends
as much itself.
"""
import struct

import glyph_programs
import pdfwriter
import program_copies
import sfnt_programs

FONT_DICTS = 256
PRIVATE = b"\x0e" * 32_000_000


def int5(value):
    """A DICT integer operand of five bytes."""
    return b"\x1d" + struct.pack(">i", value)


def cff2_index(elements):
    """A CFF2 INDEX (a 32-bit count) with 4-byte offsets."""
    offsets = [1]
    for element in elements:
        offsets.append(offsets[-1] + len(element))
    return struct.pack(">IB", len(elements), 4) + b"".join(struct.pack(">I", o) for o in offsets) + b"".join(elements)


def cff2_table(privates, font_dicts=FONT_DICTS):
    """A 'CFF2' table of two empty glyphs whose FDArray holds `font_dicts`
    font DICTs; font DICT i names the Private DICT (size, place) that
    privates(private_at)[i % n] gives, `private_at` being where the data
    after the FDArray begins; privates(private_at) also gives that data."""
    header = 5
    top_length = 5 + 1 + 5 + 2
    global_subrs = struct.pack(">I", 0)
    charstrings = struct.pack(">IB", 2, 1) + bytes([1, 1, 1])
    charstrings_at = header + top_length + len(global_subrs)
    fd_array_at = charstrings_at + len(charstrings)
    fd_array_size = len(cff2_index([b"\x00" * 11] * font_dicts))
    private_at = fd_array_at + fd_array_size
    pairs, data = privates(private_at)
    fd_array = cff2_index([int5(size) + int5(at) + b"\x12" for size, at in
                           (pairs[i % len(pairs)] for i in range(font_dicts))])
    assert len(fd_array) == fd_array_size
    top = int5(charstrings_at) + b"\x11" + int5(fd_array_at) + b"\x0c\x24"
    assert len(top) == top_length
    return (b"\x02\x00" + bytes([header]) + struct.pack(">H", top_length) + top + global_subrs + charstrings +
            fd_array + data)


def program(table):
    """An OpenType program of the TrueType tables but glyf and loca, and
    the 'CFF2' table `table`."""
    tables = [(tag, t) for tag, t in sfnt_programs.truetype_tables() if tag not in (b"glyf", b"loca", b"maxp")]
    tables.append((b"maxp", struct.pack(">IH", 0x00005000, 2)))
    tables.append((b"CFF2", table))
    tables.sort()
    return sfnt_programs.sfnt(tables, version=0x4F54544F)


def shared_private(private):
    """One Private DICT of the bytes `private`, right after the FDArray."""
    return lambda at: ([(len(private), at)], private)


def document(size, common, most=program_copies.MOST_FONTS):
    """As many WinAnsi TrueType fonts as fill `size` bytes (at most `most`),
    each with a /FontFile3 /OpenType copy of `common` of its own."""
    copies = program_copies.FlateCopies(common)
    widths = b"[" + b" ".join([b"500"] * 256) + b"]"
    return program_copies.distinct_programs_document(
        size,
        lambda i: copies.stream(b"/Subtype /OpenType ", b"copy %d" % i),
        lambda n: glyph_programs.descriptor(32, b"FontFile3", n),
        lambda n: (b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 0 /LastChar 255 /Widths "
                   + widths + b" /FontDescriptor %d 0 R /Encoding /WinAnsiEncoding >>" % n),
        shown=glyph_programs.hex_string(range(32, 256)), most=most)


def build(size):
    return document(size, program(cff2_table(shared_private(PRIVATE))))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
