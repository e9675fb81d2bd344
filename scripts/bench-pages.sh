#!/usr/bin/env bash
# Builds the release tree and times counting and acquiring every page of a
# large generated file, in order and at random, against qpdf --show-npages.
# Arguments go to bench_pages ([pages] [file]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_pages
build/bin/bench_pages "$@"
