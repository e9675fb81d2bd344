#!/usr/bin/env bash
# Makes a mixed set of PDF files with outside programs (Ghostscript, cairo,
# LibreOffice, groff, mutool, qpdf, poppler, and a few shapes by hand) and
# measures, page by page against poppler and qpdf: words against
# pdftotext -raw, content round trips against the original's rendering
# (beside MuPDF's content sanitizer), and page count, boxes and rotation.
# Arguments go to bench_produced ([--pages N] [--report FILE]); the files
# are made once into build/produced-corpus (delete it to make them anew).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --corpus
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_produced
corpus=build/produced-corpus
if [ ! -d "$corpus" ]; then
  python3 bench/MakeProducedCorpus.py "$corpus"
fi
build/bin/bench_produced --report build/produced-report.txt "$@" "$corpus"/*.pdf
