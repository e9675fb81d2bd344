#!/usr/bin/env bash
# Builds the release tree and times converting large pages of a drawing
# program to Word beside drawing the same pages: a LibreOffice Draw poster
# (1247 x 1984 points: pictures with and without transparency, shapes under
# transparency gradients and blurred shadows, all soft masks, 174 filled
# shapes, titles and paragraphs) and three A2 sheets of the same mix
# (bench/MakePosterPages.py), each converted in both layouts, one process a
# conversion, beside pdftoppm drawing its pages at 150 dpi (the resolution of
# the document's drawings), with the ratio of the medians. Skipped without
# LibreOffice.
#
#   scripts/bench-pdf2word-poster.sh [runs] [folder]
#
# The pages are made into folder (build/poster-pages unless given) when it
# holds none.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${VQ_BENCH_BUILD:-build}
runs=${1:-3}
pages=${2:-$build/poster-pages}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" --target bench_pdf2word vprender V5PDF2Word
if ! command -v soffice >/dev/null; then
  echo "LibreOffice (soffice) is missing: no pages to convert"
  exit 0
fi
if [ ! -s "$pages/poster.pdf" ]; then
  python3 bench/MakePosterPages.py "$pages"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. scripts/bench-alternate.sh
for pdf in "$pages"/*.pdf; do
  name=$(basename "$pdf" .pdf)
  for mode in convert flow; do
    echo "$name ($(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}') pages), $mode, ours to .docx, then pdftoppm -r 150:"
    alternate "$runs" "$build/bin/bench_pdf2word --$mode '$pdf' '$work/$name.docx'" \
      "pdftoppm -r 150 '$pdf' '$work/$name'"
  done
done
