#!/usr/bin/env bash
# Builds the release tree and times marking every page of a generated
# 1,000-page file and saving it, beside qpdf --overlay of a one-page mark
# PDF; then the same as whole processes, in turn (scripts/bench-alternate.sh).
# Arguments go to bench_marks ([pages]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_marks
build/bin/bench_marks "$@"
dir=build/bench-marks
build/bin/bench_marks --make "$dir" "${1:-1000}"
. scripts/bench-alternate.sh
overlay="qpdf --overlay '$dir/mark.pdf' --repeat=1 -- '$dir/in.pdf' '$dir/qpdf.pdf'"
echo "text mark on every page, whole processes (ours, then qpdf --overlay):"
alternate 5 "build/bin/bench_marks --text '$dir/in.pdf' '$dir/ours.pdf'" "$overlay"
build/bin/bench_marks --make-profile "$dir"
echo "watermark profile on every page, whole processes (ours, then qpdf --overlay):"
alternate 5 "build/bin/bench_marks --profile '$dir/in.pdf' '$dir/profile.vqp' '$dir/ours.pdf'" "$overlay"
