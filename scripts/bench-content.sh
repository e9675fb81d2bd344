#!/usr/bin/env bash
# Builds the release tree and times parsing every page of a generated file
# into element trees against pdftotext.
# Arguments go to bench_content ([pages] [file]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_content
build/bin/bench_content "$@"
