#!/usr/bin/env python3
"""Prints, for each embedded font program of the given PDF files, the glyphs
it declares ('maxp' numGlyphs, or the CharStrings INDEX of a bare CFF
program), its decoded and stored sizes and its kind, to show that a
subset kept the font's original glyph ids.

usage: font_glyph_counts.py FILE.pdf...
"""
import io
import sys

import pikepdf
from fontTools.cffLib import CFFFontSet
from fontTools.ttLib import TTFont


def glyph_count(data):
    if data[:4] in (b"\x00\x01\x00\x00", b"OTTO", b"true"):
        font = TTFont(io.BytesIO(data), lazy=True)
        kind = "OpenType CFF" if "CFF " in font else "TrueType"
        return kind, font["maxp"].numGlyphs
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    top = cff[cff.fontNames[0]]
    return ("CID-keyed CFF" if hasattr(top, "ROS") else "CFF"), len(top.CharStrings)


def main():
    print(f"{'glyphs':>7} {'decoded':>9} {'stored':>8}  kind            font  (file)")
    for path in sys.argv[1:]:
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
                    kind, count = glyph_count(data)
                except Exception as error:  # a program fontTools cannot read
                    kind, count = f"unread ({error.__class__.__name__})", 0
                print(f"{count:7d} {len(data):9d} {len(obj[key].read_raw_bytes()):8d}  {kind:15s} "
                      f"{str(obj.get('/FontName'))[1:]}  ({path.rsplit('/', 2)[-2]}/{path.rsplit('/', 1)[-1]})")


if __name__ == "__main__":
    main()
