#!/usr/bin/env bash
# Builds the release tree and times rebuilding the appearance of every shape
# annotation of a generated file and saving it, against a mutool run script
# that updates every annotation and saves. Arguments go to bench_shapes
# ([annotations]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_shapes
build/bin/bench_shapes "$@"
