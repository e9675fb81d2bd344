#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer tree and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON
cmake --build build-asan -j "$jobs"

# One virtual display for the whole run, shared by the window tests, and a
# fresh temporary folder for the run; both go when this script ends, however
# it ends.
display_pid=
run_tmp=
on_exit() {
  if [ -n "$display_pid" ]; then kill "$display_pid" 2>/dev/null || true; fi
  if [ -n "$run_tmp" ]; then rm -rf "$run_tmp"; fi
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
if [ -z "${VQ_TEST_DISPLAY:-}" ]; then
  read -r display_pid VQ_TEST_DISPLAY < <(tests/tools/StartDisplay.sh $$)
  export VQ_TEST_DISPLAY
fi
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/vq-test-run.XXXXXX")
# As open as /tmp: tests that act as another user reach their folders in it.
chmod 1777 "$run_tmp"

cd build-asan
status=0
# ctest counts thirds of a core (tests/CMakeLists.txt): three processors a core.
TMPDIR=$run_tmp ctest --output-on-failure -j "$((3 * jobs))" "$@" || status=$?

# Tests and the program they run leave nothing in the temporary folder. A
# test killed at its time limit has its folder removed by a watcher of its
# own, which may still be at work: one look again after a moment.
left=$(find "$run_tmp" -mindepth 1 -maxdepth 1)
if [ -n "$left" ]; then
  sleep 2
  left=$(find "$run_tmp" -mindepth 1 -maxdepth 1)
fi
if [ -n "$left" ]; then
  echo "The run left $(printf '%s\n' "$left" | wc -l) entries in its temporary folder:" >&2
  printf '%s\n' "$left" | sort | while IFS= read -r entry; do
    du -sh -- "$entry" 2>/dev/null | sed "s|$run_tmp/||" >&2 || true
  done
  if [ "$status" -eq 0 ]; then status=1; fi
fi
exit "$status"
