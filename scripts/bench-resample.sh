#!/usr/bin/env bash
# Builds the release tree and times reducing a generated 6000 x 4000 RGB
# image to 1500 x 1000 and 600 x 400 with each of the utility library's
# seven filters, beside ImageMagick's convert on one thread with its nearest
# filter. Arguments go to bench_resample ([runs]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_resample
build/bin/bench_resample "$@"
