#!/usr/bin/env python3
"""Object-stream members out of order: a header whose offsets all decrease.

usage: python3 gen_member_offsets_decreasing.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long: an uncompressed object
stream (object 3) whose members, objects 10 on, are small arrays written one
after another, while the header lists them from the last to the first, so
that every offset is below the one before it. A cross-reference stream lists
every member. Each value is read once while the members are put in order; the
first pair alone is kept and every other member is out of order.

build(size, increasing=True) writes the same members with the header in the
order of the data, for comparison.
"""
import pdfwriter

FIRST_NUMBER = 10


def build(size: int, increasing: bool = False) -> bytes:
    count = max(2, size // 50)
    bodies = [b"[%d (member) /Name 1.5]\n" % i for i in range(count)]
    offsets = []
    at = 0
    for body in bodies:
        offsets.append(at)
        at += len(body)
    order = range(count) if increasing else range(count - 1, -1, -1)
    header = b"".join(b"%d %d " % (FIRST_NUMBER + k, offsets[i]) for k, i in enumerate(order)) + b"\n"
    data = header + b"".join(bodies)
    stream = (b"<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n" % (count, len(header), len(data)) + data +
              b"\nendstream")

    out = bytearray(pdfwriter.HEADER)
    offsets_in_file = {}
    for number, body in ((1, b"<< /Type /Catalog /Pages 2 0 R >>"), (2, b"<< /Type /Pages /Kids [] /Count 0 >>"),
                         (3, stream)):
        offsets_in_file[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    pdfwriter.end_with_xref_stream(
        out, FIRST_NUMBER + count, offsets_in_file,
        lambda number: (3, number - FIRST_NUMBER) if number >= FIRST_NUMBER else None)
    return bytes(out)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_member_offsets_decreasing.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
