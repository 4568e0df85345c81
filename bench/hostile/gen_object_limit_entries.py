"""Object-limit findings: objects holding many out-of-range integers, each
listed by many cross-reference entries, so that every entry records every
finding of its object.

python3 gen_object_limit_entries.py SIZE_BYTES OUT_PATH"""
import sys

from pdfwriter import Writer, write_file

ENTRIES_PER_OBJECT = 256
VALUES_PER_OBJECT = 500_000  # below the default count of values one read may take


def build(size):
    w = Writer()
    value = b"3000000000 "
    while w.here() < size - 64:
        left = size - w.here() - ENTRIES_PER_OBJECT * 20 - 64
        count = max(1, min(VALUES_PER_OBJECT, left // len(value)))
        number = w.add_object(b"[" + value * count + b"]")
        for _ in range(ENTRIES_PER_OBJECT):
            w.add_entry(w.offsets[number])
        if count < VALUES_PER_OBJECT:
            break
    return w.finish()


if __name__ == "__main__":
    write_file(sys.argv[2], build(int(sys.argv[1])))
