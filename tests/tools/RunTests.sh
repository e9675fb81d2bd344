#!/usr/bin/env bash
# Runs a test binary whose leaks are checked.
#
# The sanitizer runtime of GCC 13 and older takes a thread-local block of a
# loaded library whose address happens to sit 16 bytes into a page for the
# block of a glibc older than 2.25, and reads the two words before it as the
# range to scan; the leak checker's tracer then crashes at exit ("Tracer
# caught signal 11") after every test has passed. Not following those
# blocks ends that; an outside ASAN_OPTIONS may still turn it on again.
#
# Should the tracer crash all the same, the run is run again after a rest,
# and when it crashes once more, a last time without the leak check, saying
# so. Any other failure stands.
export ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac
# The output is kept in a file already unlinked, so a run killed at its time
# limit leaves nothing behind; tee opens it anew, emptied, for each run, so a
# later run is judged by its own output alone.
log=$(mktemp) || exec "$@"
exec 3>"$log"
rm -f "$log"
for attempt in 1 2; do
  "$@" 2>&1 | tee /dev/fd/3
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || ! awk '
      /Tracer caught signal/ { tracer = 1 }
      /LeakSanitizer has encountered a fatal error/ { fatal = 1 }
      /\[  FAILED  \]|ERROR: (Address|Leak)Sanitizer|runtime error:/ { failed = 1 }
      END { exit !(tracer && fatal && !failed) }' </dev/fd/3; then
    exit "$status"
  fi
  if [ "$attempt" -eq 1 ]; then
    echo "The leak checker's tracer crashed after the tests passed; running them again."
    sleep 2
  fi
done
echo "The leak checker's tracer crashed again; running the tests without the leak check."
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" exec "$@"
