#!/usr/bin/env python3
"""Hostile input for output-intent profiles: small streams that inflate a lot.

usage: gen_output_intents.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic) whose catalog lists many
output intents. Three quarters of the file are distinct ICC profile streams,
each a Flate stream inflating to just under 32 MiB (the default per-stream
decoded-size limit); the rest is the /OutputIntents array, whose intents name
those streams round-robin, so each profile is named many times. A validator
that decodes a profile per intent, or that decodes every distinct profile
without a load-wide budget, spends time and memory far beyond the file size.
"""
import zlib

import pdfwriter

DECODED_SIZE = 32 * 1024 * 1024 - 1


def profile_bytes():
    header = pdfwriter.icc_header(b"prtr", b"CMYK")
    data = header + bytes(DECODED_SIZE - len(header))
    return zlib.compress(data, 9)


def build(size):
    compressed = profile_bytes()
    stream_cost = len(compressed) + 80
    streams = max(1, (size * 3 // 4) // stream_cost)
    intent_text = b"<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile %d 0 R >>\n"
    first_profile = 4
    intent_cost = len(intent_text % (first_profile + streams))
    intents = max(1, (size - streams * stream_cost - 400) // intent_cost)

    objects = []
    array = b"".join(intent_text % (first_profile + i % streams) for i in range(intents))
    objects.append(b"<< /Type /Catalog /Pages 2 0 R /OutputIntents 3 0 R >>")
    objects.append(b"<< /Type /Pages /Kids [] /Count 0 >>")
    objects.append(b"[\n" + array + b"]")
    for _ in range(streams):
        objects.append(b"<< /N 4 /Filter /FlateDecode /Length %d >>\nstream\n" % len(compressed) + compressed +
                       b"\nendstream")

    return pdfwriter.numbered_objects(objects)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
