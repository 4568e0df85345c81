"""Programs that FreeType reads twice: first as the sfnt (or MacBinary file)
they begin as, then, once its drivers refuse that reading, again from byte
0 as a Macintosh resource fork, whose 'sfnt' resource it opens.

A resource fork whose data starts at 0x10000 begins with 0x00010000, the
TrueType version; its map offset (bytes 4 to 7) is then read as numTables
(its high half) and its map length (bytes 12 to 15) as the tag of the first
directory entry, whose offset and length (bytes 20 to 27) are zeros. The
bytes between the fork's 16-byte header and its data are free: further
directory entries and their tables are written there.
"""
import struct

import gen_cmap_records_after_head
import sfnt_programs

RECORDS = 65535
SEGMENTS = 32767


def costly_cmap_program():
    """A TrueType program whose 'cmap' table has 65,535 (3,1) records over
    one format 4 subtable of 32,767 segments: FreeType checks the subtable
    behind every record it keeps."""
    subtable_at = 4 + 8 * RECORDS
    cmap = (struct.pack(">HH", 0, RECORDS) + struct.pack(">HHI", 3, 1, subtable_at) * RECORDS +
            gen_cmap_records_after_head.format4(SEGMENTS))
    head, _ = gen_cmap_records_after_head.program_parts(cmap, cmap_first=False)
    return head + bytes(4)


def zero_table_woff(table_bytes=60 << 20):
    """A WOFF of fontfiles.truetype_program's tables and one of `table_bytes`
    zeros: about 60 KB for 60 MiB."""
    tables = sfnt_programs.truetype_tables() + [(b"zero", bytes(table_bytes))]
    return sfnt_programs.woff(sfnt_programs.sfnt(tables))


def doubling_fork(resource, entries=(), version=0x10000):
    """A resource fork of `resource` whose header is also the header of an
    sfnt of version `version` (0x10000 or 0x20000): the header's own
    directory entry, then `entries` ((tag, offset, table bytes) triples)
    from byte 28, their tables written at their offsets."""
    resources = [(b"sfnt", 128, resource)]
    wanted = (1 + len(entries)) << 16
    used = version + 8 + len(resource)
    if wanted > used:
        resources.append((b"fill", 1, bytes(wanted - used + 16)))
    fork = bytearray(sfnt_programs.resource_fork_of(resources, version))
    for i, (tag, offset, table) in enumerate(entries):
        fork[28 + 16 * i:44 + 16 * i] = tag + struct.pack(">III", 0, offset, len(table))
        fork[offset:offset + len(table)] = table
    return bytes(fork)


def font_header():
    """A 'head' or 'bhed' of 54 bytes, 1000 units per em."""
    header = bytearray(54)
    header[12:16] = struct.pack(">I", 0x5F0F3CF5)
    header[18:20] = struct.pack(">H", 1000)
    return bytes(header)


def sing_meta_program(resource):
    """A TrueType directory with 'SING' and 'META' and no 'head' over a fork
    of `resource`."""
    return doubling_fork(resource, [(b"SING", 0x1000, bytes(64)), (b"META", 0x1100, bytes(64))])


def bhed_glyf_program(resource):
    """A TrueType directory with 'bhed' and 'glyf' and no 'head' over a fork
    of `resource`."""
    return doubling_fork(resource, [(b"bhed", 0x1000, font_header()), (b"glyf", 0x1100, bytes(4))])


def refused_macbinary_program(resource):
    """A MacBinary file (its header's name one byte long, no data fork)
    whose fork at byte 128 holds an 'sfnt' resource of no format FreeType
    knows, written over a fork of `resource` that starts at byte 0."""
    junk = sfnt_programs.resource_fork(b"JUNK" + bytes(60))
    program = bytearray(doubling_fork(resource))
    program[128:128 + len(junk)] = junk
    return bytes(program)
