#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer tree and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON
cmake --build build-asan -j "$jobs"

# One virtual display for the whole run, shared by the window tests; it stops
# when this script ends, however it ends.
if [ -z "${VQ_TEST_DISPLAY:-}" ]; then
  read -r display_pid VQ_TEST_DISPLAY < <(tests/tools/StartDisplay.sh $$)
  export VQ_TEST_DISPLAY
  trap 'kill "$display_pid" 2>/dev/null || true' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
fi

cd build-asan
ctest --output-on-failure -j "$jobs" "$@"
