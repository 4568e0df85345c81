"""Type 1 programs for the families of many distinct programs: programs
whose clear text or eexec section repeats one unit, so that a Flate stream
of a few kilobytes holds megabytes of program text.

Everything is deterministic: the same arguments give the same bytes."""

import fontfiles
import program_copies

EEXEC_KEY = 55665
HSBW_500 = bytes([139, 248, 136, 13])  # 0 500 hsbw: the width 500

CLEAR_HEAD = (b"%!PS-AdobeFont-1.0: Hostile 001.000\n12 dict begin\n/FontName /Hostile def\n"
              b"/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
              b"/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 1000 1000} readonly def\n")
CLEAR_END = b"currentdict end\ncurrentfile eexec\n"
PRIVATE_HEAD = (b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
                b"/lenIV -1 def\n/BlueValues [] ND\n/MinFeature {16 16} ND\n/password 5839 def\n"
                b"2 index /CharStrings 3 dict dup begin\n")
PRIVATE_END = (b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
               b"mark currentfile closefile\n")
TRAILER = b"\n" + (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"


def _step(r, p):
    c = p ^ (r >> 8)
    return ((c + r) * 52845 + 22719) & 0xFFFF


def _state_after(r, data):
    for p in data:
        r = _step(r, p)
    return r


def _cycle(r, unit, most=4096):
    """The number of units after which the state, starting at `r`, comes
    back to a state it had, and the length of that cycle (in units); none
    when the cycle is not closed within `most` units."""
    seen = {}
    for i in range(most):
        if r in seen:
            return seen[r], i - seen[r]
        seen[r] = i
        r = _state_after(r, unit)
    return None


def periodic_unit(start_state, units):
    """Of `units`, the one whose ciphertext from `start_state` repeats with
    the shortest period: (unit, units before the cycle, cycle length)."""
    best = None
    for unit in units:
        found = _cycle(start_state, unit)
        if found is None:
            continue
        lead, length = found
        if best is None or length * len(unit) < best[2] * len(best[0]):
            best = (unit, lead, length)
    return best


def charstring_entries(rd=b"RD"):
    """Charstring entries of a glyph "a" or "b" ... (hsbw 0 500, then
    endchar) read by the procedure `rd`, with one to three spaces before
    ND."""
    return [b"/%c 5 %s " % (letter, rd) + HSBW_500 + b"\x0e" + b" " * spaces + b"ND\n"
            for letter in b"abcdefghijklmnopqrstuvwxyz" for spaces in range(1, 4)]


def periodic_program(size, units, rd=b"RD"):
    """A Type 1 program of about `size` bytes whose eexec section (binary)
    defines A and B and then repeats the one of `units` whose ciphertext has
    the shortest period; the charstrings are read by the procedure `rd`."""
    skip = bytes(4)
    private_head = PRIVATE_HEAD.replace(b"/RD {", b"/" + rd + b" {")
    # The glyphs the fonts show come first.
    plain_head = private_head + b"".join(b"/%s 5 %s " % (name, rd) + HSBW_500 + b"\x0e ND\n"
                                         for name in (b"A", b"B"))
    state = _state_after(_state_after(EEXEC_KEY, skip), plain_head)
    unit, _, _ = periodic_unit(state, units)
    fixed = len(CLEAR_HEAD) + len(CLEAR_END) + len(skip) + len(plain_head) + len(PRIVATE_END) + len(TRAILER)
    repeats = max(0, (size - fixed) // len(unit))
    plain = plain_head + unit * repeats + PRIVATE_END
    return CLEAR_HEAD + CLEAR_END + fontfiles._type1_encrypt(plain, EEXEC_KEY) + TRAILER


def periodic_charstrings_program(size, rd=b"RD"):
    """A Type 1 program of about `size` bytes whose eexec section repeats one
    charstring entry read by the procedure `rd`, chosen so that its
    ciphertext has a short period."""
    return periodic_program(size, charstring_entries(rd), rd)


def name_runs():
    """Runs of glyph names without whitespace between them: "/a/a/a/a",
    "/b/b/b/b", ..."""
    return [(b"/" + bytes([letter])) * 4 for letter in b"abcdefghijklmnopqrstuvwxyz"]


def clear_text_program(size, filler=b"a "):
    """A Type 1 program of about `size` bytes whose clear text holds
    `filler` over and over ahead of the eexec keyword."""
    small = periodic_charstrings_program(0)
    repeats = max(0, (size - len(small)) // len(filler))
    at = len(CLEAR_HEAD)
    return small[:at] + filler * repeats + small[at:]


def type1_font(descriptor_number):
    """A Type 1 font dictionary whose descriptor is object
    `descriptor_number`, with widths for the codes 65 and 66."""
    return (b"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FirstChar 65 /LastChar 66 "
            b"/Widths [500 500] /FontDescriptor %d 0 R >>" % descriptor_number)


def distinct_copies_document(size, common):
    """A document of about `size` bytes of Type 1 fonts (at most
    program_copies.MOST_FONTS, then filler), each with a /FontFile of its
    own: a Flate copy of `common` that differs from the others in a comment
    at its end; every font shows "AB"."""
    copies = program_copies.FlateCopies(common)
    return program_copies.distinct_programs_document(
        size,
        lambda i: copies.stream(b"", b"%% copy %d\n" % i),
        lambda n: fontfiles.type1_descriptor(b"/FontFile %d 0 R" % n),
        type1_font,
        shown=b"(AB)")

