#!/usr/bin/env bash
# Installs what is missing, builds the program tree and starts the main
# program on the given files, or on the sample document the build made.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BUILD_TESTS=OFF
cmake --build build -j "$jobs"

if [ -x build/bin/VeltoPDF ]; then
  if [ $# -eq 0 ] && [ -f build/sample/sample.pdf ]; then
    exec build/bin/VeltoPDF "$PWD/build/sample/sample.pdf"
  fi
  exec build/bin/VeltoPDF "$@"
fi

echo "The main program VeltoPDF is not built yet. Built so far in build/bin:"
find build/bin -maxdepth 2 -type f \( -name '*.so' -o -name '*.vpp' -o -perm -u+x \) | sort
