"""Object headers: cross-reference entries pointing into one run of digits
that is followed by a long comment, so every header read from those entries
passes the same comment.

python3 gen_header_comment.py SIZE_BYTES OUT_PATH"""
import sys

from pdfwriter import Writer, write_file

ENTRIES = 1000


def build(size):
    w = Writer()
    run = w.here()
    w.write(b"\n" + b"7" * ENTRIES)
    w.write(b" %" + b"c" * max(0, size - w.here() - 60 * ENTRIES) + b"\n")
    w.write(b"0 obj\n[3000000000]\nendobj\n")
    for i in range(ENTRIES):
        w.add_entry(run + 1 + i)
    return w.finish()


if __name__ == "__main__":
    write_file(sys.argv[2], build(int(sys.argv[1])))
