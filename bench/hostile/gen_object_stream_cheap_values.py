#!/usr/bin/env python3
"""Object streams of values that keep little memory for their bytes: as
many object streams as fill the file, each of Flate data that inflate to
just under 32 MiB (the per-stream decoding limit), one member each: a
string written as octal escapes "\\101" (four decoded bytes a byte, in even
streams), or comment lines before a null (odd streams).

usage: gen_object_stream_cheap_values.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic). Their values keep at
most a quarter of a byte per decoded byte, far inside the bound on the
memory of object streams' values, so the load's budget of decoded bytes
(its work) is what ends the load (RESOURCE-LIMIT-001), after the parser
has read sixteen bytes per input byte.
"""
import zlib

import pdfwriter
from gen_object_stream_tiny_values import raw_deflate

DECODE_LIMIT = 33554432


def build(size):
    decoded = DECODE_LIMIT - 64
    line = b"%" + b"c" * 78 + b"\n"
    values = []
    for value in (b"(" + b"\\101" * ((decoded - 2) // 4) + b")", line * (decoded // len(line)) + b"null"):
        values.append((value, raw_deflate(value, True)))
    out = bytearray(pdfwriter.HEADER)
    offsets = {}
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"]
    for number, body in enumerate(bodies, start=1):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    average = (len(values[0][1]) + len(values[1][1])) // 2
    count = max(2, (size - len(out)) // (average + 200))
    # Objects 4 to 3 + count are the object streams; 4 + count on their
    # members, one each.
    first_member = 4 + count
    for index in range(count):
        value, deflated = values[index % 2]
        header = b"%d 0 " % (first_member + index)
        adler = zlib.adler32(value, zlib.adler32(header))
        data = b"\x78\xda" + raw_deflate(header, False) + deflated + adler.to_bytes(4, "big")
        offsets[4 + index] = len(out)
        out += (b"%d 0 obj\n<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
                % (4 + index, len(header), len(data)) + data + b"\nendstream\nendobj\n")

    def compressed(number):
        return (4 + number - first_member, 0) if first_member <= number < first_member + count else None

    pdfwriter.end_with_xref_stream(out, first_member + count, offsets, compressed, flate=True)
    return bytes(out)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
