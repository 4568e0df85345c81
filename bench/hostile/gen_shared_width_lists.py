#!/usr/bin/env python3
"""Hostile input for CID width lists: one /W array whose groups all name
one list of 65,536 widths by reference.

usage: gen_shared_width_lists.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one array of 65,536
widths, and a /W array of as many groups "0 L 0 R" (CID 0 and a reference
to that array) as fill the file, the /W of the CIDFontType2 descendant of
one Type0 font with an embedded TrueType program and /CIDToGIDMap
/Identity, which shows CID 1 on the one page. A validator that reads the
list again for every group that names it reads 65,536 widths per group, and
keeps as many copies.
"""
import fontfiles
import pdfwriter


def build(size):
    list_number = fontfiles.FIRST_OBJECT
    descriptor_number = list_number + 1
    program_number = list_number + 2
    w_number = list_number + 3
    widths = b"[" + b" ".join([b"500"] * 65536) + b"]"
    group = b"0 %d 0 R " % list_number
    groups = max(1, (size - len(widths) - 2000) // len(group))
    objects = [
        widths,
        fontfiles.truetype_descriptor(program_number),
        fontfiles.stream(b"", fontfiles.truetype_program()),
        b"[" + group * groups + b"]",
    ]
    descendant = fontfiles.cid_type2_descendant(descriptor_number, b"/CIDToGIDMap /Identity /DW 1000 /W %d 0 R "
                                                % w_number)
    font = b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts [" + \
        descendant + b"] >>"
    resources, content = fontfiles.font_page([w_number + 1])
    return fontfiles.one_page_document(resources, content, objects + [font])


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
