#!/usr/bin/env python3
"""Cross-reference stream entries that all point at one stream object.

usage: python3 gen_xref_shared_stream.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long: a catalog, an empty
page tree, one stream object whose /Length is wrong and whose "stream"
keyword is followed by a blank before its EOL, and a /W [1 4 0]
cross-reference stream that lists every further object number (just under
four decoded bytes per input byte, at most the 32 MiB per-stream decoding
limit) at that stream's offset. Only the first of those numbers loads as a
stream; the raw syntax finds the same stream for every other one, and each
of them carries the length and EOL findings. A comment pads the file.
"""
import zlib

import pdfwriter

DECODE_LIMIT = 33554432


def build(size: int) -> bytes:
    head = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = [len(head)]
    head += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    offsets.append(len(head))
    head += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
    shared = len(head)
    head += b"3 0 obj\n<< /Length 3 >>\nstream \n0123456789\nendstream\nendobj\n"
    rows = max(4, min(int(size * 3.9) // 5, (DECODE_LIMIT - 1) // 5))
    table = (b"\x00\x00\x00\x00\x00" + b"".join(b"\x01" + o.to_bytes(4, "big") for o in offsets) +
             (b"\x01" + shared.to_bytes(4, "big")) * (rows - 3))
    data = zlib.compress(table, 9)
    padding = max(0, size - len(head) - len(data) - 300)
    if padding > 2:
        line = b"%" + b"x" * 77 + b"\n"
        head += line * (padding // len(line))
        head += b"%" + b"x" * max(0, padding % len(line) - 2) + b"\n"
    xref = len(head)
    tail = (b"%d 0 obj\n<< /Type /XRef /W [1 4 0] /Size %d /Root 1 0 R /Filter /FlateDecode /Length %d >>\nstream\n"
            % (rows, rows, len(data)) + data + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref)
    return bytes(head) + tail


if __name__ == "__main__":
    pdfwriter.run_generator(build, __doc__)
