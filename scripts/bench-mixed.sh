#!/usr/bin/env bash
# Builds the release tree, makes a mixed set of files by outside programs
# (cairo, Ghostscript, LibreOffice and groff when installed, libtiff's CCITT
# pages, our own JBIG2 encoder) and the renderer's heavy shapes, and times their first
# three pages at 72 dpi: ours, pdftoppm and mutool draw, one process per
# file and per page, with how many pages agree with poppler's.
# Arguments go to bench_mixed ([folder] to keep the set, or -m folder).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_mixed bench_render_pages
build/bin/bench_mixed "$@"
