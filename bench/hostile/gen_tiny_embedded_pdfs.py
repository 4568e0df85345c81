#!/usr/bin/env python3
"""Tiny embedded PDF files, thousands of them: the fixed cost of each nested
validation (a load, every inspector, the rules of two profiles), which the
budgets that nested loads share do not see.

usage: python3 gen_tiny_embedded_pdfs.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long: the small sound
document, then as many pairs as fill the file of an embedded-file stream
(Flate, /Subtype /application#2Fpdf) holding a PDF of its own of a catalog
and an empty page tree (about 280 bytes, 150 compressed) and a file
specification naming that stream under /F and /UF. Every stream is an
object of its own, so each is decoded; the copies differ in one comment so
that they are distinct files. As many of them as the validator validates
for a file of this size (256, and one more per 16,384 bytes) begin "%PDF-"
and are validated in turn; the others begin "%PDX-", so they are decoded
and judged not valid without a validation, and the validation of the file
runs to its end.
"""
import zlib

import pdfwriter


# The embedded files one validation validates: 256, and one more per this
# many bytes of the file.
VALIDATION_FLOOR = 256
BYTES_PER_VALIDATION = 16384


def tiny_pdf(serial: int, header: bytes) -> bytes:
    """A PDF of a catalog and an empty page tree, with `serial` in a comment."""
    out = bytearray(header + b"1.4\n%" + b"%08d" % serial + b"\n")
    offsets = []
    for body in (b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % len(offsets) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 3\n0000000000 65535 f \n"
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def build(size: int) -> bytes:
    w = pdfwriter.Writer()
    serial = 0
    # The file ends a little short of `size`: one validation fewer.
    validated = VALIDATION_FLOOR + max(0, size - BYTES_PER_VALIDATION) // BYTES_PER_VALIDATION
    # Room for the table (20 bytes an entry), the trailer and startxref.
    while w.here() + 20 * w.next_number + 400 < size:
        packed = zlib.compress(tiny_pdf(serial, b"%PDF-" if serial < validated else b"%PDX-"), 9)
        stream = w.add_object(b"<< /Type /EmbeddedFile /Subtype /application#2Fpdf /Filter /FlateDecode "
                              b"/Length %d >>\nstream\n" % len(packed) + packed + b"\nendstream")
        w.add_object(b"<< /Type /Filespec /F (f) /UF (f) /AFRelationship /Data /EF << /F %d 0 R /UF %d 0 R >> >>"
                     % (stream, stream))
        serial += 1
    return w.finish()


def main() -> None:
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
