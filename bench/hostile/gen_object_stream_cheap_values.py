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

import pdfwriter
from gen_object_stream_tiny_values import raw_deflate, single_member_streams_document

DECODE_LIMIT = 33554432


def build(size):
    decoded = DECODE_LIMIT - 64
    line = b"%" + b"c" * 78 + b"\n"
    values = []
    for value in (b"(" + b"\\101" * ((decoded - 2) // 4) + b")", line * (decoded // len(line)) + b"null"):
        values.append((value, raw_deflate(value, True)))
    average = (len(values[0][1]) + len(values[1][1])) // 2
    return single_member_streams_document(size, values, average)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
