"""Helpers of the families of many distinct font programs: Flate streams of
copies of one program that differ in their last bytes (the common part is
compressed once), and a one-page document in which every font has a program
stream and a font descriptor of its own.

Everything is deterministic: the same arguments give the same bytes."""

import struct
import zlib

import fontfiles
import glyph_programs
import pdfwriter

# The most fonts a file holds; an unreferenced stream fills the rest.
MOST_FONTS = 20_000


class FlateCopies:
    """Flate streams of `common` followed by a tail of each copy's own: the
    compressor state after `common` is made once and copied for each tail,
    so a copy costs the compression of its tail alone."""

    def __init__(self, common, level=9):
        self._compressor = zlib.compressobj(level)
        self._head = self._compressor.compress(common)

    def data(self, tail):
        """The Flate data of `common` + `tail`."""
        copy = self._compressor.copy()
        return self._head + copy.compress(tail) + copy.flush()

    def stream(self, entries, tail):
        """A stream object body of `common` + `tail` with further `entries`."""
        data = self.data(tail)
        return b"<< /Filter /FlateDecode " + entries + b"/Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def distinct_programs_document(size, program, descriptor, font, shown, most=MOST_FONTS):
    """A one-page file of as many fonts as fill `size` bytes (at least one,
    at most `most`; an unreferenced stream then fills the rest), font i made
    of three objects: `program(i)` (a stream object body), `descriptor(n)`
    whose program is object n, and `font(n)` whose font descriptor is object
    n. Every font shows `shown` on the page."""
    objects = []
    numbers = []
    used = 1000  # the catalog, page tree, page, content and table
    while len(numbers) < most:
        number = fontfiles.FIRST_OBJECT + len(objects)
        made = [program(len(numbers)), descriptor(number), font(number + 1)]
        # Each object's header and table entry, and the font's use on the page.
        cost = sum(len(o) + 40 for o in made) + len(shown) + 20
        if numbers and used + cost > size:
            break
        objects += made
        numbers.append(number + 2)
        used += cost
    resources, content = fontfiles.font_page(numbers, shown=shown)
    fixed = len(fontfiles.one_page_document(resources, content, objects))
    return fontfiles.one_page_document(resources, content, objects + pdfwriter.filler_stream(size - fixed))


def winansi_truetype_copies_document(size, copies, subtype=b"", font_file=b"FontFile2"):
    """A document of about `size` bytes of WinAnsi TrueType fonts (at most
    MOST_FONTS, then filler), each with a program of its own under
    `font_file`: copy i of `copies` (FlateCopies or the like, whose streams
    carry `subtype`); every font shows the codes 32 to 255."""
    widths = b"[" + b" ".join([b"500"] * 256) + b"]"
    return distinct_programs_document(
        size,
        lambda i: copies.stream(subtype, b"copy %d" % i),
        lambda n: glyph_programs.descriptor(32, font_file, n),
        lambda n: (b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 0 /LastChar 255 /Widths "
                   + widths + b" /FontDescriptor %d 0 R /Encoding /WinAnsiEncoding >>" % n),
        shown=glyph_programs.hex_string(range(32, 256)))


def winansi_opentype_copies_document(size, program):
    """winansi_truetype_copies_document with a Flate copy of the OpenType
    program `program` of its own for each font, under /FontFile3."""
    return winansi_truetype_copies_document(size, FlateCopies(program), subtype=b"/Subtype /OpenType ",
                                            font_file=b"FontFile3")


def symbolic_ab_truetype_document(size, program):
    """A document of about `size` bytes of symbolic WinAnsi TrueType fonts
    (at most MOST_FONTS, then filler) that show "AB", font i with the
    /FontFile2 stream `program(i)`."""
    return distinct_programs_document(
        size,
        program,
        lambda n: fontfiles.truetype_descriptor(n).replace(b"/Flags 4", b"/Flags 32"),
        lambda n: (b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /Encoding /WinAnsiEncoding "
                   b"/FirstChar 65 /LastChar 66 /Widths [500 500] /FontDescriptor %d 0 R >>" % n),
        shown=b"(AB)")


def symbolic_ab_truetype_copies(size, program):
    """symbolic_ab_truetype_document with a Flate copy of the font program
    `program` of its own for each font, the copies differing in bytes after
    the program."""
    copies = FlateCopies(program)
    return symbolic_ab_truetype_document(size, lambda i: copies.stream(b"", b"copy %d" % i))


def name_keyed_cff_program(glyphs, strings, charset):
    """A bare name-keyed CFF program of `glyphs` empty glyphs (CharStrings
    offsets of one byte, all equal) whose String INDEX holds `strings` and
    whose charset is `charset`, with a defaultWidthX of 500."""
    head = b"\x01\x00\x04\x01" + fontfiles.cff_index([b"Hostile"])
    indexes = fontfiles.cff_index(strings) + fontfiles.cff_index([])  # String INDEX, Global Subrs INDEX
    charstrings = struct.pack(">HB", glyphs, 1) + b"\x01" * (glyphs + 1)
    private = b"\xf8\x88\x14"  # defaultWidthX 500

    def top(charset_at, charstrings_at, private_at):
        return (fontfiles.cff_operand(charset_at) + b"\x0f" + fontfiles.cff_operand(charstrings_at) + b"\x11" +
                fontfiles.cff_operand(len(private)) + fontfiles.cff_operand(private_at) + b"\x12")

    charset_at = len(head) + len(fontfiles.cff_index([top(0, 0, 0)])) + len(indexes)
    charstrings_at = charset_at + len(charset)
    private_at = charstrings_at + len(charstrings)
    return head + fontfiles.cff_index([top(charset_at, charstrings_at, private_at)]) + indexes + charset + \
        charstrings + private


def type1c_copies_document(size, common):
    """A document of about `size` bytes of Type 1 fonts (at most MOST_FONTS,
    then filler), each with a /FontFile3 /Type1C program of its own: a Flate
    copy of `common` that differs from the others in its last bytes; every
    font shows "AB"."""
    copies = FlateCopies(common)
    return distinct_programs_document(
        size,
        lambda i: copies.stream(b"/Subtype /Type1C ", b"copy %d" % i),
        lambda n: fontfiles.type1_descriptor(b"/FontFile3 %d 0 R" % n),
        lambda n: (b"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FirstChar 65 /LastChar 66 "
                   b"/Widths [500 500] /FontDescriptor %d 0 R >>" % n),
        shown=b"(AB)")

