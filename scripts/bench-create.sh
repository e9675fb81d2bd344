#!/usr/bin/env bash
# Times creating PDF files beside outside tools, each pair alternating in one
# run, and prints the ratios (ours / theirs, of medians) and output sizes at
# the end:
# - Combine Files of 30 PDFs of 20 pages and 30 JPEGs (its dialogs
#   scripted) beside img2pdf of the 30 JPEGs followed by
#   qpdf --empty --pages of all;
# - 10 office files through the converter (as Combine Files converts them)
#   beside one soffice --headless --convert-to pdf over the same 10
#   (skipped without soffice).
# img2pdf is installed here when missing; nothing else needs it.
# VQ_BENCH_BUILD names the release tree to use (default build-rel);
# VQ_BENCH_NO_BUILD=1 uses it as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/bench-alternate.sh
if ! command -v img2pdf >/dev/null; then
  apt-get install -y --no-install-recommends img2pdf >/dev/null
fi
tree=${VQ_BENCH_BUILD:-build-rel}
jobs=${VQ_JOBS:-4}
if [ -z "${VQ_BENCH_NO_BUILD:-}" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_UNITY_BATCH=0 >/dev/null
  cmake --build "$tree" -j "$jobs" --target bench_create >/dev/null
fi
bench=$PWD/$tree/bin/bench_create

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mixed" "$work/img" "$work/office" "$work/ours-tmp"

# Photographs of 1200 x 900 at 150 dpi, as a camera's JPEG would be kept.
"$bench" --make-pdfs 30 20 "$work/mixed"
for i in $(seq -w 1 30); do
  convert -size 1200x900 "plasma:red-blue" -units PixelsPerInch -density 150 -quality 85 "$work/mixed/photo$i.jpg"
done
pdfs=$(ls "$work/mixed"/*.pdf | tr '\n' ' ')
jpgs=$(ls "$work/mixed"/*.jpg | tr '\n' ' ')

echo "== Combine Files of 30 PDFs of 20 pages and 30 JPEGs: ours, then img2pdf + qpdf --empty --pages"
alternate 5 "rm -rf '$work/combined'; TMPDIR='$work/ours-tmp' exec '$bench' --combine '$work/combined' '$work/mixed'" \
  "img2pdf $jpgs -o $work/img/photos.pdf && qpdf --empty --pages $pdfs $work/img/photos.pdf -- $work/theirs-combined.pdf" \
  | tee "$work/combine.txt"
qpdf --check "$work/combined/binder.pdf" >/dev/null && echo "ours passes qpdf --check"
printf 'combined size: ours %s bytes, theirs %s bytes (%s pages, %s pages)\n' \
  "$(stat -c %s "$work/combined/binder.pdf")" "$(stat -c %s "$work/theirs-combined.pdf")" \
  "$(qpdf --show-npages "$work/combined/binder.pdf")" "$(qpdf --show-npages "$work/theirs-combined.pdf")"

if command -v soffice >/dev/null; then
  # Ten office documents of a few paragraphs, made by soffice itself.
  for i in $(seq -w 1 10); do
    {
      echo '<?xml version="1.0" encoding="UTF-8"?>'
      echo '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
      echo ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"'
      echo ' office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>'
      for p in $(seq 1 40); do echo "<text:p>Letter $i, paragraph $p: a few words of ordinary text to set.</text:p>"; done
      echo '</office:text></office:body></office:document>'
    } > "$work/office/letter$i.fodt"
  done
  profile="-env:UserInstallation=file://$work/profile"
  (cd "$work/office" && TMPDIR="$work/ours-tmp" soffice "$profile" --headless --norestore --convert-to docx \
     --outdir "$work/office" "$work/office"/*.fodt >/dev/null 2>&1)
  rm -f "$work/office"/*.fodt
  docs=$(ls "$work/office"/*.docx | tr '\n' ' ')
  echo "== 10 office files: ours (its own new LibreOffice profile each run), then one soffice over the 10"
  alternate 3 "rm -f '$work/office'/*.pdf; TMPDIR='$work/ours-tmp' exec '$bench' --office '$work/office'" \
    "TMPDIR=$work/ours-tmp exec soffice $profile --headless --norestore --convert-to pdf --outdir $work/theirs-office $docs" \
    | tee "$work/office.txt"
  ours=0; theirs=0
  for f in "$work/office"/*.docx; do
    ours=$((ours + $(stat -c %s "$f.pdf")))
    theirs=$((theirs + $(stat -c %s "$work/theirs-office/$(basename "${f%.docx}").pdf")))
  done
  echo "office PDFs' size: ours $ours bytes, theirs $theirs bytes"
else
  echo "soffice is not installed: no office comparison"
fi

echo
echo "== Ratios (ours / theirs, medians)"
echo "combine: $(tail -n 1 "$work/combine.txt")"
if [ -f "$work/office.txt" ]; then echo "office: $(tail -n 1 "$work/office.txt")"; fi
