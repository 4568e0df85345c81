#!/usr/bin/env python3
"""Hostile input for object streams that do not decode: as many object
streams as fill the file, each of Flate data that inflate to zero bytes,
as many as the load's budget of decoded bytes still holds (sixteen times
the file, at most just under 32 MiB), and then end before their last
block; each lists one member in a cross-reference stream.

usage: gen_undecodable_object_streams.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic). Every object stream
would be decoded once and its member listed as unreadable, and the inflated
bytes would grow with the number of streams, a thousand times the file; a
decode that fails draws what it inflated from the budget of decoded bytes,
so the load stops at that budget (RESOURCE-LIMIT-001) after a few decodes.
"""

import fontfiles
import pdfwriter


def build(size):
    data = fontfiles.cut_flate(max(1, min(fontfiles.MAX_DECODED, 16 * size - 1_000_000)))
    stream = (b"<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data +
              b"\nendstream")
    count = max(2, size // (len(stream) + 40))
    out = bytearray(pdfwriter.HEADER)
    offsets = {}
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"] + [stream] * count
    for number, body in enumerate(bodies, start=1):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    # Objects 4 to 3 + count are the object streams; 4 + count on their
    # members, one each.
    first_member = 4 + count

    def compressed(number):
        return (4 + number - first_member, 0) if first_member <= number < first_member + count else None

    pdfwriter.end_with_xref_stream(out, first_member + count, offsets, compressed)
    return bytes(out)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
