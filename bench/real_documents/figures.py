#!/usr/bin/env python3
"""Prints a Markdown table of what one build of vornel_cli costs on each PDF
file: CPU seconds (user + system) and peak resident memory as GNU time
reports them, under each profile, with the report's result or its first
failure. The validations run one at a time, so that the figures are those
of one process on the machine as it is.

usage: figures.py --cli CLI [--profiles a-2b,ua-1] [--timeout S] PATH...
       (PDF files or folders, walked in name order)
"""
import argparse
import os
import subprocess
import sys
import tempfile


def pdf_files(paths):
    found = []
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in os.walk(path):
                found.extend(os.path.join(root, n) for n in names if n.endswith(".pdf"))
        else:
            found.append(path)
    return sorted(set(found))


def measure(cli, path, profile, timeout):
    """(CPU s, peak MB, summary) of one validation."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as times:
        try:
            run = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", times.name, cli, path, profile],
                                 capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, None, f"timed out after {timeout} s"
        fields = times.read().split("\n")
    # GNU time writes "Command exited with non-zero status N" first when
    # the command fails: the figures are on the last line.
    user, system, peak_kb = [line for line in fields if line.strip()][-1].split()
    lines = run.stdout.decode("utf-8", "replace").splitlines()
    result = next((line[len("Result: "):] for line in lines if line.startswith("Result: ")), "?")
    failure = next((line for line in lines if line.startswith("[")), "")
    summary = result if not failure else f"{result}: {failure[:110]}"
    return float(user) + float(system), int(peak_kb) / 1024, summary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--profiles", default="a-2b,ua-1")
    parser.add_argument("--timeout", type=int, default=1800)
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    print("| file | MB | profile | CPU s | peak MB | result |")
    print("|---|---:|---|---:|---:|---|")
    for path in pdf_files(args.paths):
        size = os.path.getsize(path) / 1e6
        for profile in args.profiles.split(","):
            cpu, peak, summary = measure(args.cli, path, profile, args.timeout)
            cpu_text = "-" if cpu is None else f"{cpu:.2f}"
            peak_text = "-" if peak is None else f"{peak:.0f}"
            summary = summary.replace("|", "\\|")
            print(f"| {os.path.relpath(path)} | {size:.1f} | {profile} | {cpu_text} | {peak_text} | {summary} |",
                  flush=True)


if __name__ == "__main__":
    sys.exit(main())
