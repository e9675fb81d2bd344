#!/usr/bin/env bash
# Builds the release tree and measures what converted pages show as a reader
# meets it: pages made here (a table without a grid, an infobox, a table
# with a grid written by LibreOffice, white headings on dark bands, a form in
# a spot colour with frames, pictures and shapes under an opacity an earlier
# graphics state set, two columns set two points apart), converted in both
# layouts and read back through LibreOffice: rows on one line, columns
# apart, rules drawn, every word visible, run colours against the page's,
# the figure's picture against the page, and the words' F1
# (bench/Pdf2WordPage.py; --time adds each conversion's processor time).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_pdf2word
python3 bench/Pdf2WordPage.py build/bin/bench_pdf2word "$@"
