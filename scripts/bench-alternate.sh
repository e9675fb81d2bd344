# Sourced by the bench-*.sh drivers: whole-process timing of two commands in
# turn with /usr/bin/time.
#
#   alternate RUNS 'COMMAND A' 'COMMAND B'
#
# runs each command once unmeasured, then A, B, A, B ... RUNS times each (each
# through sh -c), and prints every run and the medians of wall and CPU
# seconds (user + system, children included) with the ratios A / B of the
# medians; the last line is "ratio wall W cpu C".
alternate() {
  local runs=$1 a=$2 b=$3 i tf wa=() wb=() ca=() cb=()
  tf=$(mktemp)
  sh -c "$a" >/dev/null 2>&1 || true
  sh -c "$b" >/dev/null 2>&1 || true
  for i in $(seq 1 "$runs"); do
    /usr/bin/time -f '%e %U %S' -o "$tf" sh -c "$a" >/dev/null 2>&1 || echo "A failed in run $i" >&2
    read -r w u s < "$tf"; wa+=("$w"); ca+=("$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')")
    /usr/bin/time -f '%e %U %S' -o "$tf" sh -c "$b" >/dev/null 2>&1 || echo "B failed in run $i" >&2
    read -r w u s < "$tf"; wb+=("$w"); cb+=("$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')")
    echo "  run $i: ours ${wa[-1]} s wall ${ca[-1]} s cpu; theirs ${wb[-1]} s wall ${cb[-1]} s cpu"
  done
  rm -f "$tf"
  local mwa mwb mca mcb
  mwa=$(bench_median "${wa[@]}"); mwb=$(bench_median "${wb[@]}")
  mca=$(bench_median "${ca[@]}"); mcb=$(bench_median "${cb[@]}")
  echo "  medians: ours $mwa s wall $mca s cpu; theirs $mwb s wall $mcb s cpu"
  awk -v a="$mwa" -v b="$mwb" -v c="$mca" -v d="$mcb" 'BEGIN {printf "ratio wall %.2fx cpu %.2fx\n", a / b, c / d}'
}

bench_median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
