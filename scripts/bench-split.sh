#!/usr/bin/env bash
# Builds the release tree and times the split engine on a generated
# 1,000-page file, whole processes side by side with farm-bench: parts of
# 10 pages beside qpdf --split-pages=10, and five page ranges beside five
# qpdf --empty --pages runs. Prints farm-bench's reports (A/B is ours over
# qpdf) and checks the parts.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_split vpdf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench=$PWD/build/bin/bench_split
"$bench" make 1000 "$work/in.pdf"
mkdir -p "$work/ours" "$work/qpdf" "$work/ours-ranges" "$work/qpdf-ranges"

echo "== parts of 10 pages: ours (A) beside qpdf --split-pages=10 (B)"
farm-bench -n 5 --timeout 600 --vs "qpdf --split-pages=10 $work/in.pdf $work/qpdf/out-%d.pdf" -- \
  "$bench" pages "$work/in.pdf" "$work/ours" 10
echo "parts: ours $(ls "$work/ours" | wc -l), qpdf $(ls "$work/qpdf" | wc -l)"
qpdf --check "$work/ours/out_100.pdf" > /dev/null && echo "ours out_100.pdf passes qpdf --check"

ranges="1-200;201-400;401-600;601-800;801-1000;"
qpdf_ranges="for r in 1-200 201-400 401-600 601-800 801-1000; do qpdf --empty --pages $work/in.pdf \$r -- $work/qpdf-ranges/out-\$r.pdf; done"
echo "== five ranges: ours (A) beside five qpdf --empty --pages runs (B)"
farm-bench -n 5 --timeout 600 --vs "sh -c '$qpdf_ranges'" -- "$bench" ranges "$work/in.pdf" "$work/ours-ranges" "$ranges"
echo "parts: ours $(ls "$work/ours-ranges" | wc -l), qpdf $(ls "$work/qpdf-ranges" | wc -l)"
qpdf --check "$work/ours-ranges/out_5.pdf" > /dev/null && echo "ours out_5.pdf passes qpdf --check"
