#!/usr/bin/env python3
"""Prints, for each embedded font program of the given PDF files, the glyphs
it declares ('maxp' numGlyphs, or the CharStrings INDEX of a bare CFF
program), its decoded and stored sizes, its kind and, for an sfnt, the
format of its 'post' table and the glyph names that table holds, to show
that a subset kept the font's original glyph ids, or that a program is a
whole font with its glyph names.

usage: font_glyph_counts.py [--summary] FILE.pdf...
"""
import io
import os
import sys

import pikepdf
from fontTools.cffLib import CFFFontSet
from fontTools.ttLib import TTFont


def glyph_count(data):
    if data[:4] == b"ttcf":
        from fontTools.ttLib import TTCollection
        fonts = TTCollection(io.BytesIO(data), lazy=True).fonts
        return (f"collection of {len(fonts)}", fonts[0]["maxp"].numGlyphs, post_names(fonts[0]))
    if data[:4] in (b"\x00\x01\x00\x00", b"OTTO", b"true"):
        font = TTFont(io.BytesIO(data), lazy=True)
        kind = "OpenType CFF" if "CFF " in font else "TrueType"
        return kind, font["maxp"].numGlyphs, post_names(font)
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    top = cff[cff.fontNames[0]]
    return ("CID-keyed CFF" if hasattr(top, "ROS") else "CFF"), len(top.CharStrings), "-"


def post_names(font):
    """'post' FORMAT/NAMES: the table's format and how many glyph names
    other than the standard Macintosh ones it carries; 'none' without it."""
    if "post" not in font:
        return "none"
    post = font["post"]
    extra = len(getattr(post, "extraNames", []) or [])
    return f"{post.formatType:g}/{extra}"


def programs(path):
    """(glyphs, decoded size, stored size, kind, post, font name) of each
    embedded font program of PATH, once per program stream."""
    pdf = pikepdf.open(path)
    seen = set()
    for obj in pdf.objects:
        if not isinstance(obj, pikepdf.Dictionary) or obj.get("/Type") != "/FontDescriptor":
            continue
        for key in ("/FontFile2", "/FontFile3"):
            if key not in obj or obj[key].objgen in seen:
                continue
            seen.add(obj[key].objgen)
            data = obj[key].read_bytes()
            try:
                kind, count, post = glyph_count(data)
            except Exception as error:  # a program fontTools cannot read
                kind, count, post = f"unread ({error.__class__.__name__})", 0, "-"
            yield count, len(data), len(obj[key].read_raw_bytes()), kind, post, str(obj.get("/FontName"))[1:]


def main():
    # --summary: one line per file and kind of program (same glyph count,
    # kind and 'post'), with how many there are and their sizes summed.
    summary = "--summary" in sys.argv[1:]
    paths = [a for a in sys.argv[1:] if a != "--summary"]
    if summary:
        print(f"{'count':>5} {'glyphs':>7} {'decoded':>11} {'stored':>10}  kind            post       (file)")
    else:
        print(f"{'glyphs':>7} {'decoded':>9} {'stored':>8}  kind            post      font  (file)")
    for path in paths:
        where = "/".join(os.path.abspath(path).split("/")[-2:])
        groups = {}
        for count, decoded, stored, kind, post, name in programs(path):
            if not summary:
                print(f"{count:7d} {decoded:9d} {stored:8d}  {kind:15s} {post:9s} {name}  ({where})")
                continue
            group = groups.setdefault((count, kind, post), [0, 0, 0])
            group[0] += 1
            group[1] += decoded
            group[2] += stored
        for (count, kind, post), (programs_, decoded, stored) in sorted(groups.items()):
            print(f"{programs_:5d} {count:7d} {decoded:11d} {stored:10d}  {kind:15s} {post:10s} ({where})")


if __name__ == "__main__":
    main()
