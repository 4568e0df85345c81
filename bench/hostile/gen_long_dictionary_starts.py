"""Raw reads stopped by the value bound, from many starts: lines of 100
"<<%" (each comment hides the rest of the line, so every read opens its own
dictionary and goes on to the next line), each "<<" listed by a
cross-reference entry, over a dictionary of more than a million entries
"//" (an empty name as key and as value: two bytes an entry, so that 2 MB
holds a dictionary past the bound). Every read takes values until the bound
stops it; more groups of the same at larger sizes.

python3 gen_long_dictionary_starts.py SIZE_BYTES OUT_PATH"""
from pdfwriter import run_generator, starts_over_long_containers

# Fewer starts than over arrays: one read of a dictionary to the bound costs
# about ten times one of an array (each entry is kept until the dictionary
# closes), and a build that reads the dictionary again from each start still
# finishes the 2 MB file in well under two minutes.
STARTS = 100


def build(size):
    return starts_over_long_containers(size, STARTS, lambda number: b"<<%", b"//", b">>")


if __name__ == "__main__":
    run_generator(build, __doc__.splitlines()[-1])
