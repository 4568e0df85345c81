#!/usr/bin/env python3
"""Runs two builds of vornel_cli over PDF files under some profiles and
prints a Markdown table: file, size, and each build's report in short (the
result, the checks line and the first failure, cut to 160 characters),
marking the rows where the two reports differ in full.

usage: compare.py --base CLI --new CLI [--profiles a-2b,ua-1] [--jobs 3]
                  [--group] PATH...
PATHs are PDF files or folders (searched for *.pdf). With --group, files
named NAME-NNNN.pdf in one folder are summed up into one row per distinct
pair of reports, with their count.
"""
import argparse
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def pdfs(paths):
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in sorted(os.walk(path)):
                if "/build" in root[len(path):]:
                    continue
                for name in sorted(names):
                    if name.endswith(".pdf"):
                        yield os.path.join(root, name)
        else:
            yield path


def report(cli, path, profile):
    try:
        result = subprocess.run([cli, path, profile], capture_output=True, timeout=600)
    except subprocess.TimeoutExpired:
        return "timeout", "timeout"
    text = result.stdout.decode("utf-8", "replace")
    if result.returncode not in (0, 1, 2) or not text:
        return f"exit {result.returncode}: {result.stderr.decode('utf-8', 'replace')[:120]}", text
    lines = text.splitlines()
    result_line = next((l[len("Result: "):] for l in lines if l.startswith("Result: ")), "")
    checks = next((l[len("Checks: "):] for l in lines if l.startswith("Checks: ")), "")
    failure = next((l for l in lines if l.startswith("[")), "")
    short = "; ".join(part for part in (result_line, checks, failure) if part)
    return (short[:160] + "…") if len(short) > 160 else short, text


def size(path):
    n = os.path.getsize(path)
    return f"{n / 1e6:.1f} MB" if n >= 1e6 else f"{n / 1e3:.0f} KB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--base", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--profiles", default="a-2b,ua-1")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--group", action="store_true")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    files = list(pdfs(args.paths))
    jobs = [(f, p) for f in files for p in args.profiles.split(",")]

    def both(job):
        return job, report(args.base, *job), report(args.new, *job)
    with ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(both, jobs))

    print("| file | size | profile | baseline | current | same |")
    print("|---|---|---|---|---|---|")
    groups = {}
    for (path, profile), (base_short, base_text), (new_short, new_text) in results:
        name = os.path.relpath(path, os.path.commonpath(files) if len(files) > 1 else os.path.dirname(path))
        same = "yes" if base_text == new_text else "**no**"
        match = re.fullmatch(r"(.*)-\d{4}\.pdf", name)
        if args.group and match:
            key = (match.group(1) + "-NNNN.pdf", profile, base_short, new_short, same)
            count, sizes = groups.get(key, (0, []))
            groups[key] = (count + 1, sizes + [os.path.getsize(path)])
            continue
        print(f"| {name} | {size(path)} | {profile} | {base_short} | {new_short} | {same} |")
    for (name, profile, base_short, new_short, same), (count, sizes) in groups.items():
        print(f"| {name} ×{count} | {min(sizes) / 1e3:.0f}–{max(sizes) / 1e3:.0f} KB | {profile} | "
              f"{base_short} | {new_short} | {same} |")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
