#!/bin/sh
# Runs a window test binary on a virtual display: the one the test run shares
# (VQ_TEST_DISPLAY, started by scripts/test.sh), or, when there is none or
# the test asks for its own (VQ_OWN_DISPLAY=1), one started for this test
# alone and stopped when it ends. Listing the tests needs no display.
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac
# The toolkit keeps memory until exit, so leaks are not checked (a caller's
# own options come after and win); no accessibility bus, and X11 even where a
# Wayland session is around.
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
NO_AT_BRIDGE=1
GDK_BACKEND=x11
export ASAN_OPTIONS NO_AT_BRIDGE GDK_BACKEND
if [ -n "${VQ_TEST_DISPLAY:-}" ] && [ "${VQ_OWN_DISPLAY:-0}" != 1 ]; then
  DISPLAY=$VQ_TEST_DISPLAY
  export DISPLAY
  exec "$@"
fi
started=$("$(dirname "$0")/StartDisplay.sh" $$) || exit 1
server=${started%% *}
DISPLAY=${started#* }
export DISPLAY
trap 'kill "$server" 2>/dev/null' EXIT
trap 'exit 143' TERM INT HUP
"$@"
status=$?
exit "$status"
