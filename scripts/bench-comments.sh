#!/usr/bin/env bash
# Builds the release tree and times filling the comments list of a generated
# file in each sort order and adding, changing and removing 100 comments,
# against a mutool run script listing every annotation's subtype, author and
# page. Arguments go to bench_comments ([comments]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_comments
build/bin/bench_comments "$@"
