#!/usr/bin/env bash
# Makes a corpus of real PDF files that anyone can rebuild on Debian:
#   DIR/doc/      every PDF of the documentation packages below (and of any
#                 other installed package) found under /usr/share/doc, the
#                 gzip-compressed ones unpacked; mostly pdfTeX, LuaTeX and
#                 dvipdfmx output with embedded Type 1 fonts
#   DIR/gs-pdfa/  PDF/A-1b and PDF/A-2b files that Ghostscript's pdfwrite
#                 device makes from the smallest of those (GS_COUNT of them)
#
# usage: bench/make_real_corpus.sh [DIR]   (default /tmp/vornel-real-corpus)
set -euo pipefail
dir=${1:-/tmp/vornel-real-corpus}
gs_count=${GS_COUNT:-30}
packages=(texlive-latex-base-doc texlive-latex-recommended-doc texlive-fonts-recommended-doc ghostscript)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$dir/doc" "$dir/gs-pdfa"
while IFS= read -r -d '' f; do
    name=$(echo "${f#/usr/share/doc/}" | tr '/' '_')
    case "$f" in
        *.pdf.gz) [ -e "$dir/doc/${name%.gz}" ] || gzip -dc "$f" >"$dir/doc/${name%.gz}" ;;
        *) [ -e "$dir/doc/$name" ] || cp "$f" "$dir/doc/$name" ;;
    esac
done < <(find /usr/share/doc \( -name '*.pdf' -o -name '*.pdf.gz' \) -type f -print0)

# Ghostscript's PDF/A output from the smallest documentation PDFs.
mapfile -t smallest < <(ls -S -r "$dir/doc")
for name in "${smallest[@]:0:$gs_count}"; do
    for part in 1 2; do
        out="$dir/gs-pdfa/${name%.pdf}-pdfa${part}b.pdf"
        [ -e "$out" ] && continue
        gs -q -dBATCH -dNOPAUSE -dSAFER -dPDFA=$part -dPDFACompatibilityPolicy=1 \
            -sColorConversionStrategy=RGB -sDEVICE=pdfwrite -sOutputFile="$out" "$dir/doc/$name" \
            >/dev/null 2>&1 || rm -f "$out"
    done
done
echo "$(ls "$dir/doc" | wc -l) documentation PDFs, $(ls "$dir/gs-pdfa" | wc -l) Ghostscript PDF/A files in $dir"
