#!/usr/bin/env python3
"""Hostile input for content streams that do not decode: one page whose
/Contents array lists as many streams as fill the file, each of Flate data
that inflate to just under 32 MiB of zero bytes and then end before their
last block (about 32 KB each).

usage: gen_undecodable_page_contents.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic). Every stream would be
decoded once and listed as a stream that cannot be read, and the inflated
bytes would grow with the number of streams, a thousand times the file; a
stream whose data do not decode is counted against the total content limit
with what its decode inflated (when that is more than its stored bytes), so
the streams stop at that limit (RESOURCE-LIMIT-001) after a few decodes.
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
