#!/usr/bin/env python3
"""Object streams of tiny values: as many object streams as fill the file,
each of Flate data that inflate to four times the file less a megabyte (at
most just under 32 MiB, the per-stream decoding limit), so that a budget of
four decoded bytes per input byte still decodes the first: one member, an
array of empty strings "()" (in even streams) or of empty arrays "[]" (in
odd ones). Each member is listed in a cross-reference stream.

usage: gen_object_stream_tiny_values.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic). Each stream inflates
about a thousandfold, and every two decoded bytes are one value of 16
bytes in its array (the empty array owns a block of its own besides), so
the parsed values would hold eight to twenty-four times what was decoded:
the load's bound on the memory of values read from object streams ends the
load (RESOURCE-LIMIT-001) before they outgrow the file.
"""
import zlib

import pdfwriter

DECODE_LIMIT = 33554432


def raw_deflate(data, final):
    """`data` as raw Deflate blocks: ending the stream with `final`, or
    else flushed to a byte boundary with nothing carried over, so that
    blocks compressed on their own may follow."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush(zlib.Z_FINISH if final else zlib.Z_FULL_FLUSH)


def build(size):
    # The values' blocks are compressed once; each stream puts its own
    # header in front of them.
    decoded = max(1 << 20, min(DECODE_LIMIT - 64, 4 * size - 1_000_000))
    values = []
    for item in (b"()", b"[]"):
        value = b"[" + item * (decoded // 2) + b"]"
        values.append((value, raw_deflate(value, True)))
    return single_member_streams_document(size, values, len(values[0][1]))


def single_member_streams_document(size, values, stream_bytes):
    """A one-page document of about `size` bytes whose other objects are
    object streams of one member each, listed in a cross-reference stream:
    stream i holds values[i % 2], a (value, its raw Deflate data) pair, and
    takes about `stream_bytes` of the file besides its object's frame."""
    out = bytearray(pdfwriter.HEADER)
    offsets = {}
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"]
    for number, body in enumerate(bodies, start=1):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    count = max(2, (size - len(out)) // (stream_bytes + 200))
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
