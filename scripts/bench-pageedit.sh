#!/usr/bin/env bash
# Builds the release tree and times deleting every odd page, rotating
# every page, inserting a second file, extracting every odd page and
# cropping every page of a
# generated 1,000-page file through the page-editing
# plug-in, each saved, against qpdf doing the same. Arguments go to
# bench_pageedit ([pages]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_pageedit
build/bin/bench_pageedit "$@"
