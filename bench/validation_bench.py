#!/usr/bin/env python3
"""Whole-validation benchmark: CPU time and peak memory of vornel_cli under
PDF/A-2b and PDF/UA-1 beside `qpdf --check`, per file and in total, and the
throughput of the `_vornel` module with several threads against one.

usage: validation_bench.py [options] [FILE_OR_DIR...]

Without inputs the corpus is $CORPUS_DIR (default /tmp/vornel-bench-corpus,
made by bench/make_corpus.py) and $REAL_CORPUS_DIR (default
/tmp/vornel-real-corpus, made by bench/make_real_corpus.sh); a directory
stands for every PDF below it. bench/run_validation_bench.sh makes both corpora,
builds vornel_cli, installs the module into a private directory and runs this
script.

Per file, in one child process per command (each under --timeout seconds):
  vornel_cli FILE a-2b, vornel_cli FILE ua-1 and qpdf --check FILE,
each --repeat times. CPU time is user + system time of the child (from
wait4, the median of the runs); peak memory is the child's largest resident
set (the largest of the runs). Each command runs under /usr/bin/time, which
reports the peak memory of its own child: the peak that wait4 gives for a
direct child of this script would start at this script's own, since a
process keeps its parent's peak across exec. The CPU time therefore includes
the start of /usr/bin/time (about a millisecond, the same for every command).

The memory bound of a file is 2 x (file size + largest decoded stream) +
30 MiB under PDF/A-2b, and twice that under PDF/UA-1. The largest decoded
stream is found with pikepdf (in a child process per file, cached in
--largest-cache): every stream object decoded through its standard filters
(StreamDecodeLevel.generalized: Flate, LZW, ASCII85, ASCIIHex, RunLength,
with predictors); a stream that cannot be decoded that way (DCT, JPX, JBIG2,
CCITT, damaged data) counts with its stored length.

Thread throughput: one child Python process imports `_vornel` (from
--module-path, default $PYTHONPATH), reads every selected file into memory
first, then validates all of them with validate_bytes_with_profile under
PDF/A-2b on a ThreadPoolExecutor of one thread and of --threads threads
(largest files submitted first), --thread-repeat times each, alternately, and
prints the files per second of each (the median of the runs) and their ratio,
the CPU time of the two (a ratio above 1 is work that threads add), and the
ratio of a yardstick whose scaling depends on the machine alone (sha256 of
128 blocks of 4 MiB on the same pools), which tells on a shared machine how
much parallelism there was to be had.

The last line is `summary key=value ...` for scripts; --json FILE writes every
figure.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
DEFAULT_INPUTS = [os.environ.get("CORPUS_DIR", "/tmp/vornel-bench-corpus"),
                  os.environ.get("REAL_CORPUS_DIR", "/tmp/vornel-real-corpus")]
MIB = 1024 * 1024
PROFILES = ("a-2b", "ua-1")
TOOLS = PROFILES + ("check",)
TIME = "/usr/bin/time"


# ---------------------------------------------------------------------------
# Inputs


def pdf_files(paths):
    found = []
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in os.walk(path):
                found.extend(os.path.join(root, n) for n in names if n.lower().endswith(".pdf"))
        elif os.path.isfile(path):
            found.append(path)
        else:
            sys.exit(f"validation_bench: no such file or directory: {path}")
    return sorted(set(os.path.abspath(p) for p in found))


def select(files, only, limit):
    """Keeps the files whose path holds any of the comma-separated texts of
    `only`, then at most `limit` of them spread evenly over the sorted list."""
    if only:
        words = [w for w in only.split(",") if w]
        files = [f for f in files if any(w in f for w in words)]
    if limit is not None and 0 <= limit < len(files):
        files = [files[i * len(files) // limit] for i in range(limit)]
    return files


# ---------------------------------------------------------------------------
# Largest decoded stream, with pikepdf in a child process


def largest_stream_of(path):
    """Prints the size of the largest stream of `path` decoded through the
    standard filters (the stored length where that is not possible)."""
    import pikepdf

    largest = 0
    with pikepdf.open(path) as pdf:
        for obj in pdf.objects:
            if not isinstance(obj, pikepdf.Stream):
                continue
            try:
                size = len(obj.read_bytes(pikepdf.StreamDecodeLevel.generalized))
            except Exception:
                try:
                    size = len(obj.read_raw_bytes())
                except Exception:
                    size = 0
            largest = max(largest, size)
    print(largest)


def largest_streams(files, cache_path, timeout, jobs):
    """Returns {path: largest decoded stream size or None}, asking a child
    per file not in the cache (keyed by path, size and modification time)."""
    cache = {}
    if cache_path and os.path.exists(cache_path):
        try:
            with open(cache_path) as f:
                cache = json.load(f)
        except (OSError, ValueError):
            cache = {}

    def key(path):
        st = os.stat(path)
        return f"{path}|{st.st_size}|{st.st_mtime_ns}"

    def ask(path):
        try:
            run = subprocess.run([sys.executable, os.path.abspath(__file__), "--largest-stream", path],
                                 capture_output=True, text=True, timeout=timeout)
            return int(run.stdout.strip()) if run.returncode == 0 else None
        except (subprocess.TimeoutExpired, ValueError):
            return None

    missing = [f for f in files if key(f) not in cache]
    if missing:
        print(f"finding the largest decoded stream of {len(missing)} files with pikepdf ...", file=sys.stderr)
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for path, size in zip(missing, pool.map(ask, missing)):
                if size is not None:
                    cache[key(path)] = size
        if cache_path:
            with open(cache_path + ".tmp", "w") as f:
                json.dump(cache, f, indent=0, sort_keys=True)
            os.replace(cache_path + ".tmp", cache_path)
    return {f: cache.get(key(f)) for f in files}


# ---------------------------------------------------------------------------
# One command in a child process


def measure(command, timeout):
    """Runs `command` under /usr/bin/time with output discarded; returns
    {"cpu": s, "rss": KiB, "status": exit status or None, "timeout": bool}."""
    fd, time_out = tempfile.mkstemp(prefix="vornel-bench-time-")
    os.close(fd)
    try:
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
        argv = [TIME, "-f", "%M %x", "-o", time_out] + list(command)
        pid = os.posix_spawn(TIME, argv, os.environ, file_actions=actions, setsid=True)
        deadline = time.monotonic() + timeout
        pause = 0.001
        timed_out = False
        while True:
            done, _, usage = os.wait4(pid, os.WNOHANG)
            if done:
                break
            if time.monotonic() > deadline:
                timed_out = True
                try:
                    os.killpg(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                _, _, usage = os.wait4(pid, 0)
                break
            time.sleep(pause)
            pause = min(pause * 2, 0.05)
        rss, status = 0, None
        if not timed_out:
            with open(time_out) as f:
                lines = f.read().split("\n")
            for line in reversed(lines):
                parts = line.split()
                if len(parts) == 2 and parts[0].isdigit():
                    rss, status = int(parts[0]), int(parts[1])
                    break
            for line in lines:
                if line.startswith("Command terminated by signal "):
                    status = -int(line.split()[-1])
        return {"cpu": usage.ru_utime + usage.ru_stime, "rss": rss, "status": status, "timeout": timed_out}
    finally:
        os.unlink(time_out)


def measure_file(path, cli, qpdf, repeat, timeout):
    commands = {"a-2b": [cli, path, "a-2b"], "ua-1": [cli, path, "ua-1"], "check": [qpdf, "--check", path]}
    runs = {tool: [] for tool in TOOLS}
    for _ in range(repeat):
        for tool in TOOLS:
            if runs[tool] and runs[tool][-1]["timeout"]:
                continue  # one timeout is enough
            runs[tool].append(measure(commands[tool], timeout))
    result = {}
    for tool in TOOLS:
        r = runs[tool]
        result[tool] = {
            "cpu": statistics.median(x["cpu"] for x in r),
            "rss_kib": max(x["rss"] for x in r),
            "status": r[-1]["status"],
            "timeout": any(x["timeout"] for x in r),
        }
    return result


# ---------------------------------------------------------------------------
# Threads, in a child process that imports the module


def thread_worker(spec):
    """Reads the files, validates them with one thread and with N threads,
    and prints the figures as JSON."""
    import resource

    import _vornel

    profile = _vornel.ValidationProfile.PDF_A_2B
    datas = []
    for path in spec["files"]:
        with open(path, "rb") as f:
            datas.append(f.read())
    datas.sort(key=len, reverse=True)  # the longest first, for a balanced pool

    def validate(data):
        report = _vornel.validate_bytes_with_profile(data, profile)
        return report.checks_passed

    # A yardstick of the same shape whose scaling depends on the machine
    # alone: hashing 128 blocks of 4 MiB (hashlib releases the interpreter
    # lock too). On a machine shared with other work, its ratio shows how
    # much of the validation's ratio the machine allowed at that moment.
    block = bytes(range(256)) * (4 * 4096)
    blocks = [block] * 128

    def digest(data):
        return hashlib.sha256(data).digest()

    def one_run(threads, work, items):
        cpu0 = resource.getrusage(resource.RUSAGE_SELF)
        start = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:
            for _ in pool.map(work, items):
                pass
        wall = time.perf_counter() - start
        cpu1 = resource.getrusage(resource.RUSAGE_SELF)
        cpu = (cpu1.ru_utime - cpu0.ru_utime) + (cpu1.ru_stime - cpu0.ru_stime)
        return {"wall": wall, "cpu": cpu, "load": os.getloadavg()[0]}

    validate(datas[-1])  # first-use caches of the module
    counts = [1, spec["threads"]]
    runs = {n: [] for n in counts}
    yardstick = {n: [] for n in counts}
    for _ in range(spec["repeat"]):
        for n in counts:
            yardstick[n].append(one_run(n, digest, blocks)["wall"])
            runs[n].append(one_run(n, validate, datas))
    out = {"files": len(datas), "bytes": sum(len(d) for d in datas), "module": _vornel.__file__,
           "peak_rss_kib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, "runs": {}, "yardstick": {}}
    for n in counts:
        walls = [r["wall"] for r in runs[n]]
        out["runs"][str(n)] = {"walls": walls, "cpus": [r["cpu"] for r in runs[n]],
                               "loads": [r["load"] for r in runs[n]],
                               "files_per_s": len(datas) / statistics.median(walls)}
        out["yardstick"][str(n)] = {"walls": yardstick[n],
                                    "blocks_per_s": len(blocks) / statistics.median(yardstick[n])}
    print(json.dumps(out))


def thread_bench(files, threads, repeat, module_path, timeout):
    env = dict(os.environ)
    if module_path:
        env["PYTHONPATH"] = module_path + (os.pathsep + env["PYTHONPATH"] if env.get("PYTHONPATH") else "")
    spec = json.dumps({"files": files, "threads": threads, "repeat": repeat})
    try:
        run = subprocess.run([sys.executable, os.path.abspath(__file__), "--thread-worker"], input=spec,
                             capture_output=True, text=True, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return {"error": f"timed out after {timeout} s"}
    if run.returncode != 0:
        return {"error": run.stderr.strip().splitlines()[-1] if run.stderr.strip() else f"exit {run.returncode}"}
    return json.loads(run.stdout)


# ---------------------------------------------------------------------------
# Report


def ratio(a, b):
    return a / b if b > 0 else float("inf")


def short(path, width=44):
    name = os.path.basename(path)
    return name if len(name) <= width else name[:width - 1] + "~"


def file_row(entry):
    r = entry["runs"]
    notes = []
    for tool in TOOLS:
        if r[tool]["timeout"]:
            notes.append(f"{tool} timed out")
    for tool in TOOLS:
        status = r[tool]["status"]
        if status is not None and status < 0:
            notes.append(f"{tool} killed by signal {-status}")
    for tool in PROFILES:
        if r[tool]["status"] == 1:
            notes.append(f"{tool} operational failure")
    if entry["bound_kib"] is not None:
        if r["a-2b"]["rss_kib"] > entry["bound_kib"]:
            notes.append("a-2b over bound")
        if r["ua-1"]["rss_kib"] > 2 * entry["bound_kib"]:
            notes.append("ua-1 over bound")
    largest = "?" if entry["largest"] is None else str(entry["largest"] // 1024)
    bound = "?" if entry["bound_kib"] is None else f"{entry['bound_kib'] / 1024:.1f}"
    return (f"{short(entry['path']):44} {entry['size'] // 1024:7d} {largest:>7} | "
            f"{r['a-2b']['cpu']:7.3f} {r['ua-1']['cpu']:7.3f} {r['check']['cpu']:7.3f} "
            f"{ratio(r['a-2b']['cpu'], r['check']['cpu']):6.2f} | "
            f"{r['a-2b']['rss_kib'] / 1024:7.1f} {r['ua-1']['rss_kib'] / 1024:7.1f} "
            f"{r['check']['rss_kib'] / 1024:7.1f} {bound:>7}" + ("  " + "; ".join(notes) if notes else ""))


def header():
    return (f"{'file':44} {'KiB':>7} {'largest':>7} | {'a-2b':>7} {'ua-1':>7} {'check':>7} {'a/chk':>6} | "
            f"{'a-2b':>7} {'ua-1':>7} {'check':>7} {'bound':>7}\n"
            f"{'':44} {'':>7} {'KiB':>7} | {'cpu s':>7} {'cpu s':>7} {'cpu s':>7} {'':>6} | "
            f"{'MiB':>7} {'MiB':>7} {'MiB':>7} {'MiB':>7}")


def main():
    parser = argparse.ArgumentParser(description="Whole-validation benchmark (see the module text).")
    parser.add_argument("inputs", nargs="*", help="PDF files or directories (default: %s)" % " ".join(DEFAULT_INPUTS))
    parser.add_argument("--cli", default=os.path.join(REPO, "build/release/validator/vornel_cli"))
    parser.add_argument("--qpdf", default="qpdf")
    parser.add_argument("--only", help="comma-separated texts; keep the files whose path holds one")
    parser.add_argument("--limit", type=int, help="at most N files, spread evenly over the sorted list")
    parser.add_argument("--repeat", type=int, default=1, help="runs of each command per file (median CPU time)")
    parser.add_argument("--timeout", type=float, default=120, help="seconds per child process")
    parser.add_argument("--jobs", type=int, default=1, help="files measured at the same time")
    parser.add_argument("--threads", type=int, default=8, help="threads of the throughput run against one")
    parser.add_argument("--thread-repeat", type=int, default=3, help="runs of each thread count (median)")
    parser.add_argument("--thread-timeout", type=float, default=3600)
    parser.add_argument("--module-path", help="directory holding the _vornel module (added to PYTHONPATH)")
    parser.add_argument("--no-threads", action="store_true", help="skip the thread throughput run")
    parser.add_argument("--no-processes", action="store_true", help="only the thread throughput run")
    parser.add_argument("--worst", type=int, default=10, help="files listed per worst-of table")
    parser.add_argument("--largest-cache", default="/tmp/vornel-bench-largest-streams.json")
    parser.add_argument("--json", metavar="FILE", help="write every figure to FILE")
    parser.add_argument("--largest-stream", metavar="FILE", help=argparse.SUPPRESS)
    parser.add_argument("--thread-worker", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.largest_stream:
        largest_stream_of(args.largest_stream)
        return 0
    if args.thread_worker:
        thread_worker(json.load(sys.stdin))
        return 0

    files = select(pdf_files(args.inputs or DEFAULT_INPUTS), args.only, args.limit)
    if not files:
        sys.exit("validation_bench: no PDF file selected")
    if not args.no_processes:
        if not os.access(args.cli, os.X_OK):
            sys.exit(f"validation_bench: {args.cli} is missing: scripts/build release, or "
                     "bench/run_validation_bench.sh, builds it")
        if not os.access(TIME, os.X_OK):
            sys.exit(f"validation_bench: {TIME} is missing (Debian package `time`)")

    total_bytes = sum(os.path.getsize(f) for f in files)
    print(f"validation_bench: {len(files)} files, {total_bytes / 1e6:.1f} MB; nproc {os.cpu_count()}, "
          f"load average {os.getloadavg()[0]:.1f} at the start; {time.strftime('%Y-%m-%d %H:%M')}")
    summary = {"files": len(files), "bytes": total_bytes}
    everything = {"files": []}

    if not args.no_processes:
        largest = largest_streams(files, args.largest_cache, args.timeout, max(args.jobs, 4))
        # What starting a process costs each command, file or no file.
        starts = {label: statistics.median(measure(command, args.timeout)["cpu"] for _ in range(5))
                  for label, command in (("/usr/bin/time true", ["true"]), ("vornel_cli (usage)", [args.cli]),
                                         ("qpdf --version", [args.qpdf, "--version"]))}
        print("process start, CPU ms (median of 5): "
              + ", ".join(f"{label} {cpu * 1000:.1f}" for label, cpu in starts.items()))
        everything["process_start_cpu"] = starts
        print(f"per file: CPU seconds (median of {args.repeat}) and peak resident MiB (largest of {args.repeat}); "
              "bound = 2 x (file + largest decoded stream) + 30 MiB for a-2b, twice that for ua-1")
        print(header())
        entries = []

        def run(path):
            return measure_file(path, args.cli, args.qpdf, args.repeat, args.timeout)

        with concurrent.futures.ThreadPoolExecutor(max(args.jobs, 1)) as pool:
            for path, runs in zip(files, pool.map(run, files)):
                size = os.path.getsize(path)
                big = largest.get(path)
                bound_kib = None if big is None else (2 * (size + big) + 30 * MIB) / 1024
                entry = {"path": path, "size": size, "largest": big, "bound_kib": bound_kib, "runs": runs}
                entries.append(entry)
                print(file_row(entry), flush=True)
        everything["files"] = entries

        timed_out = [e for e in entries if any(e["runs"][t]["timeout"] for t in TOOLS)]
        counted = [e for e in entries if e not in timed_out]
        totals = {t: sum(e["runs"][t]["cpu"] for e in counted) for t in TOOLS}
        over = {
            "a-2b": [e for e in entries if e["bound_kib"] is not None and e["runs"]["a-2b"]["rss_kib"] > e["bound_kib"]],
            "ua-1": [e for e in entries
                     if e["bound_kib"] is not None and e["runs"]["ua-1"]["rss_kib"] > 2 * e["bound_kib"]],
        }
        unbounded = sum(1 for e in entries if e["bound_kib"] is None)
        counted_bytes = sum(e["size"] for e in counted)
        print()
        print(f"Totals over {len(counted)} files ({counted_bytes / 1e6:.1f} MB), one process per file and command"
              + (f"; {len(timed_out)} files with a timeout left out: "
                 + ", ".join(short(e["path"]) for e in timed_out) if timed_out else ""))
        for tool, label in (("a-2b", "vornel_cli a-2b"), ("ua-1", "vornel_cli ua-1"), ("check", "qpdf --check")):
            line = f"  {label:16} {totals[tool]:9.2f} s CPU  {len(counted) / totals[tool] if totals[tool] else 0:7.1f} files/s"
            if tool != "check":
                line += f"  ratio to qpdf --check {ratio(totals[tool], totals['check']):.3f}"
            print(line)
        groups = {}
        for e in counted:
            groups.setdefault(os.path.dirname(e["path"]), []).append(e)
        if len(groups) > 1:
            for group, members in sorted(groups.items()):
                g = {t: sum(e["runs"][t]["cpu"] for e in members) for t in TOOLS}
                print(f"    {group}: {len(members)} files, a-2b {g['a-2b']:.2f} s, ua-1 {g['ua-1']:.2f} s, "
                      f"qpdf --check {g['check']:.2f} s, a-2b ratio {ratio(g['a-2b'], g['check']):.3f}")
        a_ratio = ratio(totals["a-2b"], totals["check"])
        u_ratio = ratio(totals["ua-1"], totals["check"])
        print(f"  peak memory over the bound: a-2b {len(over['a-2b'])} of {len(entries)} files, "
              f"ua-1 {len(over['ua-1'])} of {len(entries)}"
              + (f" ({unbounded} without a largest-stream figure)" if unbounded else ""))
        print(f"  goal a-2b time <= 0.3 of qpdf --check: {'met' if a_ratio <= 0.3 else 'not met'} ({a_ratio:.3f}); "
              f"memory bounds: {'met' if not over['a-2b'] and not over['ua-1'] else 'not met'}")

        n = args.worst
        print(f"\nWorst {n} by time ratio (a-2b CPU / qpdf --check CPU):")
        for e in sorted(counted, key=lambda e: -ratio(e["runs"]["a-2b"]["cpu"], e["runs"]["check"]["cpu"]))[:n]:
            r = e["runs"]
            print(f"  {short(e['path'], 60):60} {ratio(r['a-2b']['cpu'], r['check']['cpu']):7.2f}  "
                  f"({r['a-2b']['cpu']:.3f} s / {r['check']['cpu']:.3f} s)")
        print(f"Largest {n} shares of the time above the goal (a-2b CPU - 0.3 x qpdf --check CPU; "
              f"{totals['a-2b'] - 0.3 * totals['check']:.2f} s in all):")
        for e in sorted(counted, key=lambda e: -(e["runs"]["a-2b"]["cpu"] - 0.3 * e["runs"]["check"]["cpu"]))[:n]:
            r = e["runs"]
            print(f"  {short(e['path'], 60):60} {r['a-2b']['cpu'] - 0.3 * r['check']['cpu']:7.3f} s")
        print(f"Worst {n} by CPU time under a-2b:")
        for e in sorted(counted, key=lambda e: -e["runs"]["a-2b"]["cpu"])[:n]:
            r = e["runs"]
            print(f"  {short(e['path'], 60):60} {r['a-2b']['cpu']:7.3f} s  (ua-1 {r['ua-1']['cpu']:.3f} s, "
                  f"qpdf --check {r['check']['cpu']:.3f} s, {e['size'] / MIB:.1f} MiB)")
        bounded = [e for e in entries if e["bound_kib"] is not None]
        for tool, factor in (("a-2b", 1), ("ua-1", 2)):
            print(f"Worst {n} by peak memory against the bound under {tool}:")
            for e in sorted(bounded, key=lambda e: -e["runs"][tool]["rss_kib"] / (factor * e["bound_kib"]))[:n]:
                peak, bound = e["runs"][tool]["rss_kib"] / 1024, factor * e["bound_kib"] / 1024
                print(f"  {short(e['path'], 60):60} {peak:7.1f} MiB / {bound:6.1f} MiB = {peak / bound:5.2f}")
        summary.update({
            "timeouts": len(timed_out), "a2b_cpu_s": round(totals["a-2b"], 3), "ua1_cpu_s": round(totals["ua-1"], 3),
            "qpdf_cpu_s": round(totals["check"], 3), "a2b_qpdf_ratio": round(a_ratio, 4),
            "ua1_qpdf_ratio": round(u_ratio, 4), "a2b_over_bound": len(over["a-2b"]),
            "ua1_over_bound": len(over["ua-1"]),
        })

    if not args.no_threads:
        print(f"\nThreads: _vornel.validate_bytes_with_profile(data, PDF_A_2B) over {len(files)} files read first, "
              f"1 and {args.threads} threads, median of {args.thread_repeat} runs each")
        result = thread_bench(files, args.threads, args.thread_repeat, args.module_path, args.thread_timeout)
        everything["threads"] = result
        if "error" in result:
            print(f"  not run: {result['error']}")
        else:
            print(f"  module {result['module']}; peak resident {result['peak_rss_kib'] / 1024:.0f} MiB")
            for n in ("1", str(args.threads)):
                r = result["runs"][n]
                walls = ", ".join(f"{w:.2f}" for w in r["walls"])
                cpus = ", ".join(f"{c:.2f}" for c in r["cpus"])
                loads = ", ".join(f"{x:.0f}" for x in r["loads"])
                used = statistics.median(c / w for c, w in zip(r["cpus"], r["walls"]))
                print(f"  {n:>2} thread{'s' if n != '1' else ' '}: {r['files_per_s']:7.1f} files/s, "
                      f"{used:4.1f} cores busy (wall s {walls}; CPU s {cpus}; load average after {loads})")
            t1 = result["runs"]["1"]["files_per_s"]
            tn = result["runs"][str(args.threads)]["files_per_s"]
            c1 = statistics.median(result["runs"]["1"]["cpus"])
            cn = statistics.median(result["runs"][str(args.threads)]["cpus"])
            print(f"  ratio {args.threads} threads / 1 thread: {tn / t1:.2f} (goal at least 6 for 8 threads: "
                  f"{'met' if tn / t1 >= 6 else 'not met'}); CPU time {args.threads} threads / 1 thread: "
                  f"{cn / c1:.2f} (above 1: work that threads add, such as waiting for locks)")
            y1 = result["yardstick"]["1"]["blocks_per_s"]
            yn = result["yardstick"][str(args.threads)]["blocks_per_s"]
            print(f"  yardstick, sha256 of 128 blocks of 4 MiB on the same pools (machine-bound): ratio "
                  f"{args.threads} threads / 1 thread {yn / y1:.2f} ({y1:.1f} and {yn:.1f} blocks/s)")
            summary.update({"t1_files_per_s": round(t1, 2), f"t{args.threads}_files_per_s": round(tn, 2),
                            "thread_ratio": round(tn / t1, 3), "thread_cpu_ratio": round(cn / c1, 3),
                            "yardstick_thread_ratio": round(yn / y1, 3)})

    everything["summary"] = summary
    if args.json:
        with open(args.json, "w") as f:
            json.dump(everything, f, indent=1)
    print("summary " + " ".join(f"{k}={v}" for k, v in summary.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
