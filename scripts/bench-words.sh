#!/usr/bin/env bash
# Builds the release tree and times finding every word of a generated
# 1,000-page text file against pdftotext -raw; then a process that finds the
# words of a one-page file, start to end, beside pdftotext's, in turn.
# Arguments go to bench_words ([pages] [file ...]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_words
build/bin/bench_words "$@"
small=build/words-small.pdf
build/bin/bench_words --small-file "$small"
. scripts/bench-alternate.sh
echo "one small file, a whole process each (ours, then pdftotext -raw):"
alternate 20 "build/bin/bench_words --words '$small'" "pdftotext -raw '$small' /dev/null"
