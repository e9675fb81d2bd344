#!/usr/bin/env bash
# Builds the release tree and times reading a large generated file against
# qpdf --check and mutool clean -d. Arguments go to bench_reader ([pages] [file]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_reader
build/bin/bench_reader "$@"
