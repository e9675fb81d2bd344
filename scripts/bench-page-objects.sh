#!/usr/bin/env bash
# Builds the release tree and times, one whole process a step, building the
# object tool's page object list of a page of 5,000 text runs and of a map
# of 20,000 paths beside pdftotext -layout and mutool draw -F stext of the
# same page, and one write-back of each page (CommitPageContent and a full
# save) beside mutool clean -s of the file; on the text page also a size and
# font change of one line (an edit of the middle line set in LiberationMono
# at 9 points, ended, the file saved in full) beside mutool clean -s, with
# the processor time of its phases and of the benchmark's process start.
# Argument: runs a pair (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-alternate.sh

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_page_objects
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench=build/bin/bench_page_objects
"$bench" make-text "$work/text.pdf"
"$bench" make-paths "$work/paths.pdf"
for page in text paths; do
  in="$work/$page.pdf"
  echo "list, $page page, beside pdftotext -layout:"
  alternate "$runs" "$bench list '$in'" "pdftotext -layout '$in' -"
  echo "list, $page page, beside mutool draw -F stext:"
  alternate "$runs" "$bench list '$in'" "mutool draw -F stext -o /dev/null '$in' 1"
  echo "write-back, $page page, beside mutool clean -s:"
  alternate "$runs" "$bench commit '$in' '$work/ours.pdf'" "mutool clean -s '$in' '$work/theirs.pdf'"
  qpdf --check "$work/ours.pdf" > /dev/null
done
in="$work/text.pdf"
# Ten processes a measurement: one takes a few hundredths of a second, the
# clock's step.
ten() { echo "for i in 1 2 3 4 5 6 7 8 9 10; do $1 || exit 1; done"; }
echo "size and font of one line, text page, beside mutool clean -s (ten processes a run):"
alternate "$runs" "$(ten "$bench format '$in' '$work/formatted.pdf'")" "$(ten "mutool clean -s '$in' '$work/theirs.pdf'")"
echo "  phases of one run (ours):"
"$bench" format "$in" "$work/formatted.pdf" 2>&1 >/dev/null | sed 's/^/    /'
echo "  the process start alone (ours, the usage message):"
/usr/bin/time -o "$work/start" -f '    %e s wall %U s user %S s system' "$bench" >/dev/null 2>&1 || true
tail -1 "$work/start"
qpdf --check "$work/formatted.pdf" > /dev/null
pdffonts "$work/formatted.pdf" | grep -q LiberationMono
