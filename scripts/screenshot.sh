#!/usr/bin/env bash
# Starts a sample window (a template dialog, the tabbed dialog with header and
# file strip, or the main frame with its ribbon, tab groups and status bar
# panes), or the real program on files, on a virtual display and saves a PNG
# of what a user would see.
# Usage: scripts/screenshot.sh dialog|tabs|frame out.png
#        scripts/screenshot.sh program out.png file.pdf...
# The program runs with settings and data folders of its own, so nothing of
# the user's is read or written.
set -euo pipefail
usage() {
  echo "usage: $0 dialog|tabs|frame out.png" >&2
  echo "       $0 program out.png file.pdf..." >&2
  exit 2
}
[ $# -ge 2 ] || usage
mode=$1
out=$(realpath -m "$2")
shift 2
if [ "$mode" = program ]; then
  [ $# -ge 1 ] || usage
  files=()
  for f in "$@"; do files+=("$(realpath -m "$f")"); done
else
  [ $# -eq 0 ] || usage
fi
cd "$(dirname "$0")/.."
tree=${VQ_BUILD_TREE:-build-asan}
if [ ! -f "$tree/build.ninja" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON
fi
export ASAN_OPTIONS=detect_leaks=0 NO_AT_BRIDGE=1 GDK_BACKEND=x11
if [ "$mode" != program ]; then
  cmake --build "$tree" --target vq_ui_preview
  xvfb-run -a -s "-screen 0 1280x1024x24" "$tree/bin/vq_ui_preview" "$mode" "$out"
  echo "saved $out"
  exit 0
fi

cmake --build "$tree" --target vq_ui_preview VeltoPDF vpdf vprender
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/runtime" "$home/config" "$home/data" "$home/xdg-config" "$home/xdg-data"
chmod 700 "$home/runtime"
# The desktop's MIME defaults are the program's own too; the question
# whether it should become the default PDF viewer is turned off, so the
# picture shows the files.
prefs="$home/data/Velto PDF/Professional/5.0"
mkdir -p "$prefs"
printf '<</kPreferences [/c <<\t/kPrefAlwaysShowDefaultPDFViewerDlg [/b false]\r\n>>]\r\n>>' \
  > "$prefs/VeltoPDFApp.cnf"
# The program and the capture share one display; the capture waits until
# the program's windows have settled, then the program is asked to end.
XDG_RUNTIME_DIR="$home/runtime" VELTOPDF_CONFIG_DIR="$home/config" VELTOPDF_DATA_DIR="$home/data" \
XDG_CONFIG_HOME="$home/xdg-config" XDG_DATA_HOME="$home/xdg-data" TMPDIR="$home" \
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" "${@:3}" & program=$!
  "$2" screen "$0"; status=$?
  # A modal dialog (a password prompt) holds the program inside start-up,
  # where the end request waits: it is killed after a while.
  kill -TERM $program 2>/dev/null || true
  for i in $(seq 50); do kill -0 $program 2>/dev/null || break; sleep 0.2; done
  kill -KILL $program 2>/dev/null || true
  wait $program 2>/dev/null || true
  exit $status' "$out" "$PWD/$tree/bin/VeltoPDF" "$PWD/$tree/bin/vq_ui_preview" "${files[@]}"
echo "saved $out"
