#!/usr/bin/env bash
# Builds the release tree and measures the figures of converted pages as a
# reader meets them: pages made here (a diagram of boxes and arrows over
# soft shadows, a bar chart, a picture at half opacity over rectangles and a
# gradient, listings, flowing text around a picture), the same rewritten by
# Ghostscript and a diagram by groff's pic, converted in both layouts and read
# back through LibreOffice; each figure's region correlated at 50 dpi on a
# 48 x 48 grid against the source, and the words' F1 against pdftotext
# (bench/Pdf2WordFigures.py; --time adds each conversion's processor time).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_pdf2word
python3 bench/Pdf2WordFigures.py build/bin/bench_pdf2word "$@"
