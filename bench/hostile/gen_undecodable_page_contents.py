#!/usr/bin/env python3
"""Hostile input for content streams that do not decode: one page whose
/Contents array lists as many streams as fill the file, each of Flate data
that inflate to just under 32 MiB of zero bytes and then end before their
last block (about 32 KB each).

usage: gen_undecodable_page_contents.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic). Every stream is decoded
once and listed as a stream that cannot be read; a stream whose data do not
decode is counted against the total content limit with its stored bytes,
not with what its decode inflated, so the inflated bytes grow with the
number of streams, a thousand times the file.
"""

import fontfiles
import pdfwriter


def build(size):
    data = fontfiles.cut_flate(fontfiles.MAX_DECODED)
    stream = b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
    count = max(2, size // (len(stream) + 40))
    contents = b" ".join(b"%d 0 R" % (4 + i) for i in range(count))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents [" + contents +
               b"] >>"] + [stream] * count
    return pdfwriter.numbered_objects(objects)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
