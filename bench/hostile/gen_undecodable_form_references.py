#!/usr/bin/env python3
"""Hostile input for content that does not decode: one form stream whose
Flate data inflate to just under 32 MiB of zero bytes and then end before
their last block, reached under as many identifiers as fill the file.

usage: gen_undecodable_form_references.py SIZE_BYTES OUT_PATH

Writes a PDF of about SIZE_BYTES (deterministic): the form (about 32 KB),
then objects whose values are each "5 0 R", every one named in the page's
/XObject resources and drawn once by its content. Each identifier is
listed as a stream that cannot be read and counted against the total
content limit; a validator that decodes the form again under each
identifier inflates 32 MiB per identifier.
"""

import fontfiles
import pdfwriter


def build(size):
    data = fontfiles.cut_flate(fontfiles.MAX_DECODED)
    form = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode /Length %d >>\nstream\n"
            % len(data) + data + b"\nendstream")
    # An identifier costs its object, its table entry, its resource entry
    # and its invocation: 46 bytes and its number written three times.
    per_reference = 46 + 3 * len(b"%d" % (size // 60))
    count = max(10, (size - len(form) - 600) // per_reference)
    first = fontfiles.FIRST_OBJECT + 1
    resources = b"<< /XObject << " + b"".join(b"/X%d %d 0 R " % (i, first + i) for i in range(count)) + b">> >>"
    content = b"".join(b"/X%d Do\n" % i for i in range(count))
    return fontfiles.one_page_document(resources, content, [form] + [b"%d 0 R" % fontfiles.FIRST_OBJECT] * count)


def main():
    pdfwriter.run_generator(build, __doc__)


if __name__ == "__main__":
    main()
