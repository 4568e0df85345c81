#!/usr/bin/env bash
# Sets up (scripts/setup bench), builds bench/load_bench (release), makes or
# takes a corpus (with pikepdf from build/venv), and runs, for
# every file, load_bench and `qpdf --check` under /usr/bin/time -v, printing
# their times and peak memory side by side, then the figures over the whole
# corpus. `qpdf --check` parses every object but decodes only the page content
# streams, so a second yardstick, "qpdf decode", rewrites the file to
# /dev/null with every stream decoded (--stream-data=uncompress
# --decode-level=generalized): it decodes what load_bench decodes, and
# serialises on top.
#
#   bench/run_load_bench.sh [PDF...]
#
# Without arguments the corpus is bench/make_corpus.py's files (made once in
# $CORPUS_DIR, default /tmp/vornel-bench-corpus) plus the PDFs found under
# /usr/share/doc. Environment: BUILD_DIR (default build/bench), REPEAT (runs
# per command, the fastest counts; default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup bench
build=${BUILD_DIR:-build/bench}
corpus=${CORPUS_DIR:-/tmp/vornel-bench-corpus}
repeat=${REPEAT:-3}

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DVORNEL_BUILD_TESTS=OFF \
    -DVORNEL_BUILD_MODULE=OFF -DVORNEL_BUILD_BENCH=ON -DVORNEL_BUILD_FUZZ=OFF -DVORNEL_SANITIZE=OFF >/dev/null
cmake --build "$build" --target load_bench >/dev/null
bench=$build/bench/load_bench

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    mapfile -t files < <(build/venv/bin/python bench/make_corpus.py "$corpus")
    mapfile -t -O ${#files[@]} files < <(find /usr/share/doc -name '*.pdf' -type f 2>/dev/null | sort | head -20)
fi
for tool in qpdf /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "run_load_bench: $tool is missing (scripts/setup installs qpdf)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure COMMAND...: runs it $repeat times under /usr/bin/time -v and sets
# wall and cpu (seconds of the fastest run; cpu is user + system time, which
# a busy machine disturbs less than wall time) and rss (KiB, the largest run).
# The exit status of the command is ignored (qpdf exits 3 on warnings).
measure() {
    wall=""
    cpu=""
    rss=0
    for ((i = 0; i < repeat; i++)); do
        local times kib
        times=$(python3 -c '
import os, subprocess, sys, time
work, command = sys.argv[1], sys.argv[2:]
start = time.perf_counter()
with open(work + "/out", "wb") as out:
    child = subprocess.Popen(["/usr/bin/time", "-v", "-o", work + "/time"] + command,
                             stdout=out, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)  # includes the measured command
print("%.4f %.4f" % (time.perf_counter() - start, usage.ru_utime + usage.ru_stime))
' "$work" "$@")
        if [ -z "$wall" ] || awk -v x="${times% *}" -v y="$wall" 'BEGIN { exit !(x < y) }'; then wall=${times% *}; fi
        if [ -z "$cpu" ] || awk -v x="${times#* }" -v y="$cpu" 'BEGIN { exit !(x < y) }'; then cpu=${times#* }; fi
        kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
        if [ "$kib" -gt "$rss" ]; then rss=$kib; fi
    done
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The memory of a process that loads nothing, so that the bound can be read
# above it.
measure "$bench" --help
baseline_kib=$rss

printf '%-28s %9s | %8s %8s %8s | %7s %7s %7s | %7s\n' file "size" "vornel" "check" "decode" "vornel" "check" \
    "decode" "bound"
printf '%-28s %9s | %8s %8s %8s | %7s %7s %7s | %7s\n' "" "KiB" "cpu s" "cpu s" "cpu s" "MiB" "MiB" "MiB" "MiB"
total_bytes=0
declare -A total_wall=([vornel]=0 [check]=0 [decode]=0) total_cpu=([vornel]=0 [check]=0 [decode]=0)
add() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }
for f in "${files[@]}"; do
    size=$(stat -c %s "$f")
    measure "$bench" --quiet "$f"
    vornel_cpu=$cpu
    vornel_rss=$rss
    total_wall[vornel]=$(add "${total_wall[vornel]}" "$wall")
    total_cpu[vornel]=$(add "${total_cpu[vornel]}" "$cpu")
    largest=$(sed -n 's/.*largest_decoded=\([0-9]*\).*/\1/p' "$work/out")
    failures=$(sed -n 's/.*load_failures=\([0-9]*\).*/\1/p' "$work/out")
    measure qpdf --check "$f"
    check_cpu=$cpu
    check_rss=$rss
    total_wall[check]=$(add "${total_wall[check]}" "$wall")
    total_cpu[check]=$(add "${total_cpu[check]}" "$cpu")
    measure qpdf --stream-data=uncompress --decode-level=generalized "$f" /dev/null
    decode_cpu=$cpu
    decode_rss=$rss
    total_wall[decode]=$(add "${total_wall[decode]}" "$wall")
    total_cpu[decode]=$(add "${total_cpu[decode]}" "$cpu")
    # The memory goal: twice the file size plus the largest decoded stream,
    # above the baseline of a process that loads nothing.
    bound_kib=$(( baseline_kib + (2 * size + ${largest:-0}) / 1024 ))
    note=""
    if [ "${failures:-0}" != 0 ]; then note=" (not loaded)"; fi
    if [ "$vornel_rss" -gt "$bound_kib" ]; then note="$note over bound"; fi
    printf '%-28s %9d | %8s %8s %8s | %7s %7s %7s | %7s%s\n' "$(basename "$f" | cut -c1-28)" $((size / 1024)) \
        "$vornel_cpu" "$check_cpu" "$decode_cpu" "$(mib "$vornel_rss")" "$(mib "$check_rss")" \
        "$(mib "$decode_rss")" "$(mib "$bound_kib")" "$note"
    total_bytes=$((total_bytes + size))
done
echo "(bound: $(mib "$baseline_kib") MiB process baseline + 2 * file size + largest decoded stream)"

echo
echo "Whole corpus, one process per file, process start included (wall time; cpu time):"
for tool in vornel check decode; do
    label=$tool
    case $tool in vornel) label="vornel load_bench" ;; check) label="qpdf --check" ;; decode) label="qpdf decode" ;; esac
    awk -v label="$label" -v n=${#files[@]} -v bytes="$total_bytes" -v w="${total_wall[$tool]}" -v c="${total_cpu[$tool]}" \
        'BEGIN { printf "  %-18s %7.1f files/s %7.1f MB/s; %7.1f files/s %7.1f MB/s\n", label ":", n / w, bytes / 1e6 / w, n / c, bytes / 1e6 / c }'
done
echo "Whole corpus in one load_bench process (load + decode time only):"
"$bench" --quiet "${files[@]}" | sed 's/^/  /'
