#!/usr/bin/env bash
# Builds the release tree and times rendering every page of a generated
# 200-page file at 72 and 150 dpi against pdftoppm. Arguments go to
# bench_render ([pages] [file]).
#
#   scripts/bench-render.sh --small [folder]
#
# times instead a set of one- and two-page files of many producers (fonts
# embedded and not, composite and simple, pictures; bench/MakeSmallFiles.py
# makes it, into build/small-files unless a folder is given) one process per
# file: ours, pdftoppm and mutool draw, with their ratios. On such files
# start-up and font loading weigh most.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--small" ]; then scripts/setup.sh --corpus; else scripts/setup.sh; fi
jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${VQ_BENCH_BUILD:-build}
if [ "${1:-}" = "--small" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$jobs" --target bench_mixed bench_render_pages
  set_dir=${2:-$build/small-files}
  if [ ! -d "$set_dir" ]; then
    python3 bench/MakeSmallFiles.py "$set_dir"
  fi
  exec "$build"/bin/bench_mixed -m "$set_dir"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" --target bench_render
"$build"/bin/bench_render "$@"
