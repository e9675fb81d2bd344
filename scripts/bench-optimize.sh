#!/usr/bin/env bash
# Builds the release tree and runs the optimizer, one process a file, with
# the dialog's first settings (nothing removed, images at 50 %), beside
# Ghostscript's pdfwrite (/ebook) and qpdf's compact rewrite (object
# streams, Flate everywhere, Flate compressed anew), on files made here:
# text (our generator's 1,000 pages, Ghostscript's from PostScript, qpdf's
# compact rewrite of that, groff's and LibreOffice's), photographs drawn by
# ImageMagick and put in pages by img2pdf (a dozen different ones, with and
# without an ICC profile per image, and Ghostscript's rewrite that shares
# one profile; and, as the worst case for any codec, four of pure noise over
# a gradient), a PNG drawing and many small images at 72 pixels per inch
# (with ALL=1 also 5,000 pages of annotations and bookmarks, which take
# Ghostscript half an hour on a busy machine); and on any PDF files given
# as arguments. Times are
# farm-bench's, ours against each other program in turn; then a table of
# the output sizes with the ratios ours / gs and ours / qpdf, their
# medians, and the outputs larger than their inputs (there should be
# none). Every output is checked with qpdf --check. With ALL=1 every option
# is also timed once on. BUILD_DIR (default build) and JOBS (default the
# processors) choose the tree and the build's parallelism; RUNS (default
# 3) the timed runs of each command.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
runs=${RUNS:-3}
if [ "$build" = build ]; then
  scripts/setup.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$jobs" --target bench_optimize
bench="$PWD/$build/bin/bench_optimize"

extra=()
for f in "$@"; do extra+=("$(realpath "$f")"); done
work=$(mktemp -d "${TMPDIR:-/tmp}/vq-bench-optimize-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bench" make-text 1000 text.pdf
[ "${ALL:-0}" = 1 ] && "$bench" make-annots 5000 annots.pdf

# Ghostscript's text: 200 pages of 50 lines in Helvetica.
{
  echo '%!PS'
  echo '/Helvetica findfont 11 scalefont setfont'
  for p in $(seq 200); do
    for l in $(seq 50); do
      echo "72 $((760 - 13 * l)) moveto (Page $p line $l: words of a plain report to find again) show"
    done
    echo showpage
  done
} > text.ps
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o gs-text.pdf text.ps
qpdf --object-streams=generate --compress-streams=y gs-text.pdf qpdf-text.pdf

# groff's text: 60 pages of numbered paragraphs in its Times.
{
  echo '.TL'
  echo 'A plain report'
  for p in $(seq 400); do
    echo '.PP'
    echo "Paragraph $p holds words of a plain report to find again, set by groff in its own fonts, long enough to wrap over lines."
  done
} > report.ms
groff -ms -Tpdf report.ms > groff-text.pdf
# LibreOffice's text: the same words as a text document, its fonts embedded.
sed -n 's/^Paragraph/Paragraph/p' report.ms > report.txt
libreoffice -env:UserInstallation="file://$work/lo-profile" --headless --convert-to pdf --outdir "$work" report.txt > /dev/null 2>&1 || true
[ -s report.pdf ] && mv report.pdf lo-text.pdf

# Photographs: a dozen different ones, 2000 by 1500 at 300 dpi, JPEG.
photos=(); icc=()
for i in $(seq 12); do
  convert -size 2000x1500 plasma:fractal -seed "$i" -blur 0x3 -quality 90 -density 300 -units PixelsPerInch "photo$i.jpg"
  convert "photo$i.jpg" -profile /usr/share/color/icc/ghostscript/srgb.icc "icc$i.jpg"
  photos+=("photo$i.jpg"); icc+=("icc$i.jpg")
done
img2pdf "${photos[@]}" -o photos.pdf
img2pdf "${icc[@]}" -o icc-each.pdf
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/prepress -o icc-shared.pdf icc-each.pdf
# Noise over a gradient: A4 at 300 dpi, JPEG.
for i in 1 2 3 4; do
  convert -size 2480x3508 gradient:"#2040$((i * 20))-#f0a0$((i * 10))" \
    -fill '#c03030' -draw "circle 1240,$((1000 + 300 * i)) 1240,2300" \
    -fill '#30a050' -draw 'rectangle 300,2600 2100,3200' \
    -attenuate 0.4 +noise Gaussian -quality 90 -density 300 -units PixelsPerInch "noise$i.jpg"
done
img2pdf noise1.jpg noise2.jpg noise3.jpg noise4.jpg -o noise.pdf
# A PNG drawing (Flate with a predictor) at 300 dpi.
convert -size 2480x3508 xc:white -fill '#c03030' -draw 'circle 1240,1500 1240,2300' \
  -fill '#3050a0' -draw 'rectangle 300,2600 2100,3200' -depth 8 -alpha off -density 300 -units PixelsPerInch drawing.png
img2pdf drawing.png drawing.png drawing.png -o png.pdf
# 300 small images at 72 pixels per inch, one a page.
small=()
for i in $(seq 300); do
  convert -size 32x32 plasma:fractal -seed "$i" -depth 8 -alpha off -density 72 -units PixelsPerInch "small$i.png"
  small+=("small$i.png")
done
img2pdf "${small[@]}" -o small.pdf

inputs=(text.pdf gs-text.pdf qpdf-text.pdf groff-text.pdf)
[ -s lo-text.pdf ] && inputs+=(lo-text.pdf)
inputs+=(photos.pdf noise.pdf icc-each.pdf icc-shared.pdf png.pdf small.pdf)
[ "${ALL:-0}" = 1 ] && inputs+=(annots.pdf)
inputs+=(${extra[@]+"${extra[@]}"})
gsopts='-q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook'
qpdfopts='--object-streams=generate --compress-streams=y --recompress-flate'
rows=()
for in in "${inputs[@]}"; do
  name=$(basename "$in" .pdf)
  in=$(realpath "$in")
  out="$work/out-$name"
  mkdir -p "$out"
  echo "== $name ($(stat -c %s "$in") bytes): ours (first settings) against gs /ebook"
  farm-bench -n "$runs" --timeout 3000 --vs "gs $gsopts -o $out/gs.pdf $in" -- "$bench" default "$in" "$out/ours.pdf" |
    grep -E '^(A|B|A/B) (wall|cpu)' || true
  echo "== $name: ours (first settings) against qpdf $qpdfopts"
  farm-bench -n "$runs" --timeout 3000 --vs "qpdf $qpdfopts $in $out/qpdf.pdf" -- "$bench" default "$in" "$out/ours.pdf" |
    grep -E '^(A|B|A/B) (wall|cpu)' || true
  if [ "${ALL:-0}" = 1 ]; then
    echo "== $name: ours with every option on"
    /usr/bin/time -f '  %e s wall' "$bench" all "$in" "$out/all.pdf" > /dev/null
  fi
  for f in ours gs qpdf; do
    if ! qpdf --check "$out/$f.pdf" > /dev/null 2>&1; then
      echo "qpdf --check fails on $name/$f.pdf" >&2
      qpdf --check "$out/$f.pdf" 2>&1 | tail -3 >&2 || true
    fi
  done
  rows+=("$name $(stat -c %s "$in") $(stat -c %s "$out/ours.pdf") $(stat -c %s "$out/gs.pdf") $(stat -c %s "$out/qpdf.pdf")")
done
echo
printf '%s\n' "${rows[@]}" | awk '
  BEGIN { printf "%-14s %12s %12s %12s %12s %9s %9s\n", "file", "input", "ours", "gs-ebook", "qpdf", "ours/gs", "ours/qpdf" }
  {
    g = $3 / $4; q = $3 / $5; rg[NR] = g; rq[NR] = q
    printf "%-14s %12d %12d %12d %12d %9.3f %9.3f\n", $1, $2, $3, $4, $5, g, q
    if ($3 > $2) larger = larger " " $1
  }
  function median(v, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  END {
    printf "median ours/gs %.3f, median ours/qpdf %.3f\n", median(rg, NR), median(rq, NR)
    print "outputs larger than their inputs:" (larger == "" ? " none" : larger)
  }'
