#!/usr/bin/env bash
# Builds the release tree and times the bookmark builder (three levels) on
# a generated 1,000-page file with headings on every page, and on one of
# twice the pages, beside pdftotext -bbox-layout of the same files.
# Arguments go to bench_builder ([pages]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_builder
build/bin/bench_builder "$@"
