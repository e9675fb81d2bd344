#!/usr/bin/env bash
# Holds tools/RunTests.sh to its word: every run leaves the thread-local
# blocks of loaded libraries unfollowed; a run whose only fault is the leak
# checker's tracer crash is run again, and after a second such crash run
# without the leak check; every other run's status and output come through
# as they are.
set -u
launcher="$(dirname "$0")/tools/RunTests.sh"
# The launcher turns the leak check off by this variable: none from outside.
unset ASAN_OPTIONS
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fails=0

# A fake test binary: prints $2, exits with $1; with a third argument it
# passes from its second run on (counted in that file), or with a fourth
# prints that and fails; with leaks not checked it passes.
cat >"$work/fake" <<'FAKE'
#!/usr/bin/env bash
case ":${ASAN_OPTIONS:-}:" in
  *:detect_leaks=0:*) echo "leaks not checked"; exit 0 ;;
esac
case ":${ASAN_OPTIONS:-}:" in
  *:intercept_tls_get_addr=0:*) ;;
  *) echo "thread-local blocks followed"; exit 3 ;;
esac
if [ $# -ge 3 ]; then
  n=$(( $(cat "$3" 2>/dev/null || echo 0) + 1 )); echo "$n" >"$3"
  if [ "$n" -ge 2 ] && [ $# -ge 4 ]; then printf '%b\n' "$4"; exit 1; fi
  if [ "$n" -ge 2 ]; then echo "second run"; exit 0; fi
fi
printf '%b\n' "$2"
exit "$1"
FAKE
chmod +x "$work/fake"

tracer='[  PASSED  ] 3 tests.\nTracer caught signal 11: addr=0x1820\n==7==LeakSanitizer has encountered a fatal error.'
# expected status | output it must hold | fake's status | fake's output | counter | later runs' output
cases=(
  "0|second run|1|$tracer|$work/count1"
  "1|Aborted|1|$tracer|$work/count6|Aborted"
  "0|leaks not checked|1|$tracer|"
  "1|Tracer caught|1|[  FAILED  ] 1 test, listed below:\nTracer caught signal 11\nLeakSanitizer has encountered a fatal error.|$work/count2"
  "1|detected memory leaks|1|ERROR: LeakSanitizer: detected memory leaks|$work/count3"
  "1|Tracer caught|1|Tracer caught signal 11 in a line of its own|$work/count4"
  "1|fatal error|1|==7==LeakSanitizer has encountered a fatal error.|$work/count5"
  "0|all good|0|all good|"
  "42|broken|42|broken|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want holds status text counter later <<<"$c"
  args=("$work/fake" "$status" "$text")
  if [ -n "$counter" ]; then args+=("$counter"); fi
  if [ -n "$later" ]; then args+=("$later"); fi
  out=$("$launcher" "${args[@]}" 2>&1)
  got=$?
  if [ "$got" -ne "$want" ] || ! grep -qF -- "$holds" <<<"$out"; then
    echo "FAIL: fake '$text' (status $status): got $got, want $want holding '$holds'; output:"
    echo "$out"
    fails=1
  fi
done
# Listing tests runs the binary alone, its output untouched.
if [ "$("$launcher" "$work/fake" 0 listed "$work/count-list" --gtest_list_tests)" != "listed" ]; then
  echo "FAIL: listing tests"
  fails=1
fi
exit "$fails"
