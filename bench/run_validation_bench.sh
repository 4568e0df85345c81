#!/usr/bin/env bash
# Sets up (scripts/setup bench: qpdf, GNU time, and pikepdf in build/venv),
# makes the benchmark corpora, builds vornel_cli (release, build/release),
# installs the _vornel module from this checkout into a private directory and
# runs bench/validation_bench.py with build/venv's Python, with the given
# options and inputs.
#
#   bench/run_validation_bench.sh [validation_bench.py options] [FILE_OR_DIR...]
#
# e.g. bench/run_validation_bench.sh --limit 20 --no-threads   (a quick look)
#      bench/run_validation_bench.sh --repeat 3 --jobs 2 --json /tmp/bench.json
#
# Without inputs the corpus is bench/make_corpus.py's files (in $CORPUS_DIR,
# default /tmp/vornel-bench-corpus) and bench/make_real_corpus.sh's Debian
# documentation and Ghostscript PDF/A files (in $REAL_CORPUS_DIR, default
# /tmp/vornel-real-corpus; it installs the documentation packages with apt
# when they are missing). Environment: MODULE_DIR (where the module is
# installed; default /tmp/vornel-py-BRANCH), NO_MODULE=1 (do not install the
# module; give --no-threads then, or --module-path DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
export CORPUS_DIR=${CORPUS_DIR:-/tmp/vornel-bench-corpus}
export REAL_CORPUS_DIR=${REAL_CORPUS_DIR:-/tmp/vornel-real-corpus}
branch=$(git rev-parse --abbrev-ref HEAD 2>/dev/null | tr '/' '-' || echo checkout)
module_dir=${MODULE_DIR:-/tmp/vornel-py-$branch}

scripts/setup bench
py=build/venv/bin/python

$py bench/make_corpus.py "$CORPUS_DIR" >/dev/null
bench/make_real_corpus.sh "$REAL_CORPUS_DIR"

if [ ! -f build/release/build.ninja ] && [ ! -f build/release/Makefile ]; then
    generator=()
    if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
    cmake -S . -B build/release "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build/release --target vornel_cli >/dev/null

module_args=()
if [ "${NO_MODULE:-0}" != 1 ]; then
    # Into a directory of its own, never the interpreter's site-packages.
    $py -m pip install -q --no-build-isolation --upgrade --target "$module_dir" . 2>&1 \
        | grep -v -e 'Running pip as the .root. user' -e 'is ignored: it is neither' >&2 || true
    module_args=(--module-path "$module_dir")
fi

exec $py bench/validation_bench.py --cli build/release/validator/vornel_cli "${module_args[@]}" "$@"
