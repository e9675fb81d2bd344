#!/usr/bin/env bash
# Builds the release tree, makes a set of files whose pages carry
# annotations (bench/MakeAnnotFiles.py: Ghostscript's pdfmark comments,
# annotations mutool made, a form whose appearances qpdf generated, and our
# own pages of every kind with appearances and without them, form fields
# and hidden ones), and draws their first three pages at 72 dpi with the
# annotations shown: ours as the page view draws those no plug-in handles,
# pdftoppm and mutool draw, one process per file and per page, with how many
# pages agree with poppler's.
#
#   scripts/bench-annots.sh [folder...]
#
# Files in the folders given (PDF files of your own) are measured with the
# set, which goes into build/annot-files.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_mixed bench_render_pages
set_dir=build/annot-files
rm -rf "$set_dir"
python3 bench/MakeAnnotFiles.py "$set_dir"
for folder in "$@"; do
  cp "$folder"/*.pdf "$set_dir"/ 2>/dev/null || true
done
build/bin/bench_mixed -annots -m "$set_dir"
