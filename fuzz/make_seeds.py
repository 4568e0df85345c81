#!/usr/bin/env python3
"""Writes a few small seed inputs for a fuzz target into a directory.

usage: make_seeds.py TARGET DIRECTORY

load_fuzzer seeds are small PDF files: a classic cross-reference table, a
cross-reference stream with an object stream, an incremental update, and
streams through every decoded filter. filters_fuzzer seeds are the selector
bytes of filters_fuzzer.cpp followed by encoded data. font_encoding_fuzzer
seeds are pages with simple fonts of every kind of encoding. validate_fuzzer
adds tagged files (a structure tree with a role map, marked-content
references and languages, structure elements and tables), DocMDP signatures
whose references carry digests, colour spaces, optional content, embedded and
associated files with embedded PDFs nested in one another, annotations and
form fields, graphics states, images, actions and outlines.
font_reader_fuzzer seeds are the font program of its seeds directory
(fuzz/seeds/font_reader_fuzzer/truetype_default) wrapped as WOFF, as WOFF2
(a Brotli stream of stored meta-blocks), as a resource fork (dfont), as
MacBinary and as the 'TYP1' table of a 'typ1' sfnt; the written seeds are
committed in that directory too.
"""
import base64
import os
import struct
import sys
import zlib


def lzw_encode(data, early_change=1):
    """A plain LZW encoder as LZWDecode reads it (MSB first, 9 to 12 bits)."""
    out, buffer, count = bytearray(), 0, 0

    def put(code, width):
        nonlocal buffer, count
        buffer = (buffer << width) | code
        count += width
        while count >= 8:
            out.append((buffer >> (count - 8)) & 0xFF)
            count -= 8
        buffer &= (1 << count) - 1

    table, next_code, emitted = {}, 258, 0

    def width():
        reach = 258 + max(emitted - 1, 0) + early_change
        return 12 if reach >= 2048 else 11 if reach >= 1024 else 10 if reach >= 512 else 9

    def emit(code):
        nonlocal emitted
        put(code, width())
        emitted += 1

    emit(256)
    current = None
    for byte in data:
        if current is None:
            current = byte
            continue
        key = (current, byte)
        if key in table:
            current = table[key]
            continue
        emit(current)
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
        if next_code == 4096:
            emit(256)
            table, next_code, emitted = {}, 258, 0
        current = byte
    if current is not None:
        emit(current)
    emit(257)
    if count:
        out.append((buffer << (8 - count)) & 0xFF)
    return bytes(out)


def png_up(raw, columns):
    rows = [raw[i:i + columns] for i in range(0, len(raw), columns)]
    out, previous = bytearray(), bytes(columns)
    for row in rows:
        out.append(2)
        out.extend((b - a) & 0xFF for a, b in zip(previous, row))
        previous = row
    return bytes(out)


def stream(entries, data):
    return b"<<" + entries + b" /Length %d>>\nstream\n" % len(data) + data + b"\nendstream"


CONTENT = b"BT /F1 12 Tf 72 720 Td (Hello, seed) Tj ET\n0 0 1 rg 10 10 100 100 re f\n"


def page_objects(content_object):
    return {
        1: b"<</Type /Catalog /Pages 2 0 R>>",
        2: b"<</Type /Pages /Kids [3 0 R] /Count 1>>",
        3: b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
           b" /Resources <</Font <</F1 5 0 R>>>>>>" % content_object,
        5: b"<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
    }


def classic(objects, trailer=b"", header=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"):
    out = bytearray(header)
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        if number in offsets:
            out += b"%010d 00000 n \n" % offsets[number]
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<</Size %d /Root 1 0 R%s>>\nstartxref\n%d\n%%%%EOF\n" % (size, trailer, xref)
    return bytes(out)


def with_object_stream():
    """Objects 2, 3 and 5 inside object stream 6; a cross-reference stream 7
    with a PNG Up predictor."""
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    inner = page_objects(4)
    members = [2, 3, 5]
    bodies, header = b"", b""
    for number in members:
        header += b"%d %d " % (number, len(bodies))
        bodies += inner[number] + b"\n"
    offsets = {}
    top = {
        1: inner[1],
        4: stream(b"/Filter /FlateDecode", zlib.compress(CONTENT)),
        6: stream(b"/Type /ObjStm /N %d /First %d /Filter /FlateDecode" % (len(members), len(header)),
                  zlib.compress(header + bodies)),
    }
    for number in sorted(top):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + top[number] + b"\nendobj\n"
    rows = bytearray()
    for number in range(8):
        if number == 0:
            rows += bytes([0, 0, 0, 0, 0xFF])
        elif number in offsets:
            rows += bytes([1]) + offsets[number].to_bytes(3, "big") + b"\x00"
        elif number in members:
            rows += bytes([2, 0, 0, 6, members.index(number)])
        else:
            rows += bytes([1]) + len(out).to_bytes(3, "big") + b"\x00"  # object 7 itself
    xref = len(out)
    out += b"7 0 obj\n" + stream(
        b"/Type /XRef /Size 8 /W [1 3 1] /Root 1 0 R /Filter /FlateDecode"
        b" /DecodeParms <</Predictor 12 /Columns 5>>", zlib.compress(png_up(bytes(rows), 5))) + b"\nendobj\n"
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def incremental():
    base = classic({**page_objects(4), 4: stream(b"", CONTENT)})
    previous = int(base.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    out = bytearray(base)
    offset = len(out)
    out += b"4 0 obj\n" + stream(b"/Filter /FlateDecode", zlib.compress(CONTENT * 2)) + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % offset
    out += b"trailer\n<</Size 6 /Root 1 0 R /Prev %d>>\nstartxref\n%d\n%%%%EOF\n" % (previous, xref)
    return bytes(out)


def all_filters():
    objects = page_objects(4)
    objects[4] = stream(b"/Filter [/ASCIIHexDecode /FlateDecode]", zlib.compress(CONTENT).hex().encode() + b">")
    # Without the optional leading "<~", which some readers reject.
    objects[6] = stream(b"/Filter /ASCII85Decode", base64.a85encode(CONTENT, adobe=True)[2:])
    objects[7] = stream(b"/Filter /LZWDecode", lzw_encode(CONTENT * 3))
    objects[8] = stream(b"/Filter /RL", bytes([len(CONTENT) - 1]) + CONTENT + b"\xf0x\x80")
    objects[9] = stream(b"/Filter /Fl /DecodeParms <</Predictor 2 /Colors 3 /Columns 4>>", zlib.compress(bytes(range(48))))
    objects[10] = stream(b"/Filter [/A85 /LZW] /DecodeParms [null <</EarlyChange 0>>]",
                         base64.a85encode(lzw_encode(CONTENT, 0), adobe=True)[2:])
    objects[11] = stream(b"/Filter /DCTDecode", b"\xff\xd8\xff\xd9")
    return classic(objects, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def load_seeds():
    return {
        "classic.pdf": classic({**page_objects(4), 4: stream(b"/Filter /FlateDecode", zlib.compress(CONTENT))}),
        "object-stream.pdf": with_object_stream(),
        "incremental.pdf": incremental(),
        "filters.pdf": all_filters(),
    }


def tagged():
    objects = page_objects(4)
    objects[1] = (b"<</Type /Catalog /Pages 2 0 R /MarkInfo <</Marked true /Suspects false>>"
                  b" /ViewerPreferences <</DisplayDocTitle true>> /StructTreeRoot 6 0 R /Lang (en-US)>>")
    objects[4] = stream(b"", b"/P <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (Tagged) Tj ET EMC\n")
    objects[6] = (b"<</Type /StructTreeRoot /K [7 0 R 8 0 R]"
                  b" /RoleMap <</Custom /P /Loop /Other /Other /Loop /Div /Sect /Chain1 /Chain2 /Chain2 /Span>>>>")
    objects[7] = (b"<</Type /StructElem /S /Custom /P 6 0 R /Pg 3 0 R /Lang (de) /K [0 1"
                  b" <</Type /MCR /Pg 3 0 R /MCID 2>> <</Type /OBJR /Obj 5 0 R>>]>>")
    objects[8] = (b"<</Type /StructElem /S /Div /P 6 0 R /K <</S /Chain1 /P 8 0 R /Alt (x) /Lang (en-abcdefghi)"
                  b" /K [<</S /Loop /K 7 0 R>> <</S /Aside /K 3>>]>>>>")
    return classic(objects)


def signed():
    objects = page_objects(4)
    objects[1] = (b"<</Type /Catalog /Pages 2 0 R /Perms <</DocMDP 6 0 R /UR3 7 0 R /UR 7 0 R>>"
                  b" /AcroForm <</Fields [] /XFA null>> /NeedsRendering false /Requirements null"
                  b" /Names <</AlternatePresentations <<>> /EmbeddedFiles <</Names []>>>> /OCProperties <</OCGs []>>>>")
    objects[4] = stream(b"", CONTENT)
    objects[6] = b"<</Type /Sig /Filter /Adobe.PPKLite /Reference 8 0 R>>"
    objects[7] = b"<</Type /Sig /Reference 8 0 R>>"
    objects[8] = (b"[<</Type /SigRef /TransformMethod /DocMDP /DigestMethod /MD5 /DigestValue (x)"
                  b" /DigestLocation [0 1]>> 9 0 R]")
    objects[9] = b"<</Type /SigRef /TransformMethod /UR3 /DigestMethod /SHA1>>"
    return classic(objects, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def icc_profile(device_class, space, major):
    header = bytearray(128)
    header[8] = major
    header[12:16] = device_class
    header[16:20] = space
    return bytes(header)


def colour_spaces():
    """A page selecting Separation, DeviceN, ICCBased and Indexed spaces."""
    names = b" ".join(b"/Spot%d" % i for i in range(9))
    colorants = b" ".join(b"/Spot%d [/Separation /Spot%d /DeviceCMYK 9 0 R]" % (i, i) for i in range(3))
    content = (b"/CS0 cs 0.5 scn /CS1 CS 1 0 0 0 0 0 0 0 0 SCN /CS2 cs 0.2 0.3 0.4 scn /CS3 cs 1 scn "
               b"/CS4 cs 1 scn 0 0 10 10 re B 0.5 g 0 0 1 rg 0 0 0 1 k 5 5 5 5 re f\n")
    return classic({
        1: b"<</Type /Catalog /Pages 2 0 R>>",
        2: b"<</Type /Pages /Kids [3 0 R] /Count 1>>",
        3: b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources"
           b" <</ColorSpace <</CS0 5 0 R /CS1 6 0 R /CS2 [/ICCBased 7 0 R] /CS3 8 0 R"
           b" /CS4 [/Separation /Spot1 /DeviceRGB 9 0 R]>>>>>>",
        4: stream(b"/Filter /FlateDecode", zlib.compress(content)),
        5: b"[/Separation /Spot1 /DeviceCMYK 9 0 R]",
        6: b"[/DeviceN [" + names + b"] /DeviceCMYK 10 0 R <</Colorants <<" + colorants + b">>>>]",
        7: stream(b"/N 3", icc_profile(b"mntr", b"RGB ", 4)),
        8: b"[/Indexed [/ICCBased 7 0 R] 1 <000000FFFFFF>]",
        9: b"<</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1>>",
        10: stream(b"/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                   b"{ pop pop pop pop pop 0 0 0 0 }"),
    }, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def structure_elements():
    """A tagged page whose tree exercises the element rules: placement, captions, texts, Notes, headings."""
    objects = page_objects(4)
    objects[1] = b"<</Type /Catalog /Pages 2 0 R /MarkInfo <</Marked true>> /StructTreeRoot 6 0 R>>"
    objects[4] = stream(b"", b"/P <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (Tagged) Tj ET EMC\n")
    objects[6] = b"<</Type /StructTreeRoot /K [7 0 R 8 0 R] /RoleMap <</Head /H /Cap /Caption /MyToc /TOC>>>>"
    objects[7] = (b"<</S /Document /P 6 0 R /Lang (en) /K [<</S /TOCI>> <</S /TR /P 7 0 R>>"
                  b" <</S /MyToc /P 7 0 R /K [<</S /TOCI /P 7 0 R>> <</S /P /P 7 0 R>> <</S /Cap /P 7 0 R>>]>>"
                  b" <</S /L /P 7 0 R /K [<</Type /MCR /Pg 3 0 R /MCID 0>> <</S /LI>> <</S /Caption>>]>>"
                  b" <</S /Figure /Alt () /P 7 0 R>> <</S /Formula /ActualText () /P 7 0 R>>"
                  b" <</S /Note /ID (n) /P 7 0 R>> <</S /Note /ID (n) /P 7 0 R>> <</S /Note /ID 5 /P 7 0 R>>"
                  b" <</S /Table /P 7 0 R /K [<</S /THead /K <</S /TR /K <</S /TH>>>>>> <</S /TBody /K [<</S /TR>>]>>]>>]>>")
    objects[8] = (b"<</S /Sect /P 6 0 R /K [<</S /H2 /P 8 0 R>> <</S /H1 /P 8 0 R>> <</S /H4 /P 8 0 R>>"
                  b" <</S /Head /P 8 0 R /Alt (x) /E (y)>> <</S /H /P null /ActualText (z)>> <</S /#C3#28 /P 8 0 R>>]>>")
    return classic(objects, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def optional_content_and_pages():
    """Optional-content configurations and pages inheriting boxes through a Pages chain."""
    objects = {
        1: (b"<</Type /Catalog /Pages 2 0 R /OCProperties <</OCGs [5 0 R 6 0 R 7 0 R]"
            b" /D <</Name (Default) /Order [5 0 R [6 0 R]]>>"
            b" /Configs [<</Name (Default) /AS [] /Order 9 0 R>> 10 0 R <</Name /Plain /Order 9 0 R>> 10 0 R"
            b" <</Name (\344) /Order [5 0 R 6 0 R 7 0 R]>> <</Name <FEFF00E9>>>]>>>>"),
        2: b"<</Type /Pages /Kids [3 0 R 11 0 R] /Count 3 /MediaBox [0 0 612 792] /CropBox [0 0 14400.5 10]>>",
        3: b"<</Type /Page /Parent 2 0 R /PresSteps 12 0 R /ArtBox [612 792 0 0] /TrimBox 8 0 R>>",
        5: b"<</Type /OCG /Name (one)>>",
        6: b"<</Type /OCG /Name (two)>>",
        7: b"<</Type /OCG /Name (three)>>",
        8: b"[0 0 2.5 100]",
        9: b"[5 0 R 8 0 R]",
        10: b"<</Name () /AS null>>",
        11: b"<</Type /Pages /Parent 2 0 R /Kids [13 0 R <</Type /Page /Parent 11 0 R /BleedBox [0 0 612]>>]"
            b" /Count 2 /CropBox [0 0 3 3]>>",
        13: b"<</Type /Page /Parent 11 0 R /PresSteps null /MediaBox [0 0 612 5 0 R]>>",
    }
    return classic(objects, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def embedded_files(depth=2):
    """A file embedding a PDF that embeds a PDF in turn (depth levels in all),
    listed in a name tree with /Kids, /Limits and a direct specification,
    associated from the catalog, a page, an annotation and an object /AF."""
    objects = page_objects(4)
    objects[1] = (b"<</Type /Catalog /Pages 2 0 R /AF [9 0 R] /Names <</EmbeddedFiles 6 0 R>>>>")
    objects[3] = (b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /AF 13 0 R"
                  b" /Annots [<</Subtype /FileAttachment /Rect [0 0 9 9] /FS 10 0 R /AF [10 0 R]>>]>>")
    objects[4] = stream(b"", CONTENT)
    objects[6] = b"<</Kids [7 0 R 8 0 R]>>"
    objects[7] = (b"<</Limits [(a) (b)] /Names [(a) 9 0 R (b) <</F (d.txt) /EF <</F 12 0 R>>>>]>>")
    objects[8] = b"<</Limits [(c) (c)] /Names [(c) 10 0 R (orphan)]>>"
    objects[9] = (b"<</Type /Filespec /F (a.pdf) /UF (a.pdf) /AFRelationship /Source /EF <</F 11 0 R /UF 11 0 R>>>>")
    objects[10] = b"<</Type /Filespec /F (c.xml) /AFRelationship (Data) /EF <</UF 12 0 R>>>>"
    inner = embedded_files(depth - 1) if depth > 1 else b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\ntruncated"
    objects[11] = stream(b"/Type /EmbeddedFile /Subtype /application#2Fpdf /Filter /FlateDecode", zlib.compress(inner))
    objects[12] = stream(b"/Type /EmbeddedFile /Subtype /text#2Fxml", b"<a/>")
    objects[13] = b"[9 0 R 10 0 R]"
    return classic(objects, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def annotations_and_forms():
    """Annotations of every kind the inspectors judge, Widgets of a field tree
    with shared /Kids, a ParentTree with shared and nested nodes, and an
    /Annots array shared by two pages."""
    appearance = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", b"")
    return classic({
        1: b"<</Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R /AcroForm 30 0 R>>",
        2: b"<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>",
        3: b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 10 0 R>>",
        4: b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 10 0 R>>",
        10: b"[11 0 R 12 0 R 13 0 R 14 0 R null <</Subtype /Polygon /F 260 /CA 0.5 /C [1 0 0]>> 11 0 R]",
        11: b"<</Subtype /Text /F 4 /Contents (note) /StructParent 0 /AP <</N 15 0 R>>>>",
        12: b"<</Subtype /Widget /F 4 /Parent 32 0 R /Rect [0 0 10 10] /AP <</N <</On 15 0 R /Off 15 0 R>>>>>>",
        13: b"<</Subtype /Widget /Parent 33 0 R /Rect [5 5 5 5] /Contents (x) /StructParent 3>>",
        14: b"<</Subtype /Square /F 6 /AP <</N 15 0 R /D 15 0 R>> /Rect [0 0 1 2]>>",
        15: appearance,
        20: b"<</Type /StructTreeRoot /ParentTree 21 0 R>>",
        21: b"<</Kids [22 0 R 23 0 R 22 0 R]>>",
        22: b"<</Nums [0 24 0 R 1.0 24 0 R 2 null]>>",
        23: b"<</Nums 5 /Kids [22 0 R <</Nums [3 25 0 R]>>]>>",
        24: b"<</S /Annot /Lang (en)>>",
        25: b"<</S /Form /Lang null>>",
        30: b"<</Fields [31 0 R 31 0 R] /NeedAppearances true>>",
        31: b"<</T (group) /TU (Group) /Kids 34 0 R>>",
        32: b"<</T (box) /FT /Btn /Kids [12 0 R] /TU (Box)>>",
        33: b"<</T (text) /FT /Tx /Kids [13 0 R 31 0 R]>>",
        34: b"[32 0 R 33 0 R <</T (direct) /TU (d)>>]",
    })


def jp2_box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def jpeg2000_codestream(components, depth):
    siz = struct.pack(">HHIIIIIIIIH", 38 + 3 * components, 0, 16, 16, 0, 0, 16, 16, 0, 0, components)
    siz += bytes([depth - 1, 1, 1]) * components
    return b"\xff\x4f\xff\x51" + siz + b"\xff\x90"


def jpeg2000_file():
    """A JP2 file: signature, file type, a header with ihdr and two colr
    boxes, and a codestream box."""
    ihdr = jp2_box(b"ihdr", struct.pack(">IIHBBBB", 16, 16, 3, 7, 7, 0, 0))
    colr = jp2_box(b"colr", bytes([1, 0, 1]) + struct.pack(">I", 16)) + jp2_box(b"colr", bytes([2, 0, 0, 1, 2, 3]))
    return (jp2_box(b"jP  ", b"\x0d\x0a\x87\x0a") + jp2_box(b"ftyp", b"jp2 \0\0\0\0jp2 ")
            + jp2_box(b"jp2h", ihdr + colr) + jp2_box(b"jp2c", jpeg2000_codestream(3, 8)))


def jpeg2000_seeds():
    nested = jp2_box(b"colr", bytes([4, 0, 1, 0, 0, 0, 19]))
    for _ in range(20):
        nested = jp2_box(b"jp2h", jp2_box(b"colr", bytes([1, 0, 0, 0, 0, 0, 19])) + nested)
    return {"codestream": jpeg2000_codestream(3, 8), "codestream-5": jpeg2000_codestream(5, 12),
            "jp2": jpeg2000_file(), "nested": nested}


def graphics():
    """A page with used ExtGStates, halftones, a transparency group and JPEG
    2000 images, stored and behind FlateDecode."""
    return classic({
        1: b"<</Type /Catalog /Pages 2 0 R>>",
        2: b"<</Type /Pages /Kids [3 0 R] /Count 1>>",
        3: b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Group <</S /Transparency>>"
           b" /Resources <</ExtGState <</G0 5 0 R /G1 <</BM /Foo /HTP [1] /ca 0.5>>>>"
           b" /XObject <</Im0 7 0 R /Im1 8 0 R /Fm0 9 0 R>>>>>>",
        4: stream(b"", b"/G0 gs /G1 gs /Custom ri /Im0 Do /Im1 Do /Fm0 Do"),
        5: b"<</TR /Identity /TR2 /Default /SMask /None /BM /Multiply /CA 0.25 /RI /Foo /HT 6 0 R>>",
        6: b"<</HalftoneType 5 /HalftoneName (h) /Cyan <</HalftoneType 1 /TransferFunction /Identity>>"
           b" /Spot <</HalftoneType 2>>>>",
        7: stream(b"/Subtype /Image /Width 16 /Height 16 /Filter /JPXDecode /Interpolate true", jpeg2000_file()),
        8: stream(b"/Subtype /Image /Width 16 /Height 16 /Filter [/FlateDecode /JPXDecode] /BitsPerComponent 16",
                  zlib.compress(jpeg2000_codestream(2, 8))),
        9: stream(b"/Subtype /Form /BBox [0 0 1 1] /OPI <<>> /Subtype2 /PS /Group <</S /Transparency>>", b""),
    }, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def tables():
    """A tagged page with tables: sections, captions, spans, header cells with scopes, ids and /Headers."""
    objects = page_objects(4)
    objects[1] = b"<</Type /Catalog /Pages 2 0 R /MarkInfo <</Marked true>> /StructTreeRoot 6 0 R /Lang (en)>>"
    objects[4] = stream(b"", b"/TD <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (Cell) Tj ET EMC\n")
    objects[6] = b"<</Type /StructTreeRoot /K [7 0 R 8 0 R] /RoleMap <</Cell /TD /Row /TR>>>>"
    objects[7] = (b"<</S /Table /P 6 0 R /K [<</S /Caption>> <</S /THead /K [<</S /TR /K [<</S /TH /ID (h1)"
                  b" /A <</O /Table /Scope /Column>>>> <</S /TH /ID (h2) /A [<</O /Layout>> <</O /Table /ColSpan 2>>]>>]>>"
                  b" <</S /P>>]>> <</S /TBody /K [<</S /Row /K [<</S /TH /A <</O /Table /Scope /Row /RowSpan 2>>>>"
                  b" <</S /Cell /A <</O /Table /Headers [(h1) (zz)]>>>> <</S /TD /K [<</Type /MCR /Pg 3 0 R /MCID 0>>]>>]>>"
                  b" <</S /TR /K [<</S /TD /A <</O /Table /ColSpan 2 /RowSpan -1>>>>]>>]>>"
                  b" <</S /TFoot /K <</S /TD>>>> <</S /Caption>>]>>")
    objects[8] = (b"<</S /Table /P 6 0 R /K [9 0 R 9 0 R <</S /TR /K [<</S /TD /A <</O /Table"
                  b" /RowSpan 9223372036854775807 /ColSpan 4611686018427387904>>>>]>>]>>")
    objects[9] = b"<</S /TR /K [<</S /TH>> <</S /TD /A <</O /Table /Headers [(x)]>>>>]>>"
    return classic(objects, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def images():
    """A page painting images with a stencil /Mask, a soft mask, alternates
    and an image mask, JPEG 2000 data in a mask and a soft mask, a form that
    paints an image, a PostScript XObject and an appearance stream."""
    jpx = jpeg2000_file()
    return classic({
        1: b"<</Type /Catalog /Pages 2 0 R>>",
        2: b"<</Type /Pages /Kids [3 0 R] /Count 1>>",
        3: b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [15 0 R]"
           b" /Resources <</XObject <</Im0 5 0 R /Im1 8 0 R /Fm0 11 0 R /Ps0 13 0 R>>>>>>",
        4: stream(b"", b"q 10 0 0 10 0 0 cm /Im0 Do /Im1 Do Q /Fm0 Do /Ps0 Do"),
        5: stream(b"/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8"
                  b" /Mask 6 0 R /SMask 7 0 R /Alternates [<</Image 10 0 R>>] /Interpolate false", b"\0\1\2\3"),
        6: stream(b"/Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 4 /OPI <<>>", b"\x50\x50"),
        7: stream(b"/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /Filter /JPXDecode", jpx),
        8: stream(b"/Subtype /Image /Width 2 /Height 2 /ImageMask true /Decode [1 0] /BitsPerComponent 1"
                  b" /Mask 9 0 R", b"\x40\x40"),
        9: stream(b"/Subtype /Image /Width 16 /Height 16 /Filter [/FlateDecode /JPXDecode] /BitsPerComponent 16",
                  zlib.compress(jpeg2000_codestream(2, 8))),
        10: stream(b"/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 3 /Interpolate /Yes",
                   b"\0\0"),
        11: stream(b"/Subtype /Form /BBox [0 0 1 1] /Ref <</F (a.pdf) /Page 0>> /PS 12 0 R"
                   b" /Resources <</XObject <</I 5 0 R /J 7 0 R>>>>", b"/I Do /J Do"),
        12: stream(b"", b"0 0 moveto"),
        13: stream(b"/Subtype /PS", b"showpage"),
        14: stream(b"/Subtype /Form /BBox [0 0 1 1] /OPI <<>> /Resources <</XObject <</P 13 0 R>>>>", b"/P Do"),
        15: b"<</Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 4 /AP <</N 14 0 R /D 13 0 R>>>>",
    }, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def actions_and_outlines():
    """Actions from every source: a catalog /OpenAction with a /Next array
    shared by another action and a /Next cycle, catalog, page, annotation and
    field additional actions (one field's /AA a stream), GoToR and
    SubmitForm file specifications with /EF, Named actions, and an outline
    with children, siblings, a cycle and item actions."""
    return classic({
        1: b"<</Type /Catalog /Pages 2 0 R /OpenAction 10 0 R /Outlines 40 0 R /AcroForm 30 0 R"
           b" /AA <</WC 11 0 R /DP <</S /Launch>> /XX <</S /GoTo>>>>>>",
        2: b"<</Type /Pages /Kids [3 0 R] /Count 1>>",
        3: b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [20 0 R 21 0 R 20 0 R]"
           b" /AA <</O 12 0 R /C <</S /Named /N /Print>> /X <</S /Launch>>>>>>",
        10: b"<</S /GoTo /D [3 0 R /Fit] /Next 13 0 R>>",
        11: b"<</S /URI /URI (a) /Next 13 0 R>>",
        12: b"<</S /Named /N /NextPage /Next <</S /Named /N /LastPage /Next 12 0 R>>>>",
        13: b"[14 0 R <</S /GoToE>> <</S /Launch /Next 10 0 R>> null 3]",
        14: b"<</S /GoToR /F 15 0 R /D [0 /Fit] /Next <</S /SubmitForm /F <</F (b) /UF (b) /EF <</F 16 0 R>>>>>>>>",
        15: b"<</Type /Filespec /F (a.pdf) /EF <</F 16 0 R>>>>",
        16: stream(b"/Type /EmbeddedFile", b"x"),
        20: b"<</Subtype /Widget /Rect [0 0 0 0] /Parent 31 0 R /A 12 0 R /AA <</E 11 0 R /PI <</S /Thread>>>>>>",
        21: b"<</Subtype /Link /Rect [0 0 1 1] /A <</S /JavaScript /JS (x)>>>>",
        30: b"<</Fields [31 0 R 33 0 R]>>",
        31: b"<</T (a) /FT /Btn /Kids [20 0 R 32 0 R] /AA <</K 10 0 R /V <</S /Launch>>>>>>",
        32: b"<</T (b) /AA 34 0 R>>",
        33: b"<</T (c) /Kids [31 0 R] /AA null>>",
        34: stream(b"/F <</S /Named>> /C 14 0 R", b""),
        40: b"<</Type /Outlines /First 41 0 R>>",
        41: b"<</Title (a) /First 42 0 R /Next 43 0 R /A <</S /GoTo /D [3 0 R /Fit]>>>>",
        42: b"<</Title (b) /Next 44 0 R /A 11 0 R>>",
        43: b"<</Title (c) /A <</S /Launch /Next [12 0 R]>> /Next 41 0 R>>",
        44: stream(b"/Title (d) /First 42 0 R", b""),
    }, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def validate_seeds():
    return {**load_seeds(),
            "tagged.pdf": tagged(),
            "signed.pdf": signed(),
            "colour.pdf": colour_spaces(),
            "structure-elements.pdf": structure_elements(),
            "tables.pdf": tables(),
            "optional-content.pdf": optional_content_and_pages(),
            "embedded.pdf": embedded_files(),
            "embedded-deep.pdf": embedded_files(depth=6),
            "annotations.pdf": annotations_and_forms(),
            "graphics.pdf": graphics(),
            "images.pdf": images(),
            "actions.pdf": actions_and_outlines(),
            }


def filter_seeds():
    text = CONTENT * 4
    return {
        "ahx": bytes([0, 0, 0, 0, 0]) + text.hex().encode() + b">",
        "a85": bytes([1, 0, 0, 0, 0]) + base64.a85encode(text, adobe=True),
        "lzw": bytes([2, 0, 0, 0, 0]) + lzw_encode(text),
        "lzw-early0": bytes([2, 8, 0, 0, 0]) + lzw_encode(text, 0),
        "flate": bytes([3, 0, 0, 0, 0]) + zlib.compress(text),
        "rl": bytes([4, 0, 0, 0, 0]) + bytes([len(CONTENT) - 1]) + CONTENT + b"\xf0x\x80",
        "flate-png": bytes([3, 3, 2, 3, 4]) + zlib.compress(png_up(bytes(range(120)), 15)),
        "flate-tiff": bytes([3, 1, 2, 2, 9]) + zlib.compress(bytes(range(90))),
        "ahx-flate": bytes([0x8 | 0x80 | 0x30, 0, 0, 0, 0]) + zlib.compress(text).hex().encode(),
        # Flate data cut inside the deflate data, and without the check value.
        "flate-cut": bytes([3, 0, 0, 0, 40]) + zlib.compress(text)[:30],
        "flate-no-check": bytes([3, 0, 0, 0, 40]) + zlib.compress(text)[:-4],
        # RunLength then ASCII85: the run-length output cut at six bytes ends
        # inside an ASCII85 group.
        "rl-a85-cut-group": bytes([0x4 | 0x8 | 0x10 | 0x80, 8, 0, 0, 6])
        + bytes.fromhex("00000000003033303238373227 3700"),
    }


def font_seeds():
    """Pages showing text with simple fonts whose encodings take every form:
    names, encoding dictionaries with /BaseEncoding and /Differences (through
    references too), Type 3 fonts, and malformed entries."""
    def with_fonts(fonts, extra=None):
        objects = page_objects(4)
        objects[3] = (b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                      b" /Resources <</Font <<" + b"".join(b"/F%d %d 0 R" % (i, 10 + i) for i in range(len(fonts)))
                      + b">>>>>>")
        objects[4] = stream(b"", CONTENT)
        for i, font in enumerate(fonts):
            objects[10 + i] = font
        objects.update(extra or {})
        return classic(objects)

    return {
        "named.pdf": with_fonts([
            b"<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>",
            b"<</Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /MacRomanEncoding>>",
            b"<</Type /Font /Subtype /Type1 /BaseFont /Expert /Encoding /MacExpertEncoding>>",
            b"<</Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /StandardEncoding>>",
        ]),
        "differences.pdf": with_fonts([
            b"<</Type /Font /Subtype /Type1 /Encoding <</Type /Encoding /BaseEncoding /WinAnsiEncoding"
            b" /Differences [65 /a.alt /b.alt 65 /A.sc 200 /eacute /fi /dalethatafpatah 254 /p /q /r]>>>>",
            b"<</Type /Font /Subtype /TrueType /Encoding 20 0 R>>",
            b"<</Type /Font /Subtype /Type1 /Encoding <</Differences [/x -3 /a /b /c /d 9223372036854775807 /e /f]>>>>",
        ], {20: b"<</BaseEncoding 21 0 R /Differences 22 0 R>>", 21: b"/MacRomanEncoding",
            22: b"[23 0 R /uni0041 /Caf#E9 24 0 R (s) 1.5 null /z]", 23: b"40", 24: b"25 0 R", 25: b"24 0 R"}),
        "type3.pdf": with_fonts([
            b"<</Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
            b" /CharProcs <</square 30 0 R /circle 30 0 R>> /Encoding <</Differences [1 /square /circle]>>"
            b" /FirstChar 1 /LastChar 2 /Widths [1 1]>>",
            b"<</Type /Font /Subtype /Type3 /Encoding <</Type /Enc /Differences []>>>>",
        ], {30: stream(b"", b"0 0 m 1 1 l S")}),
    }
def content_seeds():
    """A selector byte (bit 0: Flate, bit 1: page group, bit 2: small depth
    limit) and page content."""
    contents = [
        b"q 1 0 0 1 0 0 cm /CS0 cs /GS0 gs 0 0 0 1 k 0 0 10 10 re f Q",
        b"BT /F1 12 Tf 3 Tr (abc) Tj [(a) -20 <4142>] TJ /F2 1 Tf 0 Tr (x) ' 1 2 (y) \" ET",
        b"/CS1 CS /CS2 cs /CS4 scn /P cs /P0 scn /Sh0 sh /Sh1 sh /Im0 Do 1 0 0 rg 0 G",
        b"BI /CS /RGB /F [/AHx /LZW] /I true /Intent /Custom ID \x00EI\x01 EI /Foo ri 0 0 d0",
        b"/P << /MCID 0 >> BDC /MC0 BMC EMC EMC <4G1> Tj (" + b"a" * 40 + b") Tj 2147483648 32768.5 w",
    ]
    seeds = {}
    for i, content in enumerate(contents):
        seeds["content-%d" % i] = bytes([i % 8]) + content
    seeds["nested-q"] = b"\x00" + b"q " * 40 + b"Q " * 40
    # Segments after "%%" run as a form, a tiling pattern, a Type 3 glyph
    # procedure and an annotation appearance.
    seeds["nested-content"] = (
        b"\x00/Span /MC1 BDC /Fm0 Do /Im1 Do /Pattern cs /P1 scn BT /F1 9 Tf (ab) Tj ET EMC /Artifact BMC 0 0 m f"
        b"%%/P <</MCID 0>> BDC /Fm0 Do (x) Tj EMC /Pattern cs /P1 scn"
        b"%%/Artifact BMC q 0 0 1 1 re f Q /Fm0 Do EMC /P scn"
        b"%%/F1 1 Tf (ba) Tj 0 0 d0 /Im1 Do"
        b"%%/P /MC1 BDC /Artifact DP EMC EMC /Fm0 Do")
    return seeds


def sfnt_tables(font):
    """The (tag, data) tables of an sfnt, in directory order."""
    count = struct.unpack(">H", font[4:6])[0]
    tables = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables.append((tag, font[offset:offset + length]))
    return tables


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def woff(tables, flavor=0x00010000):
    directory, data = b"", b""
    offset = 44 + 20 * len(tables)
    sfnt_size = 12 + 16 * len(tables)
    for tag, table in tables:
        packed = zlib.compress(table, 9)
        stored = packed if len(packed) < len(table) else table
        directory += tag + struct.pack(">IIII", offset, len(stored), len(table), 0)
        data += pad4(stored)
        offset += len(pad4(stored))
        sfnt_size += len(pad4(table))
    length = 44 + len(directory) + len(data)
    return (b"wOFF" + struct.pack(">IIHHIHH", flavor, length, len(tables), 0, sfnt_size, 1, 0) + b"\0" * 20
            + directory + data)


def brotli_stored(data):
    """A Brotli stream of stored meta-blocks (a window of 16 bits)."""
    out = bytearray()
    state = [0, 0]  # bits waiting, how many

    def put(value, count):
        state[0] |= value << state[1]
        state[1] += count
        while state[1] >= 8:
            out.append(state[0] & 0xFF)
            state[0] >>= 8
            state[1] -= 8

    def align():
        if state[1]:
            out.append(state[0] & 0xFF)
            state[0] = state[1] = 0

    put(0, 1)  # WBITS 16
    for i in range(0, len(data), 65536):
        chunk = data[i:i + 65536]
        put(0, 1)  # ISLAST
        put(0, 2)  # four nibbles of length
        put(len(chunk) - 1, 16)
        put(1, 1)  # ISUNCOMPRESSED
        align()
        out += chunk
    put(1, 1)  # ISLAST
    put(1, 1)  # ISLASTEMPTY
    align()
    return bytes(out)


WOFF2_KNOWN_TAGS = [b"cmap", b"head", b"hhea", b"hmtx", b"maxp", b"name", b"OS/2", b"post", b"cvt ", b"fpgm",
                    b"glyf", b"loca", b"prep"]


def base128(value):
    out = bytes([value & 0x7F])
    value >>= 7
    while value:
        out = bytes([0x80 | (value & 0x7F)]) + out
        value >>= 7
    return out


def woff2(tables, flavor=0x00010000):
    """A WOFF2 with no transformed table; its stream is stored, which makes
    it long enough for FreeType (more than 20 bytes a table)."""
    directory, stream = b"", b""
    sfnt_size = 12 + 16 * len(tables)
    for tag, table in tables:
        index = WOFF2_KNOWN_TAGS.index(tag) if tag in WOFF2_KNOWN_TAGS else 0x3F
        version = 3 if tag in (b"glyf", b"loca") else 0
        directory += bytes([index | version << 6]) + (tag if index == 0x3F else b"") + base128(len(table))
        stream += table
        sfnt_size += len(pad4(table))
    compressed = brotli_stored(stream)
    body = pad4(directory + compressed)
    return (b"wOF2" + struct.pack(">IIHHIIHH", flavor, 48 + len(body), len(tables), 0, sfnt_size, len(compressed),
                                  1, 0) + b"\0" * 20 + body)


def resource_fork(resources):
    """A dfont holding (type, id, data) resources."""
    data = b""
    offsets = []
    for _, _, body in resources:
        offsets.append(len(data))
        data += struct.pack(">I", len(body)) + body
    types = []
    for kind, _, _ in resources:
        if kind not in types:
            types.append(kind)
    type_list = struct.pack(">H", len(types) - 1)
    refs = b""
    refs_start = 2 + 8 * len(types)
    for kind in types:
        chosen = [i for i, r in enumerate(resources) if r[0] == kind]
        type_list += kind + struct.pack(">HH", len(chosen) - 1, refs_start + len(refs))
        for i in chosen:
            refs += struct.pack(">hHII", resources[i][1], 0xFFFF, offsets[i], 0)
    resource_map = b"\0" * 16 + struct.pack(">IHHHH", 0, 0, 0, 28, 0) + type_list + refs
    header = struct.pack(">IIII", 256, 256 + len(data), len(data), len(resource_map))
    return header + b"\0" * (256 - 16) + data + resource_map


def sfnt(tables, version):
    """An sfnt of (tag, data) tables, with no checksums."""
    directory = struct.pack(">IHHHH", version, len(tables), 0, 0, 0)
    offset = 12 + 16 * len(tables)
    data = b""
    for tag, table in tables:
        directory += tag + struct.pack(">III", 0, offset + len(data), len(table))
        data += pad4(table)
    return directory + data


def macbinary(fork):
    header = bytearray(128)
    header[1] = 4
    header[2:6] = b"Seed"
    header[65:73] = b"FFILDMOV"
    header[87:91] = struct.pack(">I", len(fork))
    return bytes(header) + fork


def font_reader_seeds():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "seeds", "font_reader_fuzzer", "truetype_default"), "rb") as f:
        font = f.read()
    tables = sfnt_tables(font)
    fork = resource_fork([(b"sfnt", 128, font)])
    return {
        "woff": woff(tables),
        "woff2": woff2(tables),
        "dfont": fork,
        "dfont-post": resource_fork([(b"POST", 501, b"\x01\x00%!PS"), (b"sfnt", 128, font)]),
        "macbinary": macbinary(fork),
        # A WOFF as a resource: FreeType's TrueType driver unwraps it too.
        "dfont-woff": resource_fork([(b"sfnt", 128, woff(tables))]),
        # A 'typ1' sfnt without 'head': FreeType opens its 'TYP1' table,
        # after the table's 24-byte header.
        "typ1": sfnt([(b"TYP1", b"\0" * 24 + font)], 0x74797031),
        # Programs FreeType's drivers refuse so that it reads them again
        # from byte 0 as a resource fork: 'SING' and 'META' and no 'head';
        # 'bhed' and 'glyf' and no 'head'; an 'hhea' whose 36 bytes run past
        # the end; an 'OTTO' of no tables; a MacBinary file whose 'sfnt'
        # resource is of no format FreeType knows.
        "sing_meta": sfnt([t for t in tables if t[0] != b"head"] + [(b"SING", b"\0" * 64), (b"META", b"\0" * 64)],
                          0x00010000),
        "bhed_glyf": sfnt([(b"bhed" if t[0] == b"head" else t[0], t[1]) for t in tables], 0x00010000),
        "hhea_past_end": sfnt([t for t in tables if t[0] != b"hhea"] + [(b"hhea", b"\0" * 8)], 0x00010000),
        "otto_no_tables": struct.pack(">IHHHH", 0x4F54544F, 0, 0, 0, 0) + b"\0" * 116,
        "macbinary_refused": macbinary(resource_fork([(b"sfnt", 128, b"JUNK" + b"\0" * 60)])),
    }


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    target, directory = sys.argv[1], sys.argv[2]
    seeds = {"load_fuzzer": load_seeds, "validate_fuzzer": validate_seeds, "filters_fuzzer": filter_seeds,
             "font_encoding_fuzzer": font_seeds, "content_fuzzer": content_seeds,
             "jpeg2000_fuzzer": jpeg2000_seeds, "font_reader_fuzzer": font_reader_seeds}.get(target)
    if seeds is None:
        return
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(directory, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
