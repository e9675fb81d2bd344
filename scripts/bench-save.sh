#!/usr/bin/env bash
# Builds the release tree and times saving a large generated file, fully and
# incrementally, against qpdf in out and mutool clean in out. Arguments go to
# bench_save ([pages]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_save
build/bin/bench_save "$@"
