#!/usr/bin/env bash
# Builds the release tree and times finding every word of a generated
# 1,000-page text file against pdftotext -raw.
# Arguments go to bench_words ([pages] [file ...]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_words
build/bin/bench_words "$@"
