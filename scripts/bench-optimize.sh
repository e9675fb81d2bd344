#!/usr/bin/env bash
# Builds the release tree and times the optimizer, one process a file, with
# every option off and with every option on, beside Ghostscript's
# pdfwrite (/ebook) and qpdf's rewrite with object streams, on generated
# files (1,000 pages of text and fonts, 100 pages of one large photograph
# each, 5,000 pages of annotations and bookmarks) and on any PDF files
# given as arguments. Prints each run and the ratios of the medians
# (scripts/bench-alternate.sh), then a table of output sizes; every output is checked with qpdf --check.
# BUILD_DIR (default build) and JOBS (default the processors) choose the
# tree and the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "$build" = build ]; then
  scripts/setup.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$jobs" --target bench_optimize
bench="$PWD/$build/bin/bench_optimize"

work=$(mktemp -d "${TMPDIR:-/tmp}/vq-bench-optimize-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bench" make-text 1000 "$work/text.pdf"
"$bench" make-annots 5000 "$work/annots.pdf"
# One 2,480 x 3,508 colour photograph (A4 at 300 dpi): a gradient with
# shapes, as JPEG, on each of 100 pages.
convert -size 2480x3508 gradient:'#204080-#f0a040' \
  -fill '#c03030' -draw 'circle 1240,1500 1240,2300' \
  -fill '#30a050' -draw 'rectangle 300,2600 2100,3200' \
  -attenuate 0.4 +noise Gaussian -quality 90 "$work/photo.jpg"
photos=()
for _ in $(seq 100); do photos+=("$work/photo.jpg"); done
img2pdf "${photos[@]}" -o "$work/photos.pdf"

. scripts/bench-alternate.sh
inputs=("$work/text.pdf" "$work/photos.pdf" "$work/annots.pdf" "$@")
rows=()
for in in "${inputs[@]}"; do
  name=$(basename "$in" .pdf)
  out="$work/out-$name"
  mkdir -p "$out"
  echo "== $name: ours with everything on, beside gs -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook"
  alternate 3 "'$bench' all '$in' '$out/all.pdf'" \
    "gs -q -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -o '$out/gs.pdf' '$in'"
  echo "== $name: ours with everything off, beside qpdf --object-streams=generate --compress-streams=y"
  alternate 3 "'$bench' none '$in' '$out/none.pdf'" \
    "qpdf --object-streams=generate --compress-streams=y '$in' '$out/qpdf.pdf'"
  for f in none all gs qpdf; do
    if ! qpdf --check "$out/$f.pdf" > /dev/null 2>&1; then
      echo "qpdf --check fails on $name/$f.pdf" >&2
      qpdf --check "$out/$f.pdf" 2>&1 | tail -3 >&2 || true
    fi
  done
  rows+=("$(printf '%-12s %12d %12d %12d %12d %12d' "$name" "$(stat -c %s "$in")" \
    "$(stat -c %s "$out/none.pdf")" "$(stat -c %s "$out/all.pdf")" \
    "$(stat -c %s "$out/gs.pdf")" "$(stat -c %s "$out/qpdf.pdf")")")
done
echo
printf '%-12s %12s %12s %12s %12s %12s\n' file input ours-none ours-all gs-ebook qpdf-objstm
printf '%s\n' "${rows[@]}"
