#!/usr/bin/env python3
"""Hostile input for the eexec section FreeType decrypts: Type 1 fonts, each
with a /FontFile of its own whose first "eexec" sits in a comment of the
clear text, and whose encrypted section, after the real keyword, holds 2.5
million "/Encoding []".

usage: gen_type1_comment_eexec_encodings.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): as many Type 1 fonts as
fill the file (at most 20,000; an unreferenced stream fills the rest), each
with a font descriptor and a program of its own (a Flate copy of about 30
KB that differs from the others in a comment at its end), every font
showing "AB". Decrypted from the "eexec" of the comment the section is
noise, so no charstring is found and FreeType's Type 1 driver is asked; it
takes the "eexec" of "currentfile eexec" for the keyword and makes an
encoding table of 256 entries anew at each of the 2.5 million definitions,
which come before /Private (30 MB of plaintext per program; FreeType 2.12.1
takes about 3 s over one). The ciphertext of the definitions repeats with a
period of 112 definitions, which Flate keeps small.
"""
import pdfwriter
import type1_copies

DEFINITIONS = 2_500_000
UNIT = b"/Encoding []"
CLEAR = type1_copies.CLEAR_HEAD.replace(b"/FontName", b"% this eexec is in a comment\n/FontName", 1)


def encrypt(state, plain):
    """Type 1 encryption of `plain` from the key state `state`: the
    ciphertext and the state after it."""
    out = bytearray()
    for p in plain:
        c = p ^ (state >> 8)
        state = ((c + state) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out), state


def section(count):
    """The ciphertext of four zero bytes, `count` UNITs, then the Private
    dictionary and the end of the section, the repeated units encrypted once
    per cycle. The definitions come before /Private: after it FreeType takes
    /Encoding for no key of the font dictionary."""
    head, state = encrypt(type1_copies.EEXEC_KEY, bytes(4))
    tail = type1_copies.PRIVATE_HEAD + type1_copies.PRIVATE_END
    lead, length = type1_copies._cycle(state, UNIT)
    if count < lead + length:
        body, state = encrypt(state, UNIT * count)
        return head + body + encrypt(state, tail)[0]
    lead_cipher, state = encrypt(state, UNIT * lead)
    cycles, rest = divmod(count - lead, length)
    cycle_cipher, cycle_end = encrypt(state, UNIT * length)
    assert cycle_end == state
    rest_cipher, state = encrypt(state, UNIT * rest)
    end_cipher, _ = encrypt(state, tail)
    return head + lead_cipher + cycle_cipher * cycles + rest_cipher + end_cipher


PROGRAM = CLEAR + type1_copies.CLEAR_END + section(DEFINITIONS) + type1_copies.TRAILER


def build(size):
    return type1_copies.distinct_copies_document(size, PROGRAM)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
