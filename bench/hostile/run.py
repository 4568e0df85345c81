#!/usr/bin/env python3
"""Validates the hostile files of every family and prints, for each file,
its size, the seconds and the peak resident memory of one validation.

Every generator bench/hostile/gen_NAME.py (interface: `python3 gen_NAME.py
SIZE_BYTES OUT_PATH` writes a deterministic file of about that size) is run
at each size; each file is validated under each profile (PDF/A-2b and
PDF/UA-1 unless told otherwise) by the release build's vornel_cli in a child
process of its own, whose peak RSS is read from the kernel's accounting of
that child (wait4).

usage: run.py [--cli PATH] [--sizes MB,MB,...] [--only NAME,...] [--profiles P,P,...] [--timeout S]
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_CLI = os.path.join(ROOT, "build", "release", "validator", "vornel_cli")
MB = 1 << 20


def validate(cli, path, profile, timeout):
    """Wall seconds, CPU seconds (user + system), peak RSS in bytes, exit
    status and first report line."""
    started = time.monotonic()
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen([cli, path, profile], stdout=out, stderr=subprocess.STDOUT)
        status = None
        while True:
            pid, raw_status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid == child.pid:
                status = os.waitstatus_to_exitcode(raw_status)
                break
            if time.monotonic() - started > timeout:
                child.kill()
                pid, raw_status, usage = os.wait4(child.pid, 0)
                status = "timeout"
                break
            time.sleep(0.01)
        child.returncode = 0  # reaped above
        seconds = time.monotonic() - started
        out.seek(0)
        # The head of the report is enough for its first failure; reading
        # a report of tens of MB would grow this process, and every child
        # forked afterwards would start with (and report) that much resident
        # memory.
        lines = out.read(1 << 16).decode("utf-8", "replace").splitlines()
    # The report's first failure, or its first line.
    summary = next((line.strip() for line in lines if "-0" in line and ":" in line), lines[0] if lines else "")
    if any("MemoryError" in line for line in lines):
        status = "MemoryError"
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, status, summary[:60]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cli", default=DEFAULT_CLI)
    parser.add_argument("--sizes", default="2,8,32", help="file sizes in MB")
    parser.add_argument("--only", default="", help="families to run (generator names without gen_)")
    parser.add_argument("--profiles", default="a-2b,ua-1", help="profiles to validate under (vornel_cli names)")
    parser.add_argument("--timeout", type=float, default=300.0)
    args = parser.parse_args()
    if not os.access(args.cli, os.X_OK):
        sys.exit(f"no vornel_cli at {args.cli}: build the release tree first")
    sizes = [int(float(s) * MB) for s in args.sizes.split(",")]
    only = {name for name in args.only.split(",") if name}
    profiles = [name for name in args.profiles.split(",") if name]

    generators = sorted(glob.glob(os.path.join(HERE, "gen_*.py")))
    print(f"{'family':<24} {'profile':<7} {'MB':>7} {'seconds':>8} {'cpu s':>7} {'s/10MB':>7} {'peak MB':>8} "
          f"{'B/byte':>7} {'goal':>4}  status")
    failures = 0
    with tempfile.TemporaryDirectory(prefix="vornel-hostile-") as work:
        for generator in generators:
            family = os.path.basename(generator)[len("gen_"):-len(".py")]
            if only and family not in only:
                continue
            for size in sizes:
                path = os.path.join(work, f"{family}-{size}.pdf")
                subprocess.run([sys.executable, generator, str(size), path], check=True, cwd=HERE)
                actual = os.path.getsize(path)
                for profile in profiles:
                    seconds, cpu, peak, status, summary = validate(args.cli, path, profile, args.timeout)
                    # Goal: at most max(2 s, 1 s per 10 MB) of CPU and 16
                    # bytes per input byte plus 200 MB of peak memory. The
                    # seconds are CPU seconds, which other work on a shared
                    # machine does not inflate.
                    per_10mb = cpu / (actual / (10 * MB))
                    meets = (cpu <= max(2.0, actual / (10 * MB)) and peak <= 16 * actual + 200 * MB and
                             status not in ("timeout", "MemoryError"))
                    failures += not meets
                    print(f"{family:<24} {profile:<7} {actual / MB:7.1f} {seconds:8.2f} {cpu:7.2f} {per_10mb:7.2f} "
                          f"{peak / MB:8.0f} {peak / actual:7.1f} {'ok' if meets else 'MISS':>4}  {status} {summary}",
                          flush=True)
                os.remove(path)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
