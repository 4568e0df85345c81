"""What the ToUnicode map families share: one-page files of Type0 fonts
(/Identity-H, a CIDFontType0 descendant written in /DescendantFonts), each
with a Flate ToUnicode stream of its own whose text is `sections` (the same
for every font; each copy differs in its /CMapName), every font showing
<0041>."""
import random
import zlib

import fontfiles

FONT = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding /Identity-H /ToUnicode %d 0 R "
        b"/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Hostile "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>")


def hex_code(value, size=2):
    return b"<%0*X>" % (2 * size, value)


def sections(keyword, lines, per_section=100):
    """The lines as sections of `per_section` lines under `keyword`
    (bfchar or bfrange)."""
    out = []
    for at in range(0, len(lines), per_section):
        part = lines[at:at + per_section]
        out.append(b"%d begin%s\n" % (len(part), keyword) + b"\n".join(part) + b"\nend%s\n" % keyword)
    return b"".join(out)


def runs_of_characters(entries, seed=20261219):
    """The bfchar text of a map such as fonts give: glyph codes 1 to
    `entries` in ascending order mapped to the Basic Multilingual Plane in
    runs of 1 to 40 consecutive characters, each run starting at a random
    place, every hundredth entry a ligature of three units."""
    rng = random.Random(seed)
    lines = []
    value = 0
    left = 0
    for code in range(1, entries + 1):
        if left == 0:
            value = rng.randrange(0x20, 0xD000)
            left = rng.randrange(1, 41)
        if code % 100 == 0:
            destination = b"<0066%04X%04X>" % (value, value)
        else:
            destination = b"<%04X>" % value
        lines.append(hex_code(code) + b" " + destination)
        value += 1
        left -= 1
    return sections(b"bfchar", lines)


def own_maps_document(size, text, least=2):
    """Fonts each with their own copy of a ToUnicode stream of `text`."""
    head = (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            b"1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + text)
    # The text is compressed once; each copy goes on from there with its own end.
    compressor = zlib.compressobj(9)
    compressed_head = compressor.compress(head)

    def to_unicode(index):
        rest = compressor.copy()
        data = compressed_head + rest.compress(b"/CMapName /Hostile-%05d def\nendcmap\n"
                                               b"CMapName currentdict /CMap defineresource pop\nend\nend\n"
                                               % index) + rest.flush()
        return b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"

    return fontfiles.fonts_with_streams_document(size, FONT, to_unicode, least=least, shown=b"<0041>")
