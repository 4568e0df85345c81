#!/usr/bin/env python3
"""Cross-reference stream entries: a /W [1 0 0] stream gives one in-use entry
per decoded byte, so a small Flate stream lists millions of objects.

usage: python3 gen_xref_stream_entries.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long: a catalog, one
cross-reference stream whose decoded rows number just under sixteen times
the file size, the load's budget of decoded bytes per input byte (at most
one row short of the 32 MiB per-stream decoding limit), and a comment that
pads the file to its size.
"""
import zlib

import pdfwriter

DECODE_LIMIT = 33554432


def build(size: int) -> bytes:
    rows = max(3, min(int(size * 15.9), DECODE_LIMIT - 1))
    data = zlib.compress(b"\x01" * rows, 9)
    head = (b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
            b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n")
    stream_number = rows  # listed by the stream itself, beyond /Size
    tail_without_padding = (
        b"%d 0 obj\n<< /Type /XRef /W [1 0 0] /Size %d /Root 1 0 R /Filter /FlateDecode /Length %d >>\nstream\n"
        % (stream_number, rows, len(data)) + data + b"\nendstream\nendobj\nstartxref\n")
    padding = max(0, size - len(head) - len(tail_without_padding) - 32)
    filler = b""
    if padding > 2:
        line = b"%" + b"x" * 77 + b"\n"
        filler = line * (padding // len(line))
        filler += b"%" + b"x" * max(0, padding - len(filler) - 2) + b"\n"
    xref_offset = len(head) + len(filler)
    return head + filler + tail_without_padding + b"%d\n%%%%EOF\n" % xref_offset


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_xref_stream_entries.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
