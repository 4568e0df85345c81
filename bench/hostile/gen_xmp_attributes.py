#!/usr/bin/env python3
"""Hostile input for XMP: many property attributes of one long namespace.

usage: gen_xmp_attributes.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic) whose catalog /Metadata
stream (Flate-compressed) holds one rdf:Description with up to 99,993
attribute-form properties, all in one namespace whose URI is 10,000 bytes
long, and none declared by an extension schema. With the packet's other
nodes that is exactly the XML node limit of 100,000, so the packet is
accepted and every property reaches the schema checks and the two listing
messages. A validator that copies the URI per attribute, per RDF check and
per listed key needs about a gigabyte. When SIZE_BYTES is larger than such a
packet compresses to, the rest of the file is an unreferenced stream of
filler bytes.
"""
import zlib

import pdfwriter

URI_LENGTH = 10_000
MAX_ATTRIBUTES = 99_993  # with rdf:about, the document, two xpacket instructions and three elements: 100,000 nodes


def packet(attributes):
    uri = ("urn:vornel:" + "n" * URI_LENGTH)[:URI_LENGTH]
    parts = [
        "<?xpacket begin='\ufeff' id='W5M0MpCehiHzreSzNTczkc9d'?>",
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>",
        "<rdf:Description rdf:about='' xmlns:l='%s'" % uri,
    ]
    parts.extend(" l:p%d=''" % i for i in range(attributes))
    parts.append("/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
    return "".join(parts).encode("utf-8")


def compressed_packet(size):
    # Attributes compress to a few bytes each; find how many fit, at most the cap.
    low, high = 0, MAX_ATTRIBUTES
    best = zlib.compress(packet(0), 9)
    while low < high:
        middle = (low + high + 1) // 2
        data = zlib.compress(packet(middle), 9)
        if len(data) + 600 <= size:
            low, best = middle, data
        else:
            high = middle - 1
    return best


def build(size):
    metadata = compressed_packet(size)
    return pdfwriter.metadata_file(metadata, size)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
