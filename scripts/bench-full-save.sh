#!/usr/bin/env bash
# Builds the release tree and saves unchanged files in full, holding each
# copy against its original under poppler (pages 1-3 at 50 dpi to the pixel,
# and pdftotext). Given no files it takes the test fixtures, the files the
# tests' generators leave in build/produced-corpus when made, and the
# sample document. Arguments go to bench_full_save ([--pages N] [--dpi D]
# [--report FILE] file.pdf ...).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_full_save sample_pdf
files=()
for a in "$@"; do
  case "$a" in *.pdf) files+=("$a") ;; esac
done
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find tests/fixtures build/produced-corpus build/sample -name '*.pdf' 2>/dev/null | sort)
fi
options=()
for a in "$@"; do
  case "$a" in *.pdf) ;; *) options+=("$a") ;; esac
done
build/bin/bench_full_save --report build/full-save-report.txt "${options[@]}" "${files[@]}"
