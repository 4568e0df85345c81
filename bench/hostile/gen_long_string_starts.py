"""Raw reads stopped by the value bound, from many starts: lines of 250
"[%", each "[" listed by a cross-reference entry, over an array of more than
a million empty strings "()" (written without spaces). Every read takes
strings until the bound stops it; more groups of the same at larger sizes.

python3 gen_long_string_starts.py SIZE_BYTES OUT_PATH"""
from pdfwriter import run_generator, starts_over_long_containers

# Fewer starts than over integers: one read of strings to the bound costs
# about three times one of integers, and a build that reads the array again
# from each start still finishes the 2 MB file in well under two minutes.
STARTS = 250


def build(size):
    return starts_over_long_containers(size, STARTS, lambda number: b"[%", b"()", b"]")


if __name__ == "__main__":
    run_generator(build, __doc__.splitlines()[-1])
