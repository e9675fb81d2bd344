#!/usr/bin/env bash
# Builds the release tree and times printing every page of a generated
# 1,000-page file to a PDF file against pdftocairo -pdf. Arguments go to
# bench_print ([pages] [file]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_print
build/bin/bench_print "$@"
