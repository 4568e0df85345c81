#!/usr/bin/env python3
"""Hostile input for the CID map of CID-keyed CFF programs: thousands of
Type0 fonts, each with its own copy of a program of 65,535 empty glyphs
whose charset is one range.

usage: gen_cid_charset_programs.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts
(/Identity-H) as fill the file (at most 20,000; an unreferenced stream fills
the rest), each with a CIDFontType0 descendant (/DW 500) of its own, a font
descriptor of its own and a bare CID-keyed CFF program of its own (a
/CIDFontType0C Flate stream of about 250 bytes that differs from the others
by its name): 65,535 empty glyphs (empty charstrings), glyph g of CID g by a charset of
one range, one font DICT. Every font shows CID 1 on the one page.
A validator that keeps or builds a map of every CID of each program spends
time and memory in proportion to fonts times glyphs, though each program
takes a few hundred bytes of the file.
"""
import struct

import fontfiles
import pdfwriter
from fontfiles import cff_index as index, cff_operand as operand

GLYPHS = 65535
MOST_FONTS = 20_000


def empty_index(count):
    """An INDEX of `count` empty elements (one-byte offsets, all 1): empty
    charstrings."""
    return struct.pack(">HB", count, 1) + b"\x01" * (count + 1) if count else b"\x00\x00"


def subrs_index(count):
    """A Subrs INDEX of `count` subroutines, all empty but the last, a
    return (FreeType opens no program whose local subroutines are all
    empty)."""
    return struct.pack(">HB", count, 1) + b"\x01" * count + b"\x02\x0b"


def cid_program(name, glyphs, font_dicts=1, subrs=0, private_body=None):
    """A bare CID-keyed CFF program named `name` (ROS Adobe-Identity-0) of
    `glyphs` empty glyphs (at least 2; their charstrings are empty), glyph g
    of CID g (a charset
    of one range), whose `font_dicts` font DICTs all name one Private DICT
    (defaultWidthX 500) with a Subrs INDEX of `subrs` empty subroutines when
    `subrs` is not 0; FDSelect gives glyph g font DICT g (the last font DICT
    beyond them, at most 255). `private_body`, when given, is the Private
    DICT's data in place of defaultWidthX 500."""
    head = b"\x01\x00\x04\x04" + index([name])
    strings = index([b"Adobe", b"Identity"])
    gsubrs = index([])
    charset = b"\x02" + struct.pack(">HH", 1, glyphs - 2)
    selected = min(font_dicts, 256, glyphs)
    fd_select = b"\x03" + struct.pack(">H", selected)
    for fd in range(selected):
        fd_select += struct.pack(">HB", fd, fd)
    fd_select += struct.pack(">H", glyphs)
    charstrings = empty_index(glyphs)
    if private_body is None:
        private_body = operand(500) + b"\x14"
    private = private_body + (operand(len(private_body) + 6) + b"\x13" if subrs else b"")
    local_subrs = subrs_index(subrs) if subrs else b""

    def top(charset_at, fd_select_at, charstrings_at, fd_array_at):
        return (operand(391) + operand(392) + operand(0) + b"\x0c\x1e" + operand(glyphs) + b"\x0c\x22" +
                operand(charset_at) + b"\x0f" + operand(charstrings_at) + b"\x11" + operand(fd_array_at) +
                b"\x0c\x24" + operand(fd_select_at) + b"\x0c\x25")

    top_size = len(index([top(0, 0, 0, 0)]))
    charset_at = len(head) + top_size + len(strings) + len(gsubrs)
    fd_select_at = charset_at + len(charset)
    charstrings_at = fd_select_at + len(fd_select)
    fd_array_at = charstrings_at + len(charstrings)
    font_dict_size = 11
    fd_array_size = len(index([b"\x00" * font_dict_size] * font_dicts))
    private_at = fd_array_at + fd_array_size
    font_dict = operand(len(private)) + operand(private_at) + b"\x12"
    fd_array = index([font_dict] * font_dicts)
    assert len(fd_array) == fd_array_size
    return (head + index([top(charset_at, fd_select_at, charstrings_at, fd_array_at)]) + strings + gsubrs +
            charset + fd_select + charstrings + fd_array + private + local_subrs)


def descriptor(program_number):
    return (b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
            b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>" % program_number)


def font(descriptor_number):
    return (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts "
            b"[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            b"/FontDescriptor %d 0 R /DW 500 >>] >>" % descriptor_number)


def programs_document(size, make_program, shown=b"<0001>"):
    """A one-page file of as many Type0 fonts as fill `size` bytes (at most
    MOST_FONTS, an unreferenced stream filling the rest), each with its own
    descriptor and its own program make_program(k) (a /CIDFontType0C Flate
    stream), every font showing `shown`. Objects: the programs and their
    descriptors in pairs from fontfiles.FIRST_OBJECT, then the fonts."""
    sample = fontfiles.stream(b"/Subtype /CIDFontType0C ", make_program(0))
    per_font = len(sample) + len(descriptor(99999)) + len(font(99999)) + 3 * 30 + 40 + len(shown)
    count = max(1, min(MOST_FONTS, (size - 1000) // per_font))
    first = fontfiles.FIRST_OBJECT
    objects = []
    for k in range(count):
        objects.append(fontfiles.stream(b"/Subtype /CIDFontType0C ", make_program(k)))
        objects.append(descriptor(first + 2 * k))
    first_font = first + len(objects)
    fonts = [font(first + 2 * k + 1) for k in range(count)]
    resources, content = fontfiles.font_page(range(first_font, first_font + count), shown=shown)
    body = objects + fonts
    fixed = len(fontfiles.one_page_document(resources, content, body))
    return fontfiles.one_page_document(resources, content, body + pdfwriter.filler_stream(size - fixed))


def build(size):
    return programs_document(size, lambda k: cid_program(b"H%07d" % k, GLYPHS))


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
