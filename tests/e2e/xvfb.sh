# An X server of the test's own for the clipboard tests; source it after
# assert.sh. `have_xvfb` tells whether Xvfb and xclip are there;
# `start_xvfb [SCREEN]` starts the server (screen 320x240x24 unless
# SCREEN gives another) on a free display, exports DISPLAY (and
# unsets WAYLAND_DISPLAY) and stops the server when the test ends, which
# also ends the xclip processes that serve the selection on it.

have_xvfb() { command -v Xvfb >/dev/null && command -v xclip >/dev/null; }

xvfb_pid=
stop_xvfb() { [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" && wait "$xvfb_pid"; } 2>/dev/null || true; }

start_xvfb() {
  at_exit stop_xvfb
  # A session of its own: a test may stop the server, and a stopped process
  # in the test's own process group would be sent SIGHUP and SIGCONT when
  # that group is orphaned (as it is under CTest).
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 "${1:-320x240x24}" 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  xvfb_pid=$!
  local _
  for _ in {1..100}; do
    [ -s "$scratch/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$scratch/display" ]; then
    cat "$scratch/xvfb.log" >&2
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$scratch/display")"
  unset WAYLAND_DISPLAY
}
