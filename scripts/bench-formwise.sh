#!/usr/bin/env bash
# Builds the release tree and times the form filler's field filling beside
# qpdf in one run, each side a whole process: a generated form of 2,000 text
# fields and 500 check boxes on 100 pages, every field given its value with
# its appearance written and the file saved (bench_formwise fill), against
# qpdf --generate-appearances on the same form with the same values set and
# NeedAppearances true. Both outputs must pass qpdf --check, and pdftotext
# and qpdf's field listing must agree on the values.
# Arguments: the runs of each side (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-alternate.sh

runs=${1:-5}
if [ -z "${VQ_BENCH_BUILD:-}" ]; then
  scripts/setup.sh
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$jobs" --target bench_formwise
fi
bench=${VQ_BENCH_BUILD:-build}/bin/bench_formwise

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" generate "$work/form.pdf" "$work/valued.pdf"

echo "Filling 2,000 text fields and 500 check boxes with their appearances and saving,"
echo "against qpdf --generate-appearances:"
alternate "$runs" "'$bench' fill '$work/form.pdf' '$work/ours.pdf'" \
  "qpdf --generate-appearances '$work/valued.pdf' '$work/theirs.pdf'"

for side in ours theirs; do
  qpdf --check "$work/$side.pdf" >/dev/null || { echo "qpdf --check refuses $side.pdf"; exit 1; }
  pdftotext "$work/$side.pdf" - | grep -o 'Field [0-9]* value' | sort > "$work/$side.txt"
  qpdf --json --json-key=acroform "$work/$side.pdf" | grep -c '"value": "/Yes"' > "$work/$side.ticked" || true
done
if cmp -s "$work/ours.txt" "$work/theirs.txt" && cmp -s "$work/ours.ticked" "$work/theirs.ticked"; then
  echo "  both pass qpdf --check; pdftotext shows the same $(wc -l < "$work/ours.txt") text values," \
    "and $(cat "$work/ours.ticked") boxes are ticked in each"
else
  echo "  the two outputs disagree on the values"
  exit 1
fi
