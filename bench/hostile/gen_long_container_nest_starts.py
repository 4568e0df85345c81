"""Raw reads stopped by the value bound at every depth of a nest: 255
arrays nested around an array of more than a million integers "1 " (256
brackets, within the default depth of 256), with a cross-reference entry at
each of the 256 "[". Every read, whatever its depth, reaches the long array
and takes values until the bound stops it; more nests at larger sizes.

python3 gen_long_container_nest_starts.py SIZE_BYTES OUT_PATH"""
from pdfwriter import run_generator, starts_over_long_containers

BRACKETS = 256


def build(size):
    return starts_over_long_containers(size, BRACKETS, lambda number: b"[", b"1 ", b"]" * BRACKETS)


if __name__ == "__main__":
    run_generator(build, __doc__.splitlines()[-1])
