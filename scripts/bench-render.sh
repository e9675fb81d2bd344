#!/usr/bin/env bash
# Builds the release tree and times rendering every page of a generated
# 200-page file at 72 and 150 dpi against pdftoppm. Arguments go to
# bench_render ([pages] [file]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_render
build/bin/bench_render "$@"
