#!/bin/sh
# Starts a virtual display and prints "<server pid> :<display number>".
# The server picks a free number itself and reports it (-displayfd), so starts
# running side by side never race for one. A watcher stops the server when
# the process named by the first argument ends, even if that process is
# killed before it can stop the server itself. The server never resets: a
# reset when the last client leaves would refuse the next test that connects.
# Keys do not repeat: on a busy machine the server may see a simulated key's
# release after the repeat delay, and the key would be typed again and again.
# No GLX: nothing the tests run draws through OpenGL, and loading the
# software renderer for it was half of the server's start (each test of the
# real program starts a server of its own).
set -eu
owner=${1:?usage: StartDisplay.sh OWNER_PID}
dir=$(mktemp -d "${TMPDIR:-/tmp}/vqdisplay.XXXXXX")
(
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r -extension GLX 3>"$dir/number" >"$dir/log" 2>&1 &
  server=$!
  echo "$server" >"$dir/pid"
  while kill -0 "$owner" 2>/dev/null && kill -0 "$server" 2>/dev/null; do
    sleep 1
  done
  kill "$server" 2>/dev/null || true
) </dev/null >/dev/null 2>&1 &
# The number arrives, newline-terminated, once the server accepts clients.
tries=0
until grep -q '^[0-9][0-9]*$' "$dir/number" 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -gt 400 ] || { [ -s "$dir/pid" ] && ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; }; then
    echo "the virtual display did not start:" >&2
    cat "$dir/log" >&2 2>/dev/null || true
    [ -s "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null
    rm -rf "$dir"
    exit 1
  fi
  sleep 0.05
done
echo "$(cat "$dir/pid") :$(cat "$dir/number")"
rm -rf "$dir"
