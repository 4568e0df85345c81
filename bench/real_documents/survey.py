#!/usr/bin/env python3
"""Survey of the font inspector's totals over real files.

Runs a vornel_cli built with the survey patch (which prints, when
VORNEL_FONT_SURVEY is set, one line per top-level load to standard error:
"vornel-font-survey input=N font_parts=SPENT/LIMIT kept_font_facts=SPENT/LIMIT
charstrings=SPENT/LIMIT freetype_allocations=SPENT/LIMIT
decoded_streams=SPENT/LIMIT") over PDF files and folders, and prints for each
total the largest share of its limit that any file spends and the most spent
per input byte, each with its file.

usage: survey.py --cli CLI [--profile a-2b] [--jobs 3] [--all] PATH...
With --all, every file's figures are printed too (tab-separated).
"""
import argparse
import os
import re
import subprocess
from concurrent.futures import ThreadPoolExecutor

from compare import pdfs

LINE = re.compile(r"vornel-font-survey input=(\d+)((?: \w+=\d+/\d+)+)")
TOTALS = ("font_parts", "kept_font_facts", "charstrings", "freetype_allocations", "decoded_streams")


def survey(cli, path, profile):
    env = dict(os.environ, VORNEL_FONT_SURVEY="1")
    try:
        result = subprocess.run([cli, path, profile], capture_output=True, env=env, timeout=600)
    except subprocess.TimeoutExpired:
        return None
    figures = None
    for match in LINE.finditer(result.stderr.decode("utf-8", "replace")):
        values = {"input": int(match.group(1))}
        for part in match.group(2).split():
            name, value = part.split("=")
            spent, limit = value.split("/")
            values[name] = (int(spent), int(limit))
        # The last top-level load is the file's (a CLI run loads it once).
        figures = values
    first = result.stdout.decode("utf-8", "replace").splitlines()
    outcome = next((l for l in first if l.startswith("[RESOURCE-LIMIT")), "")
    return figures, outcome[:120]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--profile", default="a-2b")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--all", action="store_true")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    files = list(pdfs(args.paths))
    with ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda f: (f, survey(args.cli, f, args.profile)), files))

    missing = [f for f, r in results if r is None or r[0] is None]
    rows = [(f, r[0], r[1]) for f, r in results if r is not None and r[0] is not None]
    if args.all:
        print("file\tinput\t" + "\t".join(f"{t}_spent\t{t}_limit" for t in TOTALS) + "\tlimit_finding")
        for f, v, outcome in rows:
            print(f"{f}\t{v['input']}\t" + "\t".join(f"{v[t][0]}\t{v[t][1]}" if t in v else "\t" for t in TOTALS)
                  + f"\t{outcome}")
        print()
    print(f"{len(rows)} files surveyed under {args.profile}"
          + (f", {len(missing)} without a survey line (the parser ended the load before the totals were set, or a timeout): {missing[:5]}" if missing else ""))
    for total in TOTALS:
        have = [(f, v) for f, v, _ in rows if total in v]
        if not have:
            continue
        share = max(have, key=lambda fv: fv[1][total][0] / fv[1][total][1])
        per_byte = max(have, key=lambda fv: fv[1][total][0] / max(fv[1]["input"], 1))
        spent, limit = share[1][total]
        # A load that reached a total stops there: its share is a floor.
        ended = " (the load ended at this total)" if spent > limit else ""
        print(f"{total}: largest share {100 * spent / limit:.2f}% ({spent} of {limit}) in {share[0]}{ended}")
        within = [(f, v) for f, v in have if v[total][0] <= v[total][1]]
        if ended and within:
            top = max(within, key=lambda fv: fv[1][total][0] / fv[1][total][1])
            spent, limit = top[1][total]
            print(f"{total}: largest share of a load that did not reach it {100 * spent / limit:.2f}% "
                  f"({spent} of {limit}) in {top[0]}")
        spent = per_byte[1][total][0]
        print(f"{total}: most per input byte {spent / max(per_byte[1]['input'], 1):.2f} "
              f"({spent} for {per_byte[1]['input']} bytes) in {per_byte[0]}")
    limited = [(f, o) for f, v, o in rows if o]
    if limited:
        print(f"{len(limited)} files end with a resource limit, e.g.:")
        for f, o in limited[:10]:
            print(f"  {f}: {o}")


if __name__ == "__main__":
    main()
