#!/usr/bin/env python3
"""Hostile input for CIDToGIDMap streams: CIDFontType2 fonts each with a
map of its own that inflates to just under 32 MiB.

usage: gen_cid_to_gid_maps.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type0 fonts as
fill the file, each with a CIDFontType2 descendant whose /CIDToGIDMap is a
Flate stream of its own (about 33 KB) inflating to just under 32 MiB, all
sharing one font descriptor with an embedded TrueType program; every font
shows CID 1 on the one page. Only the first 128 KiB of a map can be reached
by a CID. A validator that holds each map whole, or whose memo of decoded
streams lets the maps and the program push each other out, inflates the
maps again and again.
"""
import fontfiles
import pdfwriter


def build(size):
    descriptor_number = fontfiles.FIRST_OBJECT
    program_number = descriptor_number + 1
    objects = [
        fontfiles.truetype_descriptor(program_number),
        fontfiles.stream(b"", fontfiles.truetype_program()),
    ]
    map_stream = fontfiles.zeros_stream(b"", head=b"\x00\x00\x00\x01\x00\x02")
    type0 = b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts [%d 0 R] >>"
    descendant = fontfiles.cid_type2_descendant(descriptor_number, b"/CIDToGIDMap %d 0 R ")
    per_font = len(map_stream) + len(type0) + len(descendant) + 120
    count = fontfiles.font_count(size, 2000, per_font)
    fonts = []
    first_font = program_number + 1
    for i in range(count):
        number = first_font + 3 * i
        fonts.append(number)
        objects.append(type0 % (number + 1))
        objects.append(descendant % (number + 2))
        objects.append(map_stream)
    resources, content = fontfiles.font_page(fonts)
    return fontfiles.one_page_document(resources, content, objects)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
