#!/usr/bin/env bash
# Makes the real documents of the bench (bench/README.md, "Real documents"):
# retain-glyph-id CJK documents from WeasyPrint, XeLaTeX and LuaLaTeX, their
# merges with qpdf and their PDF/A-2b conversions by Ghostscript, a pdfx
# PDF/A-2b report, tagged LibreOffice tables up to 50,000 rows, letters
# carrying PDF/A-2b attachments (up to 3,000 of them, from Ghostscript,
# ocrmypdf and fpdf2), Ghostscript conversions embedding whole TrueType
# fonts, Korean letters in the Baekmuk faces through Ghostscript, and GNU
# Unifont documents (a Ghostscript PDF/A-2b letter, TeX pages, merges of
# many copies of whole and subset Unifont programs). Nothing here is
# committed: the files go to DIR.
#
# usage: bench/real_documents/make.sh [DIR] [STAGE...]
#        (default DIR /tmp/vornel-real-documents; STAGEs as in make.py)
# JOBS (default 3) sets how many documents are made at once. A rerun makes
# only what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:-/tmp/vornel-real-documents}
shift || true

packages=(texlive-latex-extra texlive-xetex texlive-luatex texlive-lang-korean texlive-lang-cjk
          weasyprint fonts-wqy-microhei fonts-ipaexfont fonts-noto-cjk ghostscript qpdf
          libreoffice-writer-nogui python3-pikepdf python3-fonttools python3-pil fontconfig
          ocrmypdf tesseract-ocr-eng fonts-dejavu-core python3-venv fonts-baekmuk fonts-unifont)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    # Another process may hold the package lock: wait for it.
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

# Debian's own Python, which has the packages above (WeasyPrint, pikepdf,
# fontTools, Pillow), in a virtual environment that sees them and adds
# fpdf2, which Debian does not package. VENV sets where it lives.
venv=${VENV:-$dir/build/venv}
if ! "$venv/bin/python" -c 'import fpdf' 2>/dev/null; then
    mkdir -p "$(dirname "$venv")"
    /usr/bin/python3 -m venv --system-site-packages "$venv"
    "$venv/bin/pip" install -q 'fpdf2>=2.8.5'
fi
# The Unifont documents are written by WeasyPrint 70 from PyPI, in a
# virtual environment of its own (WEASY_VENV sets where) so that the other
# documents keep Debian's WeasyPrint.
weasy_venv=${WEASY_VENV:-$dir/build/venv-weasyprint70}
if ! "$weasy_venv/bin/python" -c 'import sys, weasyprint; sys.exit(weasyprint.__version__ != "70.0")' 2>/dev/null; then
    mkdir -p "$(dirname "$weasy_venv")"
    /usr/bin/python3 -m venv --system-site-packages "$weasy_venv"
    "$weasy_venv/bin/pip" install -q 'weasyprint==70.0'
fi
export WEASY_VENV=$weasy_venv
exec "$venv/bin/python" "$here/make.py" "$dir" "$@"
