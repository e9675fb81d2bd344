#!/usr/bin/env bash
# Builds the release tree and times the page view on a generated 1,000-page
# file: open to the first page shown and the paint of each page coming into
# view while scrolling end to end at 100 %, against pdftoppm on the same
# pages at the same resolution. Arguments go to bench_view ([pages] [file]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_view
build/bin/bench_view "$@"
