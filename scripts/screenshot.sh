#!/usr/bin/env bash
# Starts a sample window (a template dialog, the tabbed dialog with header and
# file strip, or the main frame with its ribbon, tab groups and status bar
# panes) on a virtual display and saves a PNG of what
# a user would see. Usage: scripts/screenshot.sh dialog|tabs|frame out.png
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 dialog|tabs|frame out.png" >&2
  exit 2
fi
out=$(realpath -m "$2")
cd "$(dirname "$0")/.."
tree=${VQ_BUILD_TREE:-build-asan}
if [ ! -f "$tree/build.ninja" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON
fi
cmake --build "$tree" --target vq_ui_preview
ASAN_OPTIONS=detect_leaks=0 NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$tree/bin/vq_ui_preview" "$1" "$out"
echo "saved $out"
