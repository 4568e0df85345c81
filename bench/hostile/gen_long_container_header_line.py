"""Raw reads stopped by the value bound from object headers: lines of 1000
object headers "N 0 obj [%" (each comment hides the headers after it), each
object listed in the cross-reference table, over one array of more than a
million integers "1 " closed once and followed by one "endobj". Every object
is that array, so every read of one takes values until the bound stops it.
The catalog lists every tenth object in an array entry; more lines of the
same at larger sizes.

python3 gen_long_container_header_line.py SIZE_BYTES OUT_PATH"""
from pdfwriter import run_generator, starts_over_long_containers

HEADERS = 1000
LISTED_EVERY = 10


def listed(numbers):
    return b" /LongArrays [" + b" ".join(b"%d 0 R" % n for n in numbers[::LISTED_EVERY]) + b"]"


def build(size):
    return starts_over_long_containers(size, HEADERS, lambda number: b"%d 0 obj [%%" % number, b"1 ", b"]\nendobj",
                                       catalog=listed)


if __name__ == "__main__":
    run_generator(build, __doc__.splitlines()[-1])
