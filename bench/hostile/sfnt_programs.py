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
    program = fontfiles.truetype_program(glyphs=glyphs, cmap=cmap)
    count = struct.unpack(">H", program[4:6])[0]
    tables = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", program[12 + 16 * i:28 + 16 * i])
        tables.append((tag, program[offset:offset + length]))
    return tables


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
