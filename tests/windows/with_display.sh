#!/usr/bin/env bash
# Runs a command with DISPLAY set to an X server of its own (Xvfb on a free
# display number), for Windows programs under Wine in the prefix PREFIX.
# Wine binds a prefix's running session to the display it started on, so
# the session is ended before the command (one may linger from a run
# without this display) and after it (before the X server goes).
# Usage: with_display.sh PREFIX COMMAND [ARGUMENT...]
set -euo pipefail
prefix=$(realpath -m "$1")
shift

end_wine_session() { WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; }

log=$(mktemp "${TMPDIR:-/tmp}/kanaro-xvfb.XXXXXX")
display_file=$(mktemp "${TMPDIR:-/tmp}/kanaro-display.XXXXXX")
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$display_file" 2>"$log" &
xvfb_pid=$!
stop() {
  end_wine_session
  kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -f "$log" "$display_file"
}
trap stop EXIT
for _ in {1..100}; do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  cat "$log" >&2
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"
end_wine_session
status=0
"$@" || status=$?
exit "$status"
