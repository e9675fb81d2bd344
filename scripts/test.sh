#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer tree and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=${VQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON
cmake --build build-asan -j "$jobs"
cd build-asan
ctest --output-on-failure -j "$jobs" "$@"
