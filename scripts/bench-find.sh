#!/usr/bin/env bash
# Builds the release tree and times the find bar's search for a word that
# occurs only on the last page of a generated 1,000-page text file against
# pdftotext piped through grep.
# Arguments go to bench_find ([pages]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_find
build/bin/bench_find "$@"
