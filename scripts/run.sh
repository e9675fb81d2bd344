#!/usr/bin/env bash
# Installs what is missing, builds the program tree and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_BUILD_TESTS=OFF
cmake --build build -j "$jobs"

if [ -x build/bin/VeltoPDF ]; then
  exec build/bin/VeltoPDF "$@"
fi

echo "The main program VeltoPDF is not built yet. Built so far in build/bin:"
find build/bin -maxdepth 2 -type f \( -name '*.so' -o -name '*.vpp' -o -perm -u+x \) | sort
