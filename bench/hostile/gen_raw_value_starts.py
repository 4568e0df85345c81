"""Raw values read from many starts: cross-reference entries pointing at
every "[" of 256-deep nests around long arrays, and at each "[" of a line of
"[%" (each comment hides the brackets after it, so every read opens its own
array and reads the same items on the following lines).

python3 gen_raw_value_starts.py SIZE_BYTES OUT_PATH"""
import sys

from pdfwriter import Writer, write_file

DEPTH = 256
NEST_ITEMS = 4000
HIDDEN_STARTS = 1000
HIDDEN_ITEMS = 900_000  # within the default count of values one read may take


def build(size):
    w = Writer()
    # One line of "[%" over many items.
    budget = size // 2
    items = min(HIDDEN_ITEMS, max(1000, (budget - 2 * HIDDEN_STARTS) // 2))
    line = w.here() + 1
    w.write(b"\n" + b"[%" * HIDDEN_STARTS + b"\n" + b"1 " * items + b"]\n")
    for i in range(HIDDEN_STARTS):
        w.add_entry(line + 2 * i)
    # Nests until the size is reached.
    body = b"3000000000 " * NEST_ITEMS
    while w.here() + len(body) + 2 * DEPTH + DEPTH * 20 < size:
        nest = w.here() + 1
        w.write(b"\n" + b"[" * DEPTH + body + b"]" * DEPTH + b"\n")
        for i in range(DEPTH):
            w.add_entry(nest + i)
    return w.finish()


if __name__ == "__main__":
    write_file(sys.argv[2], build(int(sys.argv[1])))
