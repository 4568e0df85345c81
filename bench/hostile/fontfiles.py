"""Pieces shared by the font and colour-space families: a minimal TrueType
program, Flate streams, and a document whose one page uses many fonts or
colour spaces from its resources.

Everything is deterministic: the same arguments give the same bytes."""

import struct
import zlib

import pdfwriter

MAX_DECODED = 32 * 1024 * 1024 - 1  # just under the default per-stream limit


def _be16(value):
    return struct.pack(">H", value & 0xFFFF)


def _be32(value):
    return struct.pack(">I", value & 0xFFFFFFFF)


def truetype_program(glyphs=4, cmap=None):
    """A TrueType program of `glyphs` empty glyphs, each 500 units wide,
    whose cmap maps A and B to glyphs 1 and 2 (tables in tag order), or
    whose 'cmap' table is `cmap` when given."""
    head = (_be32(0x00010000) + _be32(0x00010000) + _be32(0) + _be32(0x5F0F3CF5) + _be16(0) + _be16(1000) +
            bytes(16) + _be16(0) + _be16(0) + _be16(1000) + _be16(1000) + _be16(0) + _be16(8) + _be16(2) +
            _be16(0) + _be16(0))
    hhea = (_be32(0x00010000) + _be16(800) + _be16(0xFF38) + _be16(0) + _be16(1000) + _be16(0) + _be16(0) +
            _be16(1000) + _be16(1) + _be16(0) + _be16(0) + bytes(8) + _be16(0) + _be16(glyphs))
    maxp = _be32(0x00010000) + _be16(glyphs) + _be16(0) * 4 + _be16(2) + bytes(16)
    hmtx = b"".join(_be16(500) + _be16(0) for _ in range(glyphs))
    loca = b"".join(_be16(0) for _ in range(glyphs + 1))
    segments = [(0x41, 1), (0x42, 2)]
    ends = b"".join(_be16(code) for code, _ in segments) + _be16(0xFFFF)
    starts = b"".join(_be16(code) for code, _ in segments) + _be16(0xFFFF)
    deltas = b"".join(_be16(glyph - code) for code, glyph in segments) + _be16(1)
    offsets = _be16(0) * (len(segments) + 1)
    count = len(segments) + 1
    body = _be16(0) + _be16(2 * count) + _be16(0) * 3 + ends + _be16(0) + starts + deltas + offsets
    format4 = _be16(4) + _be16(4 + len(body)) + body
    if cmap is None:
        cmap = _be16(0) + _be16(1) + _be16(3) + _be16(1) + _be32(12) + format4
    name = _be16(0) + _be16(0) + _be16(6)
    post = _be32(0x00030000) + bytes(28)
    tables = [(b"cmap", cmap), (b"glyf", bytes(4)), (b"head", head), (b"hhea", hhea), (b"hmtx", hmtx),
              (b"loca", loca), (b"maxp", maxp), (b"name", name), (b"post", post)]
    directory = _be32(0x00010000) + _be16(len(tables)) + _be16(0) * 3
    data = b""
    offset = 12 + 16 * len(tables)
    for tag, table in tables:
        directory += tag + _be32(0) + _be32(offset) + _be32(len(table))
        padded = table + bytes(-len(table) % 4)
        data += padded
        offset += len(padded)
    return directory + data


def truetype_descriptor(program_number):
    """A font descriptor whose /FontFile2 is object `program_number`."""
    return (b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
            b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>" % program_number)


def cid_type2_descendant(descriptor_number, entries):
    """A CIDFontType2 font of the Adobe-Identity collection with the font
    descriptor object `descriptor_number` and further `entries`."""
    return (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            b"/FontDescriptor %d 0 R " % descriptor_number + entries + b">>")


def stream(entries, data, compress=True):
    """A stream object body; Flate-compressed when `compress` is set."""
    if compress:
        data = zlib.compress(data, 9)
        entries = b"/Filter /FlateDecode " + entries
    return b"<< %s/Length %d >>\nstream\n" % (entries, len(data)) + data + b"\nendstream"


def zeros_stream(entries, decoded_size=MAX_DECODED, head=b""):
    """A Flate stream of `head` followed by zero bytes, `decoded_size` in all."""
    return stream(entries, head + bytes(decoded_size - len(head)))


def one_page_document(resources, content, objects):
    """A whole file: catalog (1), pages (2), one page (3) with `resources`
    (a dictionary body) and a Flate content stream (4) of `content`,
    followed by `objects`, numbered from 5."""
    head = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources %s /Contents 4 0 R >>" % resources,
        stream(b"", content),
    ]
    return pdfwriter.numbered_objects(head + objects)


FIRST_OBJECT = 5  # the number of the first of one_page_document's `objects`
# The most fonts a family of shared font data writes: past it the cost per
# font (loading, content execution) and not the shared data would dominate.
MOST_FONTS = 20_000


def font_page(font_numbers, shown=b"<0001>"):
    """The resources and content of a page that shows `shown` with every
    font of `font_numbers` (object numbers) in turn."""
    resources = b"<< /Font << " + b"".join(b"/F%d %d 0 R " % (i, n) for i, n in enumerate(font_numbers)) + b">> >>"
    content = b"BT\n" + b"".join(b"/F%d 12 Tf %s Tj\n" % (i, shown) for i in range(len(font_numbers))) + b"ET\n"
    return resources, content


def font_count(size, fixed_bytes, bytes_per_font, least=1):
    """How many fonts fill `size` bytes beside `fixed_bytes`."""
    return max(least, (size - fixed_bytes) // bytes_per_font)


def fonts_in_turn_document(size, objects, fonts, least, shown=b"<0001>", most=None):
    """A one-page file of `objects` (numbered from FIRST_OBJECT) followed by
    as many font dictionaries, taken from `fonts` in turn, as fill `size`
    bytes (at least `least`, at most `most` when given, an unreferenced
    stream then filling the rest of the file), every font showing `shown` on
    the page: fonts that all share what `objects` holds."""
    fixed = sum(len(o) for o in objects) + 600
    count = font_count(size, fixed, max(len(f) for f in fonts) + 70 + len(shown), least=least)
    if most is not None:
        count = min(count, most)
    first_font = FIRST_OBJECT + len(objects)
    resources, content = font_page(range(first_font, first_font + count), shown=shown)
    body = objects + [fonts[i % len(fonts)] for i in range(count)]
    if most is not None:
        body += pdfwriter.filler_stream(size - len(one_page_document(resources, content, body)))
    return one_page_document(resources, content, body)


def shared_data_document(size, objects, font, least, shown=b"<0001>", most=None):
    """fonts_in_turn_document with copies of the one font dictionary `font`."""
    return fonts_in_turn_document(size, objects, [font], least, shown=shown, most=most)


def fonts_with_streams_document(size, font, stream, least, shown=b"<0001>"):
    """A one-page file of as many fonts as fill `size` bytes (at least
    `least`, at most MOST_FONTS, an unreferenced stream then filling the
    rest), font i the dictionary `font % n` naming its own stream object n,
    whose body is `stream(i)`; every font shows `shown` on the page."""
    per_font = len(font % 99999) + len(stream(0)) + 110
    count = min(font_count(size, 600, per_font, least=least), MOST_FONTS)
    first_font = FIRST_OBJECT
    first_stream = first_font + count
    objects = [font % (first_stream + i) for i in range(count)] + [stream(i) for i in range(count)]
    resources, content = font_page(range(first_font, first_font + count), shown=shown)
    objects += pdfwriter.filler_stream(size - len(one_page_document(resources, content, objects)))
    return one_page_document(resources, content, objects)


def _type1_encrypt(plain, key, skip=4):
    """Type 1 encryption of `skip` zero bytes followed by `plain`."""
    out = bytearray()
    r = key
    for p in bytes(skip) + plain:
        c = p ^ (r >> 8)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def type1_program(glyph_names, before_eexec=b"", after_section=0):
    """A Type 1 program in plain text whose /CharStrings hold `glyph_names`,
    each 500 units wide: the clear text, then `before_eexec` (filler of the
    clear text, ahead of the eexec keyword), then the binary eexec section,
    followed by `after_section` zero bytes of ciphertext (decrypted, random
    bytes after "closefile")."""
    clear = (b"%!PS-AdobeFont-1.0: Hostile 001.000\n12 dict begin\n/FontName /Hostile def\n"
             b"/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
             b"/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 1000 1000} readonly def\n"
             b"currentdict end\n" + before_eexec + b"\ncurrentfile eexec\n")
    # hsbw 0 500, endchar
    charstring = _type1_encrypt(bytes([139, 248, 136, 13, 14]), 4330)
    plain = (b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
             b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
             b"/BlueValues [] ND\n/MinFeature {16 16} ND\n/password 5839 def\n"
             b"2 index /CharStrings %d dict dup begin\n" % len(glyph_names))
    for name in glyph_names:
        plain += b"/%s %d RD " % (name, len(charstring)) + charstring + b" ND\n"
    plain += (b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
              b"mark currentfile closefile\n")
    trailer = b"\n" + (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
    return clear + _type1_encrypt(plain, 55665) + bytes(after_section) + trailer


def cff_index(elements):
    """A CFF INDEX of the given elements (offsets of the smallest size)."""
    if not elements:
        return b"\x00\x00"
    total = sum(len(e) for e in elements) + 1
    size = 1 if total < 1 << 8 else 2 if total < 1 << 16 else 3 if total < 1 << 24 else 4
    offsets = [1]
    for e in elements:
        offsets.append(offsets[-1] + len(e))
    return (struct.pack(">HB", len(elements), size) + b"".join(o.to_bytes(size, "big") for o in offsets) +
            b"".join(elements))


def cff_operand(value):
    """A DICT integer in its five-byte form, so that offsets do not change
    the size of the DICT that holds them."""
    return b"\x1d" + struct.pack(">i", value)


def cff_program(glyphs, padding=0):
    """A bare name-keyed CFF program of `glyphs` glyphs (at most 65,535), each
    an endchar charstring: .notdef, then the standard strings from "space" on
    and custom names g00391, g00392, ... beyond them, with a charset of one
    range; followed by `padding` zero bytes."""
    customs = [b"g%05d" % sid for sid in range(391, glyphs)]
    charset = b"\x02" + struct.pack(">HH", 1, glyphs - 2) if glyphs > 1 else b"\x00"
    head = b"\x01\x00\x04\x01" + cff_index([b"Hostile"])
    strings = cff_index(customs) + cff_index([])
    charstrings = cff_index([b"\x0e"] * glyphs)
    private = b"\xf8\x88\x14"  # defaultWidthX 500

    def top(charset_at, charstrings_at, private_at):
        # charset (15), CharStrings (17), Private (18: size and offset)
        return (cff_operand(charset_at) + b"\x0f" + cff_operand(charstrings_at) + b"\x11" +
                cff_operand(len(private)) + cff_operand(private_at) + b"\x12")

    charset_at = len(head) + len(cff_index([top(0, 0, 0)])) + len(strings)
    charstrings_at = charset_at + len(charset)
    private_at = charstrings_at + len(charstrings)
    return (head + cff_index([top(charset_at, charstrings_at, private_at)]) + strings + charset + charstrings +
            private + bytes(padding))


def subset_type1_font(descriptor_number):
    """A subset Type 1 font dictionary whose descriptor is object
    `descriptor_number`, with widths for the codes 65 and 66."""
    return (b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Hostile /FirstChar 65 /LastChar 66 "
            b"/Widths [500 500] /FontDescriptor %d 0 R >>" % descriptor_number)


def shared_subset_document(size, program, key, charset=b"/A/B"):
    """A one-page file of the font program `program` (a stream object body),
    one font descriptor with /CharSet (`charset`) and the program under `key`
    (FontFile or FontFile3), and as many subset Type 1 fonts sharing the
    descriptor as fill `size` bytes (at least 100, at most MOST_FONTS), each
    showing "AB"."""
    objects = [program, type1_descriptor(b"/CharSet (" + charset + b") /" + key + b" %d 0 R" % FIRST_OBJECT)]
    return shared_data_document(size, objects, subset_type1_font(FIRST_OBJECT + 1), least=100, shown=b"(AB)",
                                most=MOST_FONTS)


def type1_descriptor(entries):
    """A font descriptor of a Type 1 font with further `entries` (the program
    and /CharSet)."""
    return (b"<< /Type /FontDescriptor /FontName /ABCDEF+Hostile /Flags 4 /FontBBox [0 0 1000 1000] "
            b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 " + entries + b" >>")


def cut_flate(decoded_size):
    """Flate data of `decoded_size` zero bytes that end before their last
    block: inflating them gives every byte, then fails."""
    compressor = zlib.compressobj(9)
    return compressor.compress(bytes(decoded_size)) + compressor.flush(zlib.Z_SYNC_FLUSH)


def cmap_text(size, before_end=b""):
    """The text of an embedded CMap of just under `size` bytes: an Identity
    code space and as many sections of 100 CID ranges as fit, then
    `before_end` (more definitions) and the end of the CMap."""
    head = (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
            b"/CMapName /Hostile-H def\n/CMapType 1 def\n"
            b"1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n")
    section = b"100 begincidrange\n" + b"".join(
        b"<%04X> <%04X> %d\n" % (i * 256, i * 256 + 255, i * 256) for i in range(100)) + b"endcidrange\n"
    tail = before_end + b"endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"
    return head + section * ((size - len(head) - len(tail)) // len(section)) + tail


def _cff_index_end(data, at):
    """The offset just past the CFF INDEX at `at`."""
    count = struct.unpack(">H", data[at:at + 2])[0]
    if count == 0:
        return at + 2
    size = data[at + 2]
    last = int.from_bytes(data[at + 3 + count * size:at + 3 + (count + 1) * size], "big")
    return at + 3 + (count + 1) * size + last - 1


def _cff_index_elements(data, at):
    """The (start, end) offsets of the elements of the CFF INDEX at `at`."""
    count = struct.unpack(">H", data[at:at + 2])[0]
    if count == 0:
        return []
    size = data[at + 2]
    base = at + 3 + (count + 1) * size - 1
    offsets = [int.from_bytes(data[at + 3 + i * size:at + 3 + (i + 1) * size], "big") for i in range(count + 1)]
    return [(base + offsets[i], base + offsets[i + 1]) for i in range(count)]


def _cff_dict_offsets(data, start, end):
    """The places of the offsets in the DICT data[start:end] that count from
    the program's start (charset and Encoding past the predefined ones,
    CharStrings, the Private DICT's offset, FDArray, FDSelect), each written
    as a five-byte integer: the positions of their four bytes."""
    places = []
    operands = []
    at = start
    while at < end:
        b0 = data[at]
        if b0 == 29:
            operands.append((struct.unpack(">i", data[at + 1:at + 5])[0], at + 1))
            at += 5
        elif b0 == 28:
            operands.append((struct.unpack(">h", data[at + 1:at + 3])[0], None))
            at += 3
        elif b0 == 30:
            at += 1
            while at < end and (data[at] & 0x0F) != 0x0F and (data[at] >> 4) != 0x0F:
                at += 1
            at += 1
            operands.append((0, None))
        elif 32 <= b0 <= 246:
            operands.append((b0 - 139, None))
            at += 1
        elif 247 <= b0 <= 254:
            operands.append((0, None))
            at += 2
        else:
            operator = (12, data[at + 1]) if b0 == 12 else b0
            at += 2 if b0 == 12 else 1
            chosen = []
            if operator in (15, 16) and operands and operands[-1][0] > 2:
                chosen = [operands[-1]]
            elif operator in (17, (12, 36), (12, 37)) and operands:
                chosen = [operands[-1]]
            elif operator == 18 and len(operands) >= 2:
                chosen = [operands[-1]]
            for value, place in chosen:
                if place is None:
                    raise ValueError("a CFF offset not written as a five-byte integer")
                places.append(place)
            operands = []
    return places


def cff_moved(program, name=None, header_size=None):
    """The bare CFF `program` (whose Top DICT, and font DICTs, write their
    offsets as five-byte integers) with its Name INDEX holding `name` (when
    given) and its header declaring `header_size` (when given; the bytes
    between the header's 4 and the Name INDEX are zero), every offset moved
    with the data after the Name INDEX."""
    old_size = program[2]
    names_end = _cff_index_end(program, old_size)
    names = program[old_size:names_end] if name is None else cff_index([name])
    size = old_size if header_size is None else header_size
    head = program[:2] + bytes([size]) + program[3:4] + bytes(size - 4)
    moved = bytearray(head + names + program[names_end:])
    delta = len(head) + len(names) - names_end
    top_at = len(head) + len(names)

    def shift(start, end):
        for place in _cff_dict_offsets(moved, start, end):
            value = struct.unpack(">i", moved[place:place + 4])[0]
            moved[place:place + 4] = struct.pack(">i", value + delta)

    for start, end in _cff_index_elements(moved, top_at):
        shift(start, end)
        # The font DICTs of a CID-keyed program name their Private DICTs by
        # offsets from the program's start as well: the FDArray operator
        # (12 36) follows its five-byte offset, already moved.
        for i in range(start + 5, end - 1):
            if moved[i] == 12 and moved[i + 1] == 36 and moved[i - 5] == 29:
                fd_array = struct.unpack(">i", moved[i - 4:i])[0]
                for fd_start, fd_end in _cff_index_elements(moved, fd_array):
                    shift(fd_start, fd_end)
    return bytes(moved)
