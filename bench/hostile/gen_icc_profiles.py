#!/usr/bin/env python3
"""Hostile input for ICCBased colour spaces: many profiles that each
inflate to just under 32 MiB.

usage: gen_icc_profiles.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many ICCBased colour
spaces as fill the file, each naming a profile stream of its own (a
128-byte header of an RGB display profile, version 2.1, then zero bytes;
about 33 KB compressed, just under 32 MiB inflated), all selected by the
one page's content. The colour-space checks read the 128-byte header of
each profile. A validator that inflates each profile whole, outside a
load-wide budget of decoded bytes, spends time and memory far beyond the
file size.
"""
import fontfiles
import pdfwriter


def build(size):
    profile = fontfiles.zeros_stream(b"/N 3 ", head=pdfwriter.icc_header(b"mntr", b"RGB "))
    per_space = len(profile) + 80
    count = max(1, (size - 600) // per_space)
    first = fontfiles.FIRST_OBJECT
    objects = [profile] * count
    resources = b"<< /ColorSpace << " + b"".join(b"/CS%d [/ICCBased %d 0 R] " % (i, first + i)
                                                 for i in range(count)) + b">> >>"
    content = b"".join(b"/CS%d cs 0 0 0 sc 0 0 1 1 re f\n" % i for i in range(count))
    return fontfiles.one_page_document(resources, content, objects)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
