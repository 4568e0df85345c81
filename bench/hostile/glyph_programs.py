"""Helpers of the glyph width families: bare CFF programs (/FontFile3 /Type1C
and /CIDFontType0C) whose glyphs' Type 2 charstrings call global
subroutines, name-keyed (glyphs named by the standard strings, so that the
standard encoding reaches them) or CID-keyed (glyph g has CID g); and a
one-page document of fonts that share them.

Everything is deterministic: the same arguments give the same bytes."""

import struct

import fontfiles
import pdfwriter
from fontfiles import cff_index as index, cff_operand as operand

# The most fonts a file holds: beyond a few thousand, more fonts add only
# the cost that every recorded font has, whatever it shares.
MOST_FONTS = 20_000

ENDCHAR = b"\x0e"
CALLGSUBR = b"\x1d"
RETURN = b"\x0b"


def number(value):
    """A small charstring or DICT integer (-107..107) in one byte."""
    return bytes([value + 139])


def spending_charstring(calls=66):
    """A charstring that calls global subroutine 0 (the first of fewer than
    1,240) `calls` times before its endchar: over spending_subrs() every call
    reads about a thousand numbers, so the whole takes 66,199 steps (more than
    the 65,536 a glyph could once read), which a width reads whole from what
    the load's charstring total has left."""
    return (number(-107) + CALLGSUBR) * calls + ENDCHAR


def spending_subrs():
    """Global subroutines whose first pushes a thousand numbers and returns."""
    return [number(0) * 1000 + RETURN]


def program(glyphs, charstring, global_subrs=(), cid_keyed=False):
    """A bare CFF program of `glyphs` glyphs (at most 65,535), each drawn by
    `charstring`, with the given global subroutines and a Private DICT of
    defaultWidthX 500 and nominalWidthX 0. Name-keyed, glyph g is named by
    standard string g (.notdef, space, exclam, ... for the first 391, then
    custom names), so that code 31 + g of the standard encoding reaches
    glyphs 1 to 95; CID-keyed (ROS Adobe-Identity-0, one font DICT), glyph g
    has CID g."""
    head = b"\x01\x00\x04\x01" + index([b"Hostile"])
    private = operand(500) + b"\x14" + operand(0) + b"\x15"
    if cid_keyed:
        strings = index([b"Adobe", b"Identity"])
        # Format 2: glyphs 1 to glyphs - 1 take CIDs 1 onwards.
        charset = b"\x02" + struct.pack(">HH", 1, glyphs - 2)
        # Format 3: one range, every glyph in font DICT 0.
        fd_select = b"\x03" + struct.pack(">HHBH", 1, 0, 0, glyphs)
    else:
        strings = index([b"g%05d" % sid for sid in range(391, glyphs)])
        charset = b"\x02" + struct.pack(">HH", 1, glyphs - 2) if glyphs > 1 else b"\x00"
        fd_select = b""
    gsubrs = index(list(global_subrs))
    charstrings = index([charstring] * glyphs)

    def layout(charset_at, fd_select_at, charstrings_at, private_at, fd_array_at):
        """The Top DICT and what follows the charset; five-byte operands
        throughout, so that its size does not depend on the offsets."""
        private_entry = operand(len(private)) + operand(private_at) + b"\x12"
        tail = charset + fd_select + charstrings + private
        if not cid_keyed:
            return operand(charset_at) + b"\x0f" + operand(charstrings_at) + b"\x11" + private_entry, tail
        top = (operand(391) + operand(392) + operand(0) + b"\x0c\x1e" + operand(glyphs) + b"\x0c\x22" +
               operand(charset_at) + b"\x0f" + operand(charstrings_at) + b"\x11" + operand(fd_array_at) +
               b"\x0c\x24" + operand(fd_select_at) + b"\x0c\x25")
        return top, tail + index([private_entry])

    top_size = len(index([layout(0, 0, 0, 0, 0)[0]]))
    charset_at = len(head) + top_size + len(strings) + len(gsubrs)
    fd_select_at = charset_at + len(charset)
    charstrings_at = fd_select_at + len(fd_select)
    private_at = charstrings_at + len(charstrings)
    top, tail = layout(charset_at, fd_select_at, charstrings_at, private_at, private_at + len(private))
    return head + index([top]) + strings + gsubrs + tail


def fonts_document(size, objects, fonts, shown, count=None):
    """A one-page file of `objects` (numbered from fontfiles.FIRST_OBJECT)
    followed by `count` font dictionaries (by default as many as fill `size`
    bytes, at most MOST_FONTS), taken from `fonts` in turn, each showing
    `shown` on the page; an unreferenced stream fills the rest of the file."""
    if count is None:
        fixed = sum(len(o) for o in objects) + 600
        count = min(MOST_FONTS, fontfiles.font_count(size, fixed, max(len(f) for f in fonts) + 70))
    first_font = fontfiles.FIRST_OBJECT + len(objects)
    resources, content = fontfiles.font_page(range(first_font, first_font + count), shown=shown)
    body = objects + [fonts[i % len(fonts)] for i in range(count)]
    fixed = len(fontfiles.one_page_document(resources, content, body))
    return fontfiles.one_page_document(resources, content, body + pdfwriter.filler_stream(size - fixed))


def hex_string(codes, width=1):
    """The codes as a hexadecimal string, `width` bytes each."""
    return b"<" + b"".join(b"%0*X" % (2 * width, code) for code in codes) + b">"


def descriptor(flags, program_key, program_number):
    """A font descriptor of the given /Flags whose `program_key` (FontFile2
    or FontFile3) is object `program_number`."""
    return (b"<< /Type /FontDescriptor /FontName /Hostile /Flags %d /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
            b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%s %d 0 R >>"
            % (flags, program_key, program_number))


def cid_keyed_fonts(program):
    """The objects of a CID-keyed program (its /CIDFontType0C stream, then
    its font descriptor) numbered from fontfiles.FIRST_OBJECT, and a Type0
    font (/Identity-H) over them whose CIDFontType0 descendant (/DW 500) is
    its own."""
    program_number = fontfiles.FIRST_OBJECT
    objects = [fontfiles.stream(b"/Subtype /CIDFontType0C ", program), descriptor(4, b"FontFile3", program_number)]
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts "
            b"[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            b"/FontDescriptor %d 0 R /DW 500 >>] >>" % (program_number + 1))
    return objects, font
