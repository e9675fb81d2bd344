#!/usr/bin/env bash
# Builds the release tree and times the attachments pane's work beside qpdf
# and poppler's pdfdetach, each side a whole process, in one run:
#   - adding a 200 MB file to a small document and saving it, against
#     qpdf --add-attachment;
#   - listing a generated file of 2,000 embedded files and 1,000 attachment
#     annotations, against qpdf --list-attachments and pdfdetach -list;
#   - the peak memory (maximum resident set) of Open and Save of the 200 MB
#     attachment, against pdfdetach -save.
# Arguments: the runs of each pair (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-alternate.sh

runs=${1:-5}
if [ -z "${VQ_BENCH_BUILD:-}" ]; then
  scripts/setup.sh
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$jobs" --target bench_attachments
fi
bench=${VQ_BENCH_BUILD:-build}/bin/bench_attachments

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((200 * 1024 * 1024)) /dev/urandom > "$work/big.bin"
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj' \
  'trailer << /Size 4 /Root 1 0 R >>' > "$work/raw.pdf"
qpdf "$work/raw.pdf" "$work/small.pdf" 2>/dev/null || [ $? -eq 3 ]
"$bench" generate "$work/many.pdf"

echo "Adding a 200 MB file and saving:"
alternate "$runs" "'$bench' add '$work/small.pdf' '$work/big.bin' '$work/ours.pdf'" \
  "qpdf '$work/small.pdf' '$work/theirs.pdf' --add-attachment '$work/big.bin' --"

echo "Listing 2,000 embedded files and 1,000 attachment annotations, against qpdf --list-attachments:"
alternate "$runs" "'$bench' list '$work/many.pdf'" "qpdf --list-attachments '$work/many.pdf'"
echo "The same against pdfdetach -list:"
alternate "$runs" "'$bench' list '$work/many.pdf'" "pdfdetach -list '$work/many.pdf'"

peak() { /usr/bin/time -f '%M' -o "$work/mem" sh -c "$1" >/dev/null 2>&1; echo "$(( $(cat "$work/mem") / 1024 )) MB"; }
echo "Peak memory with the 200 MB attachment (maximum resident set):"
echo "  ours, Open: $(peak "'$bench' open '$work/ours.pdf' 0")"
echo "  ours, Save: $(peak "'$bench' save '$work/ours.pdf' 0 '$work/saved.bin'")"
echo "  pdfdetach -save: $(peak "pdfdetach -save 1 -o '$work/detached.bin' '$work/ours.pdf'")"
cmp "$work/big.bin" "$work/saved.bin" && cmp "$work/big.bin" "$work/detached.bin" && echo "  both copies equal the file"
