#!/usr/bin/env python3
"""Parsed-object expansion: small items that cost far more parsed than
written, and one object-stream entry listed under many ids.

usage: python3 gen_object_expansion.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long:
- object 3: a plain array of empty strings "()" filling most of the file;
- object 4: an object stream (Flate) whose header gives one offset to many
  object numbers, and at that offset an array of empty strings and short
  names as long as a quarter of the file;
- a cross-reference stream (Flate, /W [1 4 4]) listing every object.
"""
import zlib

import pdfwriter

DECODE_LIMIT = 33554432


def build(size: int) -> bytes:
    shared_items = max(1, size // 4 // 4)
    shared = b"[" + b"()/a" * shared_items + b"]"
    ids = max(1, min(size // 40, 1_000_000))
    first_number = 10
    header = b"".join(b"%d 0 " % (first_number + i) for i in range(ids))
    body = header + shared
    while len(body) > DECODE_LIMIT - 1 or len(body) > 3 * size:
        ids //= 2
        header = b"".join(b"%d 0 " % (first_number + i) for i in range(ids))
        body = header + shared
    packed = zlib.compress(body, 9)
    stream = (b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
              % (ids, len(header), len(packed)) + packed + b"\nendstream")

    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}

    def put(number: int, body_bytes: bytes) -> None:
        offsets[number] = len(out)
        out.extend(b"%d 0 obj\n" % number + body_bytes + b"\nendobj\n")

    put(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    put(2, b"<< /Type /Pages /Kids [] /Count 0 >>")
    put(4, stream)
    xref_number = first_number + ids
    # The rows of the cross-reference stream, compressed about 10 to 1 with
    # sequential numbers: reserve their room before filling object 3.
    estimate = len(zlib.compress(b"".join(b"\x02\x00\x00\x00\x04" + i.to_bytes(4, "big") for i in range(ids)), 9))
    plain_items = max(1, (size - len(out) - estimate - 400) // 2)
    put(3, b"[" + b"()" * plain_items + b"]")

    pdfwriter.end_with_xref_stream(
        out, xref_number, offsets, lambda number: (4, number - first_number) if number >= first_number else None,
        flate=True)
    return bytes(out)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_object_expansion.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
