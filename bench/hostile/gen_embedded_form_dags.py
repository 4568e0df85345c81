#!/usr/bin/env python3
"""Embedded form DAGs: as many copies of one form-DAG PDF (gen_form_dag.py's
60 forms, each drawing the next twice, padded to INNER_SIZE bytes) as fill
the file, at most MAX_COPIES, each in an embedded-file stream of its own
(Flate: about 48 KB for the 16 MiB it holds) named by a /Filespec dictionary in
the /EmbeddedFiles name tree and the catalog's /AF. Every copy is an embedded
PDF that the validator validates in turn (at most 32 per validation); an
unreferenced filler stream makes up the rest of the size.

usage: python3 gen_embedded_form_dags.py SIZE_BYTES OUT_PATH

The file is deterministic and about SIZE_BYTES long.
"""

import zlib

import gen_form_dag
import pdfwriter

INNER_SIZE = 16 << 20
MAX_COPIES = 40


def build(size: int) -> bytes:
    inner = zlib.compress(gen_form_dag.build(INNER_SIZE), 9)
    copies = max(1, min(MAX_COPIES, (size - 2000) // (len(inner) + 300)))
    objects = [None, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"]
    names = []
    specs = []
    for copy in range(copies):
        stream = len(objects) + 1
        objects.append(b"<< /Type /EmbeddedFile /Subtype /application#2Fpdf /Filter /FlateDecode /Length %d >>\n"
                       b"stream\n" % len(inner) + inner + b"\nendstream")
        spec = len(objects) + 1
        file_name = b"(dag%d.pdf)" % copy
        objects.append(b"<< /Type /Filespec /F " + file_name + b" /UF " + file_name +
                       b" /AFRelationship /Source /EF << /F %d 0 R /UF %d 0 R >> >>" % (stream, stream))
        names.append(file_name + b" %d 0 R" % spec)
        specs.append(b"%d 0 R" % spec)
    objects[0] = (b"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + b" ".join(names) +
                  b"] >> >> /AF [" + b" ".join(specs) + b"] >>")
    used = sum(len(body) + 40 for body in objects) + 200
    filler = size - used
    if filler > 0:
        pattern = b"filler bytes of an unreferenced stream\n"
        data = (pattern * (filler // len(pattern) + 1))[:filler]
        objects.append(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    return pdfwriter.numbered_objects(objects)


def main() -> None:
    pdfwriter.run_generator(build, "usage: gen_embedded_form_dags.py SIZE_BYTES OUT_PATH")


if __name__ == "__main__":
    main()
