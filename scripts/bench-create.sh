#!/usr/bin/env bash
# Builds the release tree and times creating PDF files beside outside tools,
# each pair in one farm-bench run:
# - 100 JPEGs, one PDF each: our image writer beside one img2pdf per file;
# - 20 .docx files through the converter beside one soffice per file and one
#   soffice for all 20 (skipped without soffice);
# - 50 PDFs of 20 pages merged pairwise beside qpdf --empty --pages;
# - Combine Files of 30 PDFs of 20 pages and 30 JPEGs (its dialogs scripted)
#   beside img2pdf of the JPEGs followed by qpdf --empty --pages of all 60.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_create
bench=build/bin/bench_create

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/jpg" "$work/docx" "$work/pdf" "$work/mixed" "$work/img"

for i in $(seq -w 1 100); do
  convert -size 1200x900 "plasma:red-blue" -units PixelsPerInch -density 150 -quality 85 "$work/jpg/photo$i.jpg"
done
"$bench" --make-pdfs 50 20 "$work/pdf"

echo "100 JPEGs to one PDF each: ours, then img2pdf per file:"
farm-bench -n 5 --timeout 900 --vs "sh -c 'for f in $work/jpg/*.jpg; do img2pdf \"\$f\" -o \"\$f.i.pdf\"; done'" -- \
  "$bench" --images "$work/jpg"

files=$(ls "$work/pdf"/*.pdf | tr '\n' ' ')
echo "50 PDFs of 20 pages merged: ours pairwise, then qpdf --empty --pages:"
farm-bench -n 5 --timeout 900 --vs "qpdf --empty --pages $files -- $work/qpdf-merged.pdf" -- \
  "$bench" --merge "$work/merged.pdf" "$work/pdf"

"$bench" --make-pdfs 30 20 "$work/mixed"
for i in $(seq -w 1 30); do cp "$work/jpg/photo0$i.jpg" "$work/mixed/photo$i.jpg"; done
mixed=$(ls "$work/mixed"/*.pdf | tr '\n' ' ')
images=$(for f in "$work/mixed"/*.jpg; do printf '%s ' "$work/img/$(basename "$f").pdf"; done)
echo "Combine Files of 30 PDFs and 30 JPEGs: ours, then img2pdf per JPEG and qpdf --empty --pages of all 60:"
farm-bench -n 5 --timeout 900 \
  --vs "sh -c 'for f in $work/mixed/*.jpg; do img2pdf \"\$f\" -o \"$work/img/\$(basename \"\$f\").pdf\"; done; qpdf --empty --pages $mixed $images -- $work/qpdf-combined.pdf'" -- \
  sh -c "rm -rf '$work/combined'; exec '$bench' --combine '$work/combined' '$work/mixed'"

if command -v soffice >/dev/null; then
  cat > "$work/letter.fodt" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p>A letter of a few words.</text:p></office:text></office:body>
</office:document>
EOF
  profile="-env:UserInstallation=file://$work/profile"
  soffice "$profile" --headless --norestore --convert-to docx --outdir "$work" "$work/letter.fodt" >/dev/null 2>&1
  for i in $(seq -w 1 20); do cp "$work/letter.docx" "$work/docx/letter$i.docx"; done
  echo "20 .docx files through the converter, then one soffice per file:"
  farm-bench -n 3 --timeout 3600 \
    --vs "sh -c 'for f in $work/docx/*.docx; do soffice $profile --headless --norestore --convert-to pdf --outdir $work/own \"\$f\"; done'" -- \
    "$bench" --office "$work/docx"
  echo "20 .docx files through the converter, then one soffice for all 20:"
  farm-bench -n 3 --timeout 3600 \
    --vs "sh -c 'soffice $profile --headless --norestore --convert-to pdf --outdir $work/own $work/docx/*.docx'" -- \
    "$bench" --office "$work/docx"
else
  echo "soffice is not installed: no office comparison"
fi
