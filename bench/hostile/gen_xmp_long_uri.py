#!/usr/bin/env python3
"""Hostile input for XMP: many property attributes of two very long namespaces.

usage: gen_xmp_long_uri.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic) whose catalog /Metadata
stream (Flate-compressed) holds one rdf:Description with 99,992
attribute-form properties, alternating between two namespaces whose URIs are
each min(SIZE_BYTES / 4, 8,000,000) bytes long and differ only in their last
byte; no extension schema declares them. With the packet's other nodes that
is the XML node limit of 100,000, and the packet decodes to less than the
32 MiB stream limit. Every property reaches the RDF checks, the schema checks
and the two listing messages; a validator that copies or compares the URIs
per property, or orders the two namespaces' keys by reading the URIs each
time, spends URI length x property count. The rest of the file is an
unreferenced stream of filler bytes.
"""
import zlib

import pdfwriter

MAX_URI_LENGTH = 8_000_000
ATTRIBUTES = 99_992  # with rdf:about, the document, two xpacket instructions and three elements: 100,000 nodes


def packet(uri_length, attributes):
    stem = ("urn:vornel:" + "n" * uri_length)[:uri_length - 1]
    parts = [
        "<?xpacket begin='\ufeff' id='W5M0MpCehiHzreSzNTczkc9d'?>",
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>",
        "<rdf:Description rdf:about='' xmlns:a='%sa' xmlns:b='%sb'" % (stem, stem),
    ]
    parts.extend(" %s:p%d=''" % ("ab"[i % 2], i // 2) for i in range(attributes))
    parts.append("/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
    return "".join(parts).encode("utf-8")


def build(size):
    uri_length = max(64, min(size // 4, MAX_URI_LENGTH))
    metadata = zlib.compress(packet(uri_length, ATTRIBUTES), 9)
    return pdfwriter.metadata_file(metadata, size)


if __name__ == "__main__":
    pdfwriter.run_generator(build, __doc__)
