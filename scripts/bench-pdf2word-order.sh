#!/usr/bin/env bash
# Builds the release tree and measures the PDF-to-Word conversion as a reader
# meets it: made documents (groff two-column papers and a page with
# footnotes, LibreOffice documents with a heading over two columns and
# footnotes) converted in both layouts, read back by LibreOffice, their words
# and the order of their words against pdftotext -raw of the source
# (bench/Pdf2WordOrder.py). Skipped without groff or LibreOffice.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_pdf2word
python3 bench/Pdf2WordOrder.py build/bin/bench_pdf2word "$@"
