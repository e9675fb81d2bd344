#!/usr/bin/env bash
# Builds the release tree and times the split engine on a generated
# 1,000-page file, whole processes in turn (scripts/bench-alternate.sh): parts of
# 10 pages beside qpdf --split-pages=10, and five page ranges beside five
# qpdf --empty --pages runs; then files of 1,000 and 2,000 pages with five
# links a page and an outline item a page, whose parts get their links and
# bookmarks repaired, beside qpdf --split-pages=10. Prints each run and the
# ratios of the medians (ours over qpdf) and checks the parts.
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
. scripts/bench-alternate.sh

echo "== parts of 10 pages: ours beside qpdf --split-pages=10"
alternate 5 "'$bench' pages '$work/in.pdf' '$work/ours' 10" "qpdf --split-pages=10 '$work/in.pdf' '$work/qpdf/out-%d.pdf'"
echo "parts: ours $(ls "$work/ours" | wc -l), qpdf $(ls "$work/qpdf" | wc -l)"
qpdf --check "$work/ours/out_100.pdf" > /dev/null && echo "ours out_100.pdf passes qpdf --check"

ranges="1-200;201-400;401-600;601-800;801-1000;"
qpdf_ranges="for r in 1-200 201-400 401-600 601-800 801-1000; do qpdf --empty --pages $work/in.pdf \$r -- $work/qpdf-ranges/out-\$r.pdf; done"
echo "== five ranges: ours beside five qpdf --empty --pages runs"
alternate 5 "'$bench' ranges '$work/in.pdf' '$work/ours-ranges' '$ranges'" "$qpdf_ranges"
echo "parts: ours $(ls "$work/ours-ranges" | wc -l), qpdf $(ls "$work/qpdf-ranges" | wc -l)"
qpdf --check "$work/ours-ranges/out_5.pdf" > /dev/null && echo "ours out_5.pdf passes qpdf --check"

for pages in 1000 2000; do
  "$bench" make $pages "$work/linked-$pages.pdf" 5
  mkdir -p "$work/ours-linked-$pages" "$work/qpdf-linked-$pages"
  echo "== $pages pages, $((pages * 5)) links, $pages outline items, parts of 10 with the navigation repaired: ours beside qpdf --split-pages=10"
  alternate 3 "'$bench' pages '$work/linked-$pages.pdf' '$work/ours-linked-$pages' 10" \
    "qpdf --split-pages=10 '$work/linked-$pages.pdf' '$work/qpdf-linked-$pages/out-%d.pdf'"
  qpdf --check "$work/ours-linked-$pages/out_$((pages / 10)).pdf" > /dev/null &&
    echo "ours out_$((pages / 10)).pdf passes qpdf --check"
done
