#!/usr/bin/env python3
"""Writes the reports of a build for a set of PDF files, to compare two builds.

usage: report_snapshots.py --cli PATH --out DIR [--jobs N] [--timeout S] FILE_OR_DIR...
       report_snapshots.py --compare DIR_A DIR_B

The first form runs `vornel_cli --snapshot FILE` (every profile and the
declared one, text and JSON forms) for every PDF named or found below a named
directory, several at a time, and writes its output to DIR, one file per
input named after the input's path as given (give the same relative paths
to compare two checkouts). The second lists the inputs whose
snapshots differ between two such directories (and those present in only
one), and exits 1 when there is any.
"""
import argparse
import concurrent.futures
import hashlib
import os
import subprocess
import sys


def pdf_files(paths):
    found = []
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in os.walk(path):
                found.extend(os.path.join(root, n) for n in names if n.lower().endswith(".pdf"))
        else:
            found.append(path)
    return sorted(set(found))


def snapshot_name(path):
    base = os.path.basename(path)
    digest = hashlib.sha1(path.encode()).hexdigest()[:10]
    return f"{base}.{digest}.txt"


def take(cli, path, out, timeout):
    try:
        run = subprocess.run([cli, "--snapshot", path], capture_output=True, timeout=timeout)
        body = run.stdout
        if run.returncode != 0:
            body += b"\n!! exit status %d\n" % run.returncode
    except subprocess.TimeoutExpired:
        body = b"!! timed out\n"
    with open(os.path.join(out, snapshot_name(path)), "wb") as f:
        f.write(path.encode() + b"\n" + body)
    return path


def compare(a, b):
    names = sorted(set(os.listdir(a)) | set(os.listdir(b)))
    differing = 0
    for name in names:
        pa, pb = os.path.join(a, name), os.path.join(b, name)
        if not os.path.exists(pa) or not os.path.exists(pb):
            print(f"only in {'B' if not os.path.exists(pa) else 'A'}: {name}")
            differing += 1
            continue
        with open(pa, "rb") as fa, open(pb, "rb") as fb:
            if fa.read() != fb.read():
                print(f"differs: {name}")
                differing += 1
    print(f"{differing} of {len(names)} snapshots differ")
    return 1 if differing else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli")
    parser.add_argument("--out")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--compare", nargs=2, metavar="DIR")
    parser.add_argument("inputs", nargs="*")
    args = parser.parse_args()
    if args.compare:
        return compare(*args.compare)
    if not args.cli or not args.out or not args.inputs:
        parser.error("--cli, --out and at least one input are needed")
    os.makedirs(args.out, exist_ok=True)
    files = pdf_files(args.inputs)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for _ in pool.map(lambda p: take(args.cli, p, args.out, args.timeout), files):
            pass
    print(f"{len(files)} snapshots in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
