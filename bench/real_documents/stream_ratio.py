#!/usr/bin/env python3
"""Prints, for each PDF file, the decoded bytes of its object streams
(/Type /ObjStm) and cross-reference streams (/Type /XRef), and their ratio
to the file's size; the largest ratio last.

usage: stream_ratio.py PATH...   (PDF files or folders)
"""
import os
import sys

import pikepdf


def ratio(path):
    objstm = xref = 0
    with pikepdf.open(path) as pdf:
        # Object streams and cross-reference streams are not objects of the
        # opened document: read them from the file's own objects.
        for number in range(1, pdf.trailer.get("/Size", 0) + 1):
            try:
                obj = pdf.get_object((number, 0))
            except Exception:
                continue
            if not isinstance(obj, pikepdf.Stream):
                continue
            kind = obj.get("/Type")
            if kind == "/ObjStm":
                objstm += len(obj.read_bytes())
            elif kind == "/XRef":
                xref += len(obj.read_bytes())
    return objstm, xref


def main():
    files = []
    for path in sys.argv[1:]:
        if os.path.isdir(path):
            for root, _, names in os.walk(path):
                files += [os.path.join(root, n) for n in names if n.endswith(".pdf")]
        else:
            files.append(path)
    rows = []
    for path in sorted(files):
        try:
            objstm, xref = ratio(path)
        except Exception as error:
            print(f"{path}: unread ({error})", file=sys.stderr)
            continue
        size = os.path.getsize(path)
        rows.append(((objstm + xref) / size, size, objstm, xref, path))
    print(f"{'ratio':>7} {'size':>10} {'ObjStm':>10} {'XRef':>9}  file")
    for row in rows:
        print(f"{row[0]:7.2f} {row[1]:10d} {row[2]:10d} {row[3]:9d}  {row[4]}")
    if rows:
        top = max(rows)
        print(f"largest: {top[0]:.2f} × the file ({top[4]})")


if __name__ == "__main__":
    main()
