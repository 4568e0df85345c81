"""Raw reads stopped by the value bound, from many starts: lines of 1000
"[%" (each comment hides the brackets after it, so every read opens its own
array and goes on to the next line), each "[" listed by a cross-reference
entry, over an array of more than a million integers "1 ". Every read takes
values until the bound stops it; more groups of the same at larger sizes.

python3 gen_long_array_starts.py SIZE_BYTES OUT_PATH"""
from pdfwriter import run_generator, starts_over_long_containers

STARTS = 1000


def build(size):
    return starts_over_long_containers(size, STARTS, lambda number: b"[%", b"1 ", b"]")


if __name__ == "__main__":
    run_generator(build, __doc__.splitlines()[-1])
