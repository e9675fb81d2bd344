#!/usr/bin/env bash
# Builds the release tree and times 20 digital IDs made and each written as
# a PKCS#12 file with a password, then the 20 files read into an empty
# store, beside openssl doing the same on the same subjects and passwords
# (openssl req -x509 -newkey rsa:2048 -nodes -days 1826 with openssl pkcs12
# -export, then openssl pkcs12 -in). Every file ours writes must read back
# with openssl pkcs12 -passin. Arguments: [count] (default 20) [runs]
# (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-alternate.sh

count=${1:-20}
runs=${2:-3}
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bench_digital_ids
ours=$PWD/build/bin/bench_digital_ids

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
theirs_make="set -e; rm -rf '$work/t'; mkdir -p '$work/t'; for i in \$(seq 0 $((count - 1))); do \
openssl req -x509 -newkey rsa:2048 -nodes -days 1826 -subj \"/CN=Person \$i/emailAddress=person\$i@example.org/C=DE\" \
-keyout '$work/t/k' -out '$work/t/c' 2>/dev/null; \
openssl pkcs12 -export -in '$work/t/c' -inkey '$work/t/k' -passout \"pass:p w \$i\" -out \"$work/t/\$i.pfx\"; done"
ours_make="rm -rf '$work/o' && '$ours' make '$work/o' $count"
theirs_import="set -e; for i in \$(seq 0 $((count - 1))); do \
openssl pkcs12 -in \"$work/t/\$i.pfx\" -passin \"pass:p w \$i\" -nodes -out /dev/null; done"
ours_import="rm -rf '$work/o/imported' && '$ours' import '$work/o' $count"

echo "make $count IDs and write each as PKCS#12:"
alternate "$runs" "$ours_make" "$theirs_make"
echo "read the $count files:"
alternate "$runs" "$ours_import" "$theirs_import"

bad=0
for i in $(seq 0 $((count - 1))); do
  openssl pkcs12 -in "$work/o/out/$i.pfx" -passin "pass:p w $i" -nodes -out /dev/null 2>/dev/null || { echo "file $i does not read back"; bad=1; }
done
[ "$bad" = 0 ] && echo "every file ours wrote reads back with openssl pkcs12 -passin"
exit "$bad"
