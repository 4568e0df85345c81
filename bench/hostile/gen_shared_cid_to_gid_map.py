#!/usr/bin/env python3
"""Hostile input for CIDToGIDMap streams: many CIDFontType2 fonts sharing
one map that inflates to just under 32 MiB.

usage: gen_shared_cid_to_gid_map.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one /CIDToGIDMap Flate
stream (about 33 KB) inflating to just under 32 MiB, and as many Type0
fonts as fill the rest of the file (at least 200), each with a
CIDFontType2 descendant of its own (written in /DescendantFonts) whose
/CIDToGIDMap is that stream, all
sharing one font descriptor with an embedded TrueType program; every font
shows CID 1 on the one page. A validator whose memo of decoded streams
lets the map and the program push each other out inflates the map once
per font.
"""
import fontfiles
import pdfwriter


def build(size):
    map_number = fontfiles.FIRST_OBJECT
    descriptor_number = map_number + 1
    program_number = map_number + 2
    objects = [
        fontfiles.zeros_stream(b"", head=b"\x00\x00\x00\x01\x00\x02"),
        fontfiles.truetype_descriptor(program_number),
        fontfiles.stream(b"", fontfiles.truetype_program()),
    ]
    descendant = fontfiles.cid_type2_descendant(descriptor_number, b"/CIDToGIDMap %d 0 R " % map_number)
    font = b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts [" + \
        descendant + b"] >>"
    return fontfiles.shared_data_document(size, objects, font, least=200)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
