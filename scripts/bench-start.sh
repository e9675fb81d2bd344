#!/usr/bin/env bash
# Times start-up: from the process's start to the first page of a
# 1,000-page groff + ps2pdf file on screen (its first page carries a large
# red box; bench_start_watch reads the screen for it), with fresh settings
# every run, on one Xvfb display with openbox, the programs alternating:
# ours, Evince, ours with no plug-ins. Prints the medians and the ratios of
# medians. Evince is installed here when missing; nothing else needs it.
#
#   scripts/bench-start.sh [runs]      (default 5)
#
# VQ_BENCH_BUILD names the release tree to use (default build-rel);
# VQ_BENCH_NO_BUILD=1 uses it as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

if ! command -v evince >/dev/null; then
  apt-get install -y --no-install-recommends evince >/dev/null
fi
tree=${VQ_BENCH_BUILD:-build-rel}
if [ -z "${VQ_BENCH_NO_BUILD:-}" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_UNITY_BATCH=0 >/dev/null
  cmake --build "$tree" -j "${VQ_JOBS:-4}" --target VeltoPDF V5Annots V5PageEdit V5Stamper V5Watermarks V5PDF2Word V5Bookmarks V5Links V5CreatePDF V5SetSecurity Velto5_Optimizer V5Attachments V5ObjectTool V5Scan2PDF bench_start_watch >/dev/null
fi
bin=$PWD/$tree/bin

work=$(mktemp -d)
display_pid=; wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The document: 1,000 pages of text, a red box at the top of the first.
{
  printf '.ll 6.5i\n\\M[red]\\D'"'"'P 0 0 4i 0 0 2.5i -4i 0'"'"'\\M[]\n.sp 2.7i\n'
  for p in $(seq 1 1000); do
    echo "Page $p begins here."
    for l in $(seq 1 12); do
      echo "Line $l of page $p: plain words of a long report, set by groff and turned into PDF by Ghostscript."
    done
    [ "$p" -lt 1000 ] && echo ".bp"
  done
} > "$work/report.ms"
groff -Tps "$work/report.ms" | ps2pdf - "$work/report.pdf"
echo "document: $(pdfinfo "$work/report.pdf" | awk '/^Pages:/ {print $2}') pages"

# Ours with no plug-ins: the program and its libraries beside an empty
# plug-in folder.
mkdir -p "$work/bare/plug_ins"
cp "$bin/VeltoPDF" "$bin/libvpdf.so" "$bin/libvprender.so" "$work/bare/"

# One display with a window manager for every run; the server picks a free
# number itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
display_pid=$!
for _ in $(seq 1 100); do grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1

# One run of a program with fresh settings: its seconds to the red box.
run() {
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime" "$home/tmp"
  chmod 700 "$home/runtime"
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" VELTOPDF_CONFIG_DIR="$home/config" \
    VELTOPDF_DATA_DIR="$home/data" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    "$bin/bench_start_watch" 20000 60 "$@"
  rm -rf "$home"
  sleep 0.5
}

median() { printf '%s\n' "$@" | grep -v timeout | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

ours=(); evince=(); bare=(); ours_cpu=(); evince_cpu=(); bare_cpu=()
# Each run is read whole: a run read by its first line went on (its program's
# window still closing, its pause not taken) while the next one started.
run "$bin/VeltoPDF" "$work/report.pdf" >/dev/null   # warm the file cache
run evince "$work/report.pdf" >/dev/null
for i in $(seq 1 "$runs"); do
  read -r w c <<<"$(run "$bin/VeltoPDF" "$work/report.pdf")"; ours+=("$w"); ours_cpu+=("${c:-timeout}")
  read -r w c <<<"$(run evince "$work/report.pdf")"; evince+=("$w"); evince_cpu+=("${c:-timeout}")
  read -r w c <<<"$(run "$work/bare/VeltoPDF" "$work/report.pdf")"; bare+=("$w"); bare_cpu+=("${c:-timeout}")
  echo "run $i: ours ${ours[-1]} s (cpu ${ours_cpu[-1]}), Evince ${evince[-1]} s (cpu ${evince_cpu[-1]}), ours without plug-ins ${bare[-1]} s (cpu ${bare_cpu[-1]})"
done
mo=$(median "${ours[@]}"); me=$(median "${evince[@]}"); mb=$(median "${bare[@]}")
co=$(median "${ours_cpu[@]}"); ce=$(median "${evince_cpu[@]}"); cb=$(median "${bare_cpu[@]}")
echo "medians, clock: ours $mo s, Evince $me s, ours without plug-ins $mb s"
echo "medians, processor: ours $co s, Evince $ce s, ours without plug-ins $cb s"
awk -v o="$mo" -v e="$me" -v b="$mb" -v co="$co" -v ce="$ce" -v cb="$cb" 'BEGIN {
  printf "clock: ours / Evince %.2fx; ours / ours without plug-ins %.2fx\n", o / e, o / b
  printf "processor: ours / Evince %.2fx; ours / ours without plug-ins %.2fx\n", co / ce, co / cb }'
