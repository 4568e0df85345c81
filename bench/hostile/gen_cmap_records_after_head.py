#!/usr/bin/env python3
"""Hostile input for FreeType's open of TrueType programs: symbolic
TrueType fonts, each with a /FontFile2 program of its own whose 'cmap'
table has 65,535 (3,0) encoding records over one format 4 subtable of
8,189 segments, the table's bytes after those of 'head' (an ordinary
order of the tables' data).

usage: gen_cmap_records_after_head.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many symbolic TrueType
fonts as fill the file (at most 20,000; an unreferenced stream fills the
rest), each with a font descriptor and a program (a Flate stream of about
2 KB) of its own, the programs differing in their last byte; every font
shows the codes 1 to 4 on the one page. FreeType checks the subtable
behind every record it reads: a validator that opens the program as it is
spends records times segments per program.

The other cmap families (gen_cmap_records_first.py,
gen_cmap_overlapping_format4.py, gen_cmap_overlapping_format12.py) build
their documents with the functions of this one.
"""
import struct
import zlib

import fontfiles
import glyph_programs
import pdfwriter

RECORDS = 65535
SEGMENTS = 8189


def format4(segments):
    """A format 4 subtable of `segments` segments, all but the last mapping
    code 1 to glyph 1 (FreeType takes overlapping segments at its default
    level), the last one 0xFFFF: it compresses to almost nothing."""
    codes = [1] * (segments - 1) + [0xFFFF]
    ends = b"".join(struct.pack(">H", c) for c in codes)
    deltas = b"".join(struct.pack(">H", (1 - c) & 0xFFFF) for c in codes)
    body = struct.pack(">HHHH", 2 * segments, 0, 0, 0) + ends + b"\0\0" + ends + deltas + bytes(2 * segments)
    return struct.pack(">HHH", 4, min(0xFFFF, 6 + len(body)), 0) + body


def repeated_records_cmap(records=RECORDS, segments=SEGMENTS, extra=()):
    """A 'cmap' table of `records` (3,0) records over one format 4 subtable,
    then the records `extra` ((platform, encoding, offset) each)."""
    count = records + len(extra)
    subtable_at = 4 + 8 * count
    return (struct.pack(">HH", 0, count) + struct.pack(">HHI", 3, 0, subtable_at) * records +
            b"".join(struct.pack(">HHI", *record) for record in extra) + format4(segments))


def program_parts(cmap, cmap_first, glyphs=4):
    """A TrueType program whose 'cmap' table is `cmap`, as the bytes before
    its last 4 and the offset of those: the directory lists the tables in tag
    order, their data follow with the cmap's first or after every other
    table's but 'post', whose last four bytes end the program."""
    head = (struct.pack(">IIII", 0x00010000, 0x00010000, 0, 0x5F0F3CF5) + struct.pack(">HH", 0, 1000) + bytes(16) +
            struct.pack(">hhhhHHhhh", 0, 0, 1000, 1000, 0, 8, 2, 0, 0))
    hhea = (struct.pack(">IhhhHhhhhhh", 0x00010000, 800, -200, 0, 1000, 0, 0, 1000, 1, 0, 0) + bytes(8) +
            struct.pack(">hH", 0, glyphs))
    maxp = struct.pack(">IHHHHHH", 0x00010000, glyphs, 0, 0, 0, 0, 2) + bytes(16)
    hmtx = struct.pack(">Hh", 500, 0) * glyphs
    loca = bytes(2 * (glyphs + 1))
    name = struct.pack(">HHH", 0, 0, 6)
    post = struct.pack(">I", 0x00030000) + bytes(28)
    tables = {b"cmap": cmap, b"glyf": bytes(4), b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca,
              b"maxp": maxp, b"name": name, b"post": post}
    order = [b"head", b"hhea", b"hmtx", b"loca", b"glyf", b"maxp", b"name", b"cmap", b"post"]
    if cmap_first:
        order.remove(b"cmap")
        order.insert(0, b"cmap")
    offsets = {}
    data = b""
    at = 12 + 16 * len(tables)
    for tag in order:
        offsets[tag] = at + len(data)
        data += tables[tag] + bytes(-len(tables[tag]) % 4)
    directory = struct.pack(">IHHHH", 0x00010000, len(tables), 0, 0, 0)
    for tag in sorted(tables):
        directory += tag + struct.pack(">III", 0, offsets[tag], len(tables[tag]))
    program = directory + data
    return program[:-4], len(program) - 4


def distinct_programs(head, count):
    """`count` Flate streams of `head` followed by four bytes that number
    each copy: the common part is compressed once."""
    common = zlib.compressobj(9)
    prefix = common.compress(head)
    streams = []
    for k in range(count):
        tail = common.copy()
        data = prefix + tail.compress(struct.pack(">I", k)) + tail.flush()
        streams.append(b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    return streams


def fonts_of_own_programs(size, head, shown=b"<01020304>", flags=4, count=None):
    """A one-page file of as many symbolic TrueType fonts as fill `size`
    bytes (at least 1, at most 20,000; an unreferenced stream fills the
    rest), or `count` fonts when given, each with its own font descriptor
    and its own copy of the program whose bytes but the last four are
    `head`, numbered in the last four."""
    sample = distinct_programs(head, 1)[0]
    font = (b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 1 /LastChar 4 /Widths [500 500 500 500] "
            b"/FontDescriptor 0000000 0 R >>")
    per_font = len(sample) + len(glyph_programs.descriptor(flags, b"FontFile2", 1000000)) + len(font) + 140 + len(shown)
    if count is None:
        count = max(1, min(fontfiles.MOST_FONTS, (size - 800) // per_font))
    programs = distinct_programs(head, count)
    first_font = fontfiles.FIRST_OBJECT + 2 * count
    objects = []
    for k in range(count):
        objects.append(programs[k])
        objects.append(glyph_programs.descriptor(flags, b"FontFile2", fontfiles.FIRST_OBJECT + 2 * k))
    fonts = [b"<< /Type /Font /Subtype /TrueType /BaseFont /Hostile /FirstChar 1 /LastChar 4 /Widths [500 500 500 500] "
             b"/FontDescriptor %d 0 R >>" % (fontfiles.FIRST_OBJECT + 2 * k + 1) for k in range(count)]
    resources, content = fontfiles.font_page(range(first_font, first_font + count), shown=shown)
    body = objects + fonts
    fixed = len(fontfiles.one_page_document(resources, content, body))
    return fontfiles.one_page_document(resources, content, body + pdfwriter.filler_stream(size - fixed))


def build(size):
    head, _ = program_parts(repeated_records_cmap(), cmap_first=False)
    return fonts_of_own_programs(size, head)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
