#!/usr/bin/env python3
"""Generates the benchmark corpus: PDF files of various sizes and shapes.

usage: make_corpus.py DIRECTORY

Made with pikepdf: text pages with and without object streams and
cross-reference streams, many small objects, large Flate images with and
without the PNG predictor, and a mix of the other filters. Deterministic
(fixed random seed), so figures are comparable between runs.
"""
import os
import random
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf


def text_content(rng, lines):
    words = ["validation", "PDF", "object", "stream", "filter", "archive", "conformance", "glyph", "page"]
    out = [b"BT /F1 10 Tf 12 TL 50 780 Td"]
    for _ in range(lines):
        text = " ".join(rng.choice(words) for _ in range(10))
        out.append(b"(%s) Tj T*" % text.encode())
    out.append(b"ET")
    for _ in range(lines // 4):
        out.append(b"%d %d %d %d re f" % tuple(rng.randrange(500) for _ in range(4)))
    return b"\n".join(out)


def new_pdf():
    pdf = Pdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    return pdf, font


def add_text_page(pdf, font, content, extra_resources=None):
    resources = Dictionary(Font=Dictionary(F1=font))
    if extra_resources:
        for key, value in extra_resources.items():
            resources[key] = value
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=[0, 0, 612, 792], Resources=resources))
    pdf.pages.append(page)
    pdf.pages[-1].obj.Contents = pdf.make_stream(content)
    return pdf.pages[-1]


def text_pdf(path, pages, lines, seed, object_streams):
    rng = random.Random(seed)
    pdf, font = new_pdf()
    for _ in range(pages):
        add_text_page(pdf, font, text_content(rng, lines))
    mode = pikepdf.ObjectStreamMode.generate if object_streams else pikepdf.ObjectStreamMode.disable
    pdf.save(path, compress_streams=True, object_stream_mode=mode, deterministic_id=True)


def many_objects_pdf(path, count, seed):
    """A small page tree and a large number of small dictionaries and arrays,
    in object streams: parsing-heavy, little to decode."""
    rng = random.Random(seed)
    pdf, font = new_pdf()
    add_text_page(pdf, font, text_content(rng, 20))
    items = Array()
    for i in range(count):
        items.append(pdf.make_indirect(Dictionary(
            Index=i, Value=rng.random(), Name=Name("/N%d" % (i % 97)),
            Items=Array([rng.randrange(1000) for _ in range(6)]), Text=pikepdf.String("item %d" % i))))
    pdf.Root.BenchItems = items
    pdf.save(path, object_stream_mode=pikepdf.ObjectStreamMode.generate, deterministic_id=True)


def image_data(rng, width, height):
    """An RGB picture that compresses like a photograph more or less: smooth
    gradients with noise."""
    rows = []
    for y in range(height):
        base = bytes(((x * 255 // width) + rng.randrange(24)) & 0xFF for x in range(width))
        row = bytearray(width * 3)
        row[0::3] = base
        row[1::3] = bytes((b + y) & 0xFF for b in base)
        row[2::3] = bytes((y * 255 // height) & 0xFF for _ in range(width))
        rows.append(bytes(row))
    return rows


def png_up(rows):
    out = bytearray()
    previous = bytes(len(rows[0]))
    for row in rows:
        out.append(2)
        out.extend((b - a) & 0xFF for a, b in zip(previous, row))
        previous = row
    return bytes(out)


def image_pdf(path, images, size, seed, predictor):
    rng = random.Random(seed)
    pdf, font = new_pdf()
    rows = image_data(rng, size, size)
    for i in range(images):
        rows = rows[7:] + rows[:7]  # each image different
        if predictor:
            data = zlib.compress(png_up(rows), 6)
            parms = Dictionary(Predictor=12, Colors=3, BitsPerComponent=8, Columns=size)
        else:
            data = zlib.compress(b"".join(rows), 6)
            parms = None
        image = pdf.make_stream(data)
        image.Type = Name.XObject
        image.Subtype = Name.Image
        image.Width = size
        image.Height = size
        image.ColorSpace = Name.DeviceRGB
        image.BitsPerComponent = 8
        image.Filter = Name.FlateDecode
        if parms is not None:
            image.DecodeParms = parms
        add_text_page(pdf, font, b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % (size // 4, size // 4),
                      {"/XObject": Dictionary(Im0=image)})
    pdf.save(path, compress_streams=False, stream_decode_level=pikepdf.StreamDecodeLevel.none,
             object_stream_mode=pikepdf.ObjectStreamMode.generate, deterministic_id=True)


def mixed_filters_pdf(path, pages, seed):
    """Content streams through ASCII85, ASCIIHex, RunLength and chains."""
    import base64
    rng = random.Random(seed)
    pdf, font = new_pdf()
    for i in range(pages):
        content = text_content(rng, 60)
        kind = i % 3
        if kind == 0:
            data, filters = base64.a85encode(zlib.compress(content), adobe=False) + b"~>", [Name.ASCII85Decode, Name.FlateDecode]
        elif kind == 1:
            data, filters = zlib.compress(content).hex().encode() + b">", [Name.ASCIIHexDecode, Name.FlateDecode]
        else:
            out = bytearray()
            for start in range(0, len(content), 128):
                chunk = content[start:start + 128]
                out.append(len(chunk) - 1)
                out += chunk
            out.append(128)
            data, filters = bytes(out), [Name.RunLengthDecode]
        page = add_text_page(pdf, font, b"")
        stream = pdf.make_stream(data)
        stream.Filter = Array(filters)
        page.obj.Contents = stream
    pdf.save(path, compress_streams=False, stream_decode_level=pikepdf.StreamDecodeLevel.none,
             deterministic_id=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    jobs = [
        ("text-10-pages.pdf", lambda p: text_pdf(p, 10, 40, 1, False)),
        ("text-300-pages.pdf", lambda p: text_pdf(p, 300, 60, 2, False)),
        ("text-3000-pages-objstm.pdf", lambda p: text_pdf(p, 3000, 60, 3, True)),
        ("objects-200k.pdf", lambda p: many_objects_pdf(p, 200000, 4)),
        ("images-flate.pdf", lambda p: image_pdf(p, 6, 1500, 5, False)),
        ("images-png-predictor.pdf", lambda p: image_pdf(p, 6, 1500, 6, True)),
        ("mixed-filters.pdf", lambda p: mixed_filters_pdf(p, 600, 7)),
    ]
    for name, make in jobs:
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            make(path)
        print(path)


if __name__ == "__main__":
    main()
