#!/usr/bin/env bash
# Builds the release tree and times converting a generated 100-page file of
# text and pictures to a .docx package, and one of 200 pages; then the whole
# conversion process beside pdftotext on the same file and beside
# LibreOffice's PDF import writing a .docx (skipped without soffice or its
# PDF import). Arguments go to bench_pdf2word ([pages]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_pdf2word
build/bin/bench_pdf2word "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pdf="$work/text-100.pdf"
build/bin/bench_pdf2word --make "${1:-100}" "$pdf"
. scripts/bench-alternate.sh
ours="build/bin/bench_pdf2word --convert '$pdf' '$work/ours.docx'"
echo "whole process, ours to .docx, then pdftotext:"
alternate 5 "$ours" "pdftotext '$pdf' '$work/out.txt'"
office="soffice -env:UserInstallation=file://$work/profile --headless --infilter=writer_pdf_import --convert-to docx --outdir '$work/office' '$pdf'"
if command -v soffice >/dev/null && sh -c "$office" >/dev/null 2>&1 && [ -s "$work/office/text-100.docx" ]; then
  echo "whole process, ours to .docx, then soffice --infilter=writer_pdf_import --convert-to docx:"
  alternate 3 "$ours" "$office"
else
  echo "LibreOffice or its PDF import is missing: no comparison with it"
fi
