#!/usr/bin/env bash
# A browser's copy: Chromium shows a ruby page on an Xvfb server of the
# test's own, xdotool selects all and copies, and kanaro reads what the
# browser put on the clipboard: with -8 -~ the HTML, as UTF-8; with -~ the
# HTML in code page 932; with -8 alone the plain text, in which the
# readings run into their bases.
# Usage: browser_test.sh KANARO FIXTURES_DIR
# Exits with 77 (skipped), saying why, when Chromium, xdotool, Xvfb or
# xclip is not installed or Chromium does not show its window.
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
kanaro=$(realpath "$1")
fixtures=$(realpath "$2")
page=$fixtures/epub3-kusamakura-1.utf8.xhtml

browser=$(command -v chromium || command -v chromium-browser || true)
for tool in "$browser" xdotool; do
  if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: Chromium or xdotool is not installed (tools/install-browser-deps.sh installs them)"
    exit 77
  fi
done
if ! have_xvfb; then
  echo "SKIPPED: Xvfb or xclip is not installed"
  exit 77
fi

start_xvfb 1280x1024x24

# Chromium in a session of its own, ended with its whole group before the
# X server stops. As root it runs only without its sandbox.
browser_pid=
stop_browser() {
  [ -z "$browser_pid" ] || { kill -- "-$browser_pid" && wait "$browser_pid"; } 2>/dev/null || true
}
at_exit stop_browser
# start_browser: starts Chromium on the page; sets $window to its window,
# or leaves it empty when Chromium ended or showed none in 30 seconds.
start_browser() {
  rm -rf "$scratch/profile"
  setsid "$browser" --no-sandbox --user-data-dir="$scratch/profile" --no-first-run --disable-gpu \
    --disable-extensions --window-size=1200,900 "file://$page" >>"$scratch/browser.log" 2>&1 &
  browser_pid=$!
  window=
  for _ in {1..300}; do
    window=$(xdotool search --onlyvisible --class chromium 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && return 0
    kill -0 "$browser_pid" 2>/dev/null || break
    sleep 0.1
  done
  stop_browser
  browser_pid=
}

# A browser that ends at once now and then starts the next time.
for attempt in 1 2 3; do
  start_browser
  [ -n "$window" ] && break
  echo "Chromium showed no window (attempt $attempt)" >>"$scratch/browser.log"
done
if [ -z "$window" ]; then
  echo "SKIPPED: Chromium did not start on $DISPLAY; its last messages:"
  tail -n 20 "$scratch/browser.log"
  exit 77
fi

# Select all and copy until the clipboard's HTML holds the page's last
# ruby: the page may not be all there when the window first shows.
copied=0
for _ in {1..40}; do
  xdotool key --window "$window" ctrl+a
  xdotool key --window "$window" ctrl+c
  if xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx 'text/html' &&
    xclip -selection clipboard -t text/html -o 2>/dev/null >"$scratch/copied.html" &&
    grep -q '<ruby>逼<rt>せま</rt></ruby>' "$scratch/copied.html"; then
    copied=1
    break
  fi
  sleep 0.5
done
[ "$copied" -eq 1 ] || { fail "Chromium did not put the page's HTML on the clipboard"; finish; }
# What the browser gives: the rubies without <rp>, and a plain text in
# which each reading follows its base.
grep -q '<ruby>山路<rt>やまみち</rt></ruby>' "$scratch/copied.html" || fail "the copied HTML lost its rubies"

work="$scratch/work"
mkdir "$work"

run /dev/null "$work" "$kanaro" -8 -~
expect_status 0 "kanaro -8 -~"
expect_same "$work/out.txt" "$fixtures/epub3-kusamakura-1.utf8.expected.txt" "kanaro -8 -~: out.txt"

# 璆 and 縑, which code page 932 cannot hold, stand in bases: the bases
# kept (-R) show them.
rm -f "$work/out.txt"
run /dev/null "$work" "$kanaro" -8 -~ -R
expect_status 0 "kanaro -8 -~ -R"
grep -q '着想を紙に落さぬとも璆鏘の音は胸裏に' "$work/out.txt" || fail "kanaro -8 -~ -R: 璆 was lost"
grep -q '尺縑' "$work/out.txt" || fail "kanaro -8 -~ -R: 縑 was lost"

rm -f "$work/out.txt"
run /dev/null "$work" "$kanaro" -~
expect_status 0 "kanaro -~"
expect_same "$work/out.txt" "$fixtures/epub3-kusamakura-1.cp932.expected.txt" "kanaro -~: out.txt"

rm -f "$work/out.txt"
run /dev/null "$work" "$kanaro" -8
expect_status 0 "kanaro -8"
grep -q '山路やまみちを登りながら' "$work/out.txt" || fail "kanaro -8: the plain text is not the one with the readings run in"

finish
