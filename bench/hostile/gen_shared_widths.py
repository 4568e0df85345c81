#!/usr/bin/env python3
"""Hostile input for CID widths: thousands of CIDFontType2 fonts sharing
one /W array of up to 100,000 entries.

usage: gen_shared_widths.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): one /W array (groups of a
first CID and a list of 1,000 widths, 100,000 widths in all, or fewer when
they would take more than half the file), and as many Type0 fonts as fill
the rest, each with a CIDFontType2 descendant of its own (written in
/DescendantFonts) whose /W is that array, sharing one font descriptor with an embedded TrueType program and
/CIDToGIDMap /Identity; every font shows CID 1 on the one page. A validator
that reads the /W array again per font spends time in proportion to fonts
times entries.
"""
import fontfiles
import pdfwriter


def widths_array(size):
    widths = min(100000, max(1000, size // 2 // 4))
    groups = []
    for first in range(0, widths, 1000):
        groups.append(b"%d [" % first + b" ".join(b"%d" % (500 + (first + k) % 7) for k in range(1000)) + b"]")
    return b"[" + b"\n".join(groups) + b"]"


def build(size):
    widths_number = fontfiles.FIRST_OBJECT
    descriptor_number = widths_number + 1
    program_number = widths_number + 2
    objects = [
        widths_array(size),
        fontfiles.truetype_descriptor(program_number),
        fontfiles.stream(b"", fontfiles.truetype_program()),
    ]
    descendant = fontfiles.cid_type2_descendant(descriptor_number, b"/CIDToGIDMap /Identity /DW 1000 /W %d 0 R "
                                                % widths_number)
    font = b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /DescendantFonts [" + \
        descendant + b"] >>"
    return fontfiles.shared_data_document(size, objects, font, least=100)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
