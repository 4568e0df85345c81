"""Assembles the hostile files: a small sound document (catalog, one empty
page) followed by whatever body a generator writes, then a classic
cross-reference table that lists the sound objects and any number of extra
entries pointing wherever the generator says, a trailer and startxref.

Everything is deterministic: the same arguments give the same bytes."""

import sys
import zlib

HEADER = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"


class Writer:
    def __init__(self, catalog=b""):
        """`catalog`: more entries of the catalog dictionary."""
        self.data = bytearray(HEADER)
        self.offsets = {}  # object number -> offset
        self.extra = []  # (object number, offset) entries of the table
        self._add(1, b"<< /Type /Catalog /Pages 2 0 R" + catalog + b" >>")
        self._add(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        self._add(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        self.next_number = 4

    def _add(self, number, body):
        self.offsets[number] = len(self.data)
        self.data += b"%d 0 obj\n" % number + body + b"\nendobj\n"

    def add_object(self, body):
        """Writes `body` as the next indirect object; returns its number."""
        number = self.next_number
        self.next_number += 1
        self._add(number, body)
        return number

    def here(self):
        return len(self.data)

    def write(self, raw):
        self.data += raw

    def add_entry(self, offset):
        """A table entry, under a new object number, giving `offset`."""
        self.extra.append((self.next_number, offset))
        self.next_number += 1

    def finish(self, trailer_extra=b""):
        entries = dict(self.offsets)
        entries.update(dict(self.extra))
        size = self.next_number
        xref = len(self.data)
        out = [b"xref\n0 %d\n" % size, b"0000000000 65535 f\r\n"]
        for number in range(1, size):
            offset = entries.get(number)
            if offset is None:
                out.append(b"0000000000 65535 f\r\n")
            else:
                out.append(b"%010d 00000 n\r\n" % offset)
        self.data += b"".join(out)
        self.data += b"trailer\n<< /Size %d /Root 1 0 R%s >>\nstartxref\n%d\n%%%%EOF\n" % (
            size, trailer_extra, xref)
        return bytes(self.data)


# The most values one raw read takes under the default limits
# (max_object_count); a container holding more stops every read that reaches
# it at this bound.
RAW_READ_VALUES = 1_000_000
# The bytes of one entry of the classic cross-reference table.
TABLE_ENTRY = 20


def write_starts(w, count, start, body):
    """Writes one line of `count` starts, each `start(number)` and listed by a
    table entry at its first byte under the next object number (the number it
    is given), then `body` on the line after it."""
    w.write(b"\n")
    for _ in range(count):
        offset = w.here()
        w.write(start(w.next_number))
        w.add_entry(offset)
    w.write(b"\n" + body + b"\n")


def starts_over_long_containers(size, starts, start, item, close, catalog=None):
    """A whole file of about `size` bytes made of groups, each one line of
    `starts` starts (`start(number)`, as in write_starts) over one container
    body: `item` repeated more than RAW_READ_VALUES times, then `close`. A read
    from any start reaches the body and takes values until the bound stops it.
    As many groups as the size holds, at least one; what they leave lengthens
    their bodies. `catalog(numbers)`, if given, gives more catalog entries
    from the object numbers of all the starts."""
    plan = Writer()
    first = plan.next_number
    line = b"".join(start(first + i) for i in range(starts))
    group = 1 + len(line) + TABLE_ENTRY * starts + 1 + (RAW_READ_VALUES + 1) * len(item) + len(close) + 1
    # Room for the table's first entries, the trailer and startxref.
    room = size - plan.here() - TABLE_ENTRY * first - 120
    groups = max(1, room // group)
    extra = b"" if catalog is None else catalog(range(first, first + groups * starts))
    items = RAW_READ_VALUES + 1 + max(0, room - len(extra) - groups * group) // groups // len(item)
    w = Writer(extra)
    body = item * items + close
    for _ in range(groups):
        write_starts(w, starts, start, body)
    return w.finish()


def xref_stream_rows(size, offsets, compressed):
    """The rows (/W [1 4 4]) of a cross-reference stream listing objects 0 to
    size - 1: `offsets` maps the numbers of objects in use to their offsets,
    `compressed(number)` gives (object stream number, index) for an object
    stored in an object stream, or None; the others are free."""
    rows = bytearray()
    for number in range(size):
        stored = None if number in offsets else compressed(number)
        if number in offsets:
            rows += b"\x01" + offsets[number].to_bytes(4, "big") + b"\x00\x00\x00\x00"
        elif stored is not None:
            rows += b"\x02" + stored[0].to_bytes(4, "big") + stored[1].to_bytes(4, "big")
        else:
            rows += b"\x00\x00\x00\x00\x00\x00\x00\xff\xff"
    return bytes(rows)


def end_with_xref_stream(out, number, offsets, compressed, flate=False):
    """Appends to `out` a cross-reference stream, object `number`, that
    lists objects 0 to `number` through xref_stream_rows (itself among them,
    at the offset where it is written), Flate-compressed with `flate`, then
    startxref and %%EOF."""
    xref = len(out)
    offsets[number] = xref
    rows = xref_stream_rows(number + 1, offsets, compressed)
    if flate:
        rows = zlib.compress(rows, 9)
    out += (b"%d 0 obj\n<< /Type /XRef /W [1 4 4] /Size %d /Root 1 0 R%s /Length %d >>\nstream\n"
            % (number, number + 1, b" /Filter /FlateDecode" if flate else b"", len(rows)) + rows +
            b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % xref


def write_file(path, data):
    with open(path, "wb") as out:
        out.write(data)


def run_generator(build, usage):
    """The command line of a generator, `SIZE_BYTES OUT_PATH`: writes
    build(SIZE_BYTES) to OUT_PATH, or exits with `usage` on other arguments."""
    if len(sys.argv) != 3:
        sys.exit(usage)
    write_file(sys.argv[2], build(int(sys.argv[1])))


def numbered_objects(objects):
    """A whole file of the given object bodies, numbered from 1 (object 1 is
    the catalog), with a classic cross-reference table and trailer."""
    out = bytearray(HEADER)
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def icc_header(device_class, colour_space):
    """The 128-byte header of an ICC profile of version 2.1 with the given
    device class and colour space signatures (four bytes each)."""
    header = bytearray(128)
    header[8] = 2
    header[9] = 0x10
    header[12:16] = device_class
    header[16:20] = colour_space
    header[36:40] = b"acsp"
    return bytes(header)


def filler_stream(size):
    """An unreferenced stream of about `size` bytes, as a list of at most one
    object body (none when size is small)."""
    if size < 200:
        return []
    pattern = b"filler bytes of an unreferenced stream\n"
    data = (pattern * (size // len(pattern) + 1))[:size - 100]
    return [b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"]


SHARED_CONTENT_PAGE = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents 4 0 R >>"


def shared_content_pages(size, content, resources, extra=(), catalog=b"", max_pages=20_000, reserve=600):
    """A whole file of about `size` bytes whose pages (at most `max_pages`)
    all have the same /Resources (object 3, `resources`) and /Contents
    (object 4, `content` Flate-compressed); `extra` are further objects from
    number 5 on, `catalog` more catalog entries. The pages fill the file, an
    unreferenced filler stream what they leave; `reserve` bytes are left for
    the rest when the pages are counted."""
    data = zlib.compress(content, 9)
    # A page costs its object, its table entry and its reference in /Kids.
    per_page = len(SHARED_CONTENT_PAGE) + 20 + 20 + 10
    pages = max(1, min(max_pages, (size - len(data) - reserve) // per_page))
    first = 5 + len(extra)
    kids = b" ".join(b"%d 0 R" % (first + i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R" + catalog + b" >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
        resources,
        b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
    ]
    objects += list(extra)
    objects += [SHARED_CONTENT_PAGE] * pages
    objects += filler_stream(size - len(data) - pages * per_page - 600)
    return numbered_objects(objects)


def language_tag(length):
    """A valid language tag of about `length` bytes: subtags of eight letters
    joined by "-"."""
    return b"-".join([b"aaaaaaaa"] * max(1, (length + 1) // 9))


TAGGED_CATALOG = b"<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /Lang (en) /StructTreeRoot 4 0 R >>"


def elements_over_shared_value(size, element, value, max_elements=20_000):
    """A whole tagged file of about `size` bytes: the structure tree root
    (object 4) lists structure elements, each an object `element` of its own
    (which may refer to object 5), as many as fill half the file and at most
    `max_elements`; object 5 is value(length), given the length the elements
    leave."""
    # An element costs its object, its table entry and its reference in /K.
    per_element = len(element) + 20 + 20 + 10
    elements = max(1, min(max_elements, size // 2 // per_element))
    first = 6
    kids = b" ".join(b"%d 0 R" % (first + i) for i in range(elements))
    objects = [
        TAGGED_CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        b"<< /Type /StructTreeRoot /K [" + kids + b"] >>",
        value(max(1, size - elements * per_element - 800)),
    ]
    objects += [element] * elements
    return numbered_objects(objects)


def metadata_file(metadata, size):
    """A whole file whose catalog's /Metadata is a Flate stream of the given
    compressed packet, padded to about `size` bytes by an unreferenced stream
    of filler bytes."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>",
        b"<< /Type /Pages /Kids [] /Count 0 >>",
        b"<< /Type /Metadata /Subtype /XML /Filter /FlateDecode /Length %d >>\nstream\n" % len(metadata) + metadata +
        b"\nendstream",
    ]
    filler = size - len(metadata) - 600
    if filler > 0:
        pattern = b"filler bytes of an unreferenced stream\n"
        data = (pattern * (filler // len(pattern) + 1))[:filler]
        objects.append(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    return numbered_objects(objects)
