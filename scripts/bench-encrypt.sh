#!/usr/bin/env bash
# Builds the release tree and times password profiles put on a generated
# 1,000-page file through the security plug-in and saved (AES-128 and
# RC4-128), then opening each result with the password and reading every
# page, against qpdf doing the same; then a certificate profile of 20
# recipients saved beside those, and its envelopes beside openssl cms.
# Arguments go to bench_encrypt ([pages]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_encrypt
build/bin/bench_encrypt "$@"
