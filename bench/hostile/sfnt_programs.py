"""sfnt programs of any tables, for the families whose shape lies in the
table directory or in tables the minimal TrueType program lacks: the tables
of fontfiles.truetype_program with some replaced or added, and directory
entries of their own after the tables' entries.

Everything is deterministic: the same arguments give the same bytes."""

import struct

import fontfiles
import program_copies


def truetype_tables(glyphs=2, cmap=None):
    """The tables of fontfiles.truetype_program, as (tag, bytes) pairs in
    tag order."""
    return sorted(tables_of(fontfiles.truetype_program(glyphs=glyphs, cmap=cmap)))


def sfnt(tables, extra_entries=(), version=0x00010000, first_entries=()):
    """An sfnt of `tables` ((tag, bytes) pairs) whose directory lists, after
    the tables' entries, `extra_entries` ((tag, offset, length) triples),
    and before them `first_entries` (triples too)."""
    count = len(tables) + len(extra_entries) + len(first_entries)
    directory = struct.pack(">IHHHH", version, count, 0, 0, 0)
    for tag, at, length in first_entries:
        directory += tag + struct.pack(">III", 0, at, length)
    offset = 12 + 16 * count
    data = b""
    for tag, table in tables:
        directory += tag + struct.pack(">III", 0, offset, len(table))
        padded = table + bytes(-len(table) % 4)
        data += padded
        offset += len(padded)
    for tag, at, length in extra_entries:
        directory += tag + struct.pack(">III", 0, at, length)
    return directory + data


def png_up_rows(data, columns, row_filter=2):
    """`data`, padded with zero bytes to whole rows of `columns`, as the rows
    of a PNG predictor: each row's filter byte, then (filter 2, Up) each byte
    less the byte above it, or (filter 0) the bytes themselves."""
    data = data + bytes(-len(data) % columns)
    out = bytearray()
    previous = bytes(columns)
    for at in range(0, len(data), columns):
        row = data[at:at + columns]
        out.append(row_filter)
        out += bytes((b - a) & 0xFF for a, b in zip(previous, row)) if row_filter == 2 else row
        previous = row
    return bytes(out)


class PredictedCopies:
    """Flate streams with a PNG Up predictor of `common` followed by a tail
    of each copy's own (written as rows without a filter): programs whose
    records differ by a constant from one row to the next compress to a few
    bytes."""

    def __init__(self, common, columns):
        self._columns = columns
        self._copies = program_copies.FlateCopies(png_up_rows(common, columns))

    def stream(self, entries, tail):
        params = b"/DecodeParms << /Predictor 12 /Columns %d >> " % self._columns
        return self._copies.stream(params + entries, png_up_rows(tail, self._columns, row_filter=0))


def tables_of(program):
    """The tables of the sfnt `program`, as (tag, bytes) pairs in directory
    order."""
    count = struct.unpack(">H", program[4:6])[0]
    tables = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", program[12 + 16 * i:28 + 16 * i])
        tables.append((tag, program[offset:offset + length]))
    return tables


def woff(program, private=b""):
    """The sfnt `program` as a WOFF file: each table zlib-compressed (stored
    when that is not smaller), in tag order, then the private data block
    `private` (for copies that differ in their last bytes: the header does
    not change with its content, only with its length)."""
    import zlib
    tables = sorted(tables_of(program))
    flavor = struct.unpack(">I", program[:4])[0]
    at = 44 + 20 * len(tables)
    directory = b""
    data = b""
    sfnt_size = 12 + 16 * len(tables)
    for tag, table in tables:
        packed = zlib.compress(table, 9)
        if len(packed) >= len(table):
            packed = table
        directory += tag + struct.pack(">IIII", at + len(data), len(packed), len(table), 0)
        data += packed + bytes(-len(packed) % 4)
        sfnt_size += len(table) + (-len(table) % 4)
    private_at = at + len(data) if private else 0
    length = at + len(data) + len(private)
    header = b"wOFF" + struct.pack(">IIHHIHHIIIII", flavor, length, len(tables), 0, sfnt_size, 1, 0, 0, 0, 0,
                                   private_at, len(private))
    return header + directory + data + private


def _base128(value):
    """A WOFF2 UIntBase128."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def woff2(program, private=b""):
    """The sfnt `program` as a WOFF2 file: every table untransformed ('glyf'
    and 'loca' under the null transform, version 3), named by its tag, in
    tag order, the tables one Brotli stream (python3-brotli, Debian's
    package), then the private data block `private` (as for woff)."""
    import brotli
    tables = sorted(tables_of(program))
    flavor = struct.unpack(">I", program[:4])[0]
    directory = b""
    for tag, table in tables:
        # Flags 0x3f: the tag follows; bits 6-7: the transform version,
        # 3 (none) for 'glyf' and 'loca', 0 (none) for every other table.
        flags = 0x3F | (0xC0 if tag in (b"glyf", b"loca") else 0)
        directory += bytes([flags]) + tag + _base128(len(table))
    compressed = brotli.compress(b"".join(table for _, table in tables), quality=11)
    sfnt_size = 12 + 16 * len(tables) + sum(len(t) + (-len(t) % 4) for _, t in tables)
    at = 48 + len(directory)
    padded = compressed + bytes(-(at + len(compressed)) % 4)
    private_at = at + len(padded) if private else 0
    length = at + len(padded) + len(private)
    header = b"wOF2" + struct.pack(">IIHHIIHHIIIII", flavor, length, len(tables), 0, sfnt_size, len(compressed), 1, 0,
                                   0, 0, 0, private_at, len(private))
    return header + directory + padded + private


def resource_fork_of(resources, data_at=256):
    """A Macintosh resource fork (a dfont) holding `resources` ((type, id,
    bytes) triples) whose data start at `data_at`: the header, each
    resource's data (its length, then its bytes), and the resource map: a
    copy of the header's 16 bytes (zeros will do), the next map's handle,
    the file reference, the attributes, the offsets of the type list (28)
    and of the name list (its end); then the type list (each type once, in
    the order met, with its count less one and the offset of its
    references) and the references (id, no name, data offset)."""
    types = []
    for kind, _, _ in resources:
        if kind not in types:
            types.append(kind)
    data = b""
    offsets = []
    for _, _, body in resources:
        offsets.append(len(data))
        data += struct.pack(">I", len(body)) + body
    type_list = struct.pack(">H", len(types) - 1)
    references = b""
    refs_at = 2 + 8 * len(types)
    for kind in types:
        mine = [i for i, r in enumerate(resources) if r[0] == kind]
        type_list += kind + struct.pack(">HH", len(mine) - 1, refs_at + len(references))
        for i in mine:
            references += struct.pack(">hHII", resources[i][1], 0xFFFF, offsets[i], 0)
    resource_map = bytes(16) + struct.pack(">IHHHH", 0, 0, 0, 28, 28 + len(type_list) + len(references)) + \
        type_list + references
    header = struct.pack(">IIII", data_at, data_at + len(data), len(data), len(resource_map))
    return header + bytes(data_at - len(header)) + data + resource_map


def resource_fork(program):
    """A resource fork (a dfont) holding `program` as its one 'sfnt'
    resource (id 128)."""
    return resource_fork_of([(b"sfnt", 128, program)])


def macbinary(program, name=b"Hostile"):
    """A MacBinary file of a font suitcase named `name`: its 128-byte header
    (no data fork) and a resource fork holding `program` as its 'sfnt'
    resource."""
    fork = resource_fork(program)
    header = bytearray(128)
    header[1] = len(name)
    header[2:2 + len(name)] = name
    header[65:73] = b"FFILDMOV"  # file type and creator of a font suitcase
    header[83:87] = struct.pack(">I", 0)  # data fork length
    header[87:91] = struct.pack(">I", len(fork))  # resource fork length
    return bytes(header) + fork + bytes(-len(fork) % 128)
