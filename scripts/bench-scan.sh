#!/usr/bin/env bash
# Times Scan to PDF beside outside tools, each pair alternating in one run,
# with SANE's test device alone in a private SANE_CONFIG_DIR, and prints the
# ratios (ours / theirs, of medians), the sizes of both outputs and the
# codecs' share:
# - colour: five feeder batches of ten pages (Color pattern, 300 dpi) with
#   JPEG 75 beside scanimage --batch (pnm), convert -quality 75 to JPEG and
#   img2pdf;
# - mono: the same pages Gray 1-bit with Group 4 beside scanimage --batch
#   (tiff), tiffcp -c g4 and img2pdf.
# Every output passes qpdf --check and pdfimages -list shows 300 ppi.
# VQ_BENCH_BUILD names the release tree to use (default build-rel);
# VQ_BENCH_NO_BUILD=1 uses it as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/bench-alternate.sh
tree=${VQ_BENCH_BUILD:-build-rel}
jobs=${VQ_JOBS:-4}
if [ -z "${VQ_BENCH_NO_BUILD:-}" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_UNITY_BATCH=0 >/dev/null
  cmake --build "$tree" -j "$jobs" --target bench_scan >/dev/null
fi
bench=$PWD/$tree/bin/bench_scan

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sane" "$work/tmp" "$work/theirs"
echo test > "$work/sane/dll.conf"
cp /etc/sane.d/test.conf "$work/sane/"
export SANE_CONFIG_DIR=$work/sane
export TMPDIR=$work/tmp

# scanimage gives one batch of ten pages a call, as our five batches do.
theirs_colour="rm -f $work/theirs/*; cd $work/theirs && for b in 1 2 3 4 5; do \
scanimage -d test:0 --source 'Automatic Document Feeder' --mode Color --resolution 300 \
--test-picture 'Color pattern' --batch=p\$b-%02d.pnm --format=pnm >/dev/null 2>&1; done; \
for f in p*.pnm; do convert \$f -quality 75 -density 300 -units PixelsPerInch \${f%.pnm}.jpg; done; \
img2pdf p*.jpg -o $work/theirs-colour.pdf"
theirs_mono="rm -f $work/theirs/*; cd $work/theirs && for b in 1 2 3 4 5; do \
scanimage -d test:0 --source 'Automatic Document Feeder' --mode Gray --depth 1 --resolution 300 \
--test-picture 'Color pattern' --batch=p\$b-%02d.tif --format=tiff >/dev/null 2>&1; done; \
for f in p*.tif; do tiffcp -c g4 \$f g4-\$f; done; img2pdf g4-p*.tif -o $work/theirs-mono.pdf"

for kind in colour mono; do
  arg=$([ $kind = colour ] && echo color || echo mono)
  echo "== 50 pages, $kind: ours, then theirs"
  alternate 3 "exec '$bench' --ours $arg '$work/ours-$kind.pdf'" \
    "$([ $kind = colour ] && echo "$theirs_colour" || echo "$theirs_mono")" | tee "$work/$kind.txt"
  for f in "$work/ours-$kind.pdf" "$work/theirs-$kind.pdf"; do
    qpdf --check "$f" >/dev/null && echo "$(basename "$f") passes qpdf --check"
    echo "$(basename "$f"): $(qpdf --show-npages "$f") pages, $(stat -c %s "$f") bytes," \
      "ppi $(pdfimages -list "$f" | awk 'NR > 2 {print $13}' | sort -u | tr '\n' ' ')" \
      "enc $(pdfimages -list "$f" | awk 'NR > 2 {print $9}' | sort -u | tr '\n' ' ')"
  done
  "$bench" --codecs $arg
done

echo
echo "== Ratios (ours / theirs, medians)"
echo "colour: $(tail -n 1 "$work/colour.txt")"
echo "mono: $(tail -n 1 "$work/mono.txt")"
