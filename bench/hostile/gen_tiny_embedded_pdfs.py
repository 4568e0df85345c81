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
for a file of this size (256, and one more per 4,096 bytes) begin "%PDF-"
and are validated in turn; the others begin "%PDX-", so they are decoded
and judged not valid without a validation, and the validation of the file
runs to its end.
"""
import zlib

import pdfwriter


# The embedded files one validation validates: 256, and one more per this
# many bytes of the file.
VALIDATION_FLOOR = 256
BYTES_PER_VALIDATION = 4096


def validations(size: int) -> int:
    """The validations of embedded files that a file of `size` bytes is
    allowed, less one: the file ends a little short of `size`."""
    return VALIDATION_FLOOR + max(0, size - BYTES_PER_VALIDATION) // BYTES_PER_VALIDATION


def pdf_file(header: bytes, serial: int, bodies) -> bytes:
    """A PDF of the object bodies `bodies` (numbered from 1, the first the
    catalog) with `serial` in a comment, under `header` ("%PDF-" or
    "%PDX-")."""
    out = bytearray(header + b"1.4\n%" + b"%08d" % serial + b"\n")
    offsets = []
    for body in bodies:
        offsets.append(len(out))
        out += b"%d 0 obj\n" % len(offsets) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref)
    return bytes(out)


def tiny_pdf(serial: int, header: bytes) -> bytes:
    """A PDF of a catalog and an empty page tree, with `serial` in a comment."""
    return pdf_file(header, serial, (b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"))


def embedded_pdfs(size: int, make_pdf) -> bytes:
    """A file of about `size` bytes filled with embedded-file streams, each
    holding `make_pdf(serial, header)` Flate-compressed, and their file
    specifications; as many as `validations(size)` are PDF files."""
    w = pdfwriter.Writer()
    serial = 0
    validated = validations(size)
    # Room for the table (20 bytes an entry), the trailer and startxref.
    while w.here() + 20 * w.next_number + 400 < size:
        packed = zlib.compress(make_pdf(serial, b"%PDF-" if serial < validated else b"%PDX-"), 9)
        stream = w.add_object(b"<< /Type /EmbeddedFile /Subtype /application#2Fpdf /Filter /FlateDecode "
                              b"/Length %d >>\nstream\n" % len(packed) + packed + b"\nendstream")
        w.add_object(b"<< /Type /Filespec /F (f) /UF (f) /AFRelationship /Data /EF << /F %d 0 R /UF %d 0 R >> >>"
                     % (stream, stream))
        serial += 1
    return w.finish()


def build(size: int) -> bytes:
    return embedded_pdfs(size, tiny_pdf)


def main() -> None:
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
