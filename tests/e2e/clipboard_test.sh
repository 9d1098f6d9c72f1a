#!/usr/bin/env bash
# kanaro on a real X clipboard: an Xvfb server of its own, the text put on
# the CLIPBOARD selection with xclip, and stand-in hand-off tools.
# Usage: clipboard_test.sh KANARO
# Exits with 77 (skipped) when Xvfb or xclip is not installed.
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
kanaro=$(realpath "$1")

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
if ! have_xvfb; then
  echo "Xvfb or xclip is not installed; skipping"
  exit 77
fi

nl=$'\n'
completed="変換が完了しました$nl"

# --- An X server on a free display, stopped at the end.
start_xvfb

# --- The clipboard's owner: an xclip in the foreground, stopped between cases.

owner_pid=
stop_owner() {
  [ -z "$owner_pid" ] || { kill "$owner_pid" && wait "$owner_pid"; } 2>/dev/null || true
  owner_pid=
}
at_exit stop_owner

# own_clipboard TEXT [TARGET]: puts the UTF-8 TEXT on the CLIPBOARD
# selection, as its text or as the one target TARGET (text/html, say).
# An owner that has ended (it lost the selection to another client, or
# could not reach the server yet) is started again.
own_clipboard() {
  stop_owner
  printf '%s' "$1" >"$scratch/clipboard"
  local target=()
  [ -z "${2:-}" ] || target=(-t "$2")
  for _ in {1..300}; do
    if [ -z "$owner_pid" ] || ! kill -0 "$owner_pid" 2>/dev/null; then
      # A session of its own, so that it can be stopped (see xvfb.sh).
      setsid xclip -selection clipboard "${target[@]}" -i -quiet "$scratch/clipboard" 2>>"$scratch/owner.log" &
      owner_pid=$!
    fi
    if xclip -selection clipboard "${target[@]}" -o >"$scratch/served" 2>>"$scratch/reader.log" &&
      cmp -s "$scratch/served" "$scratch/clipboard"; then
      return 0
    fi
    sleep 0.05
  done
  echo "xclip did not take the clipboard on $DISPLAY" >&2
  tail -n 5 "$scratch/owner.log" "$scratch/reader.log" >&2 || true
  exit 1
}

# A fresh folder for each run.
case_number=0
new_work() {
  case_number=$((case_number + 1))
  work="$scratch/case$case_number"
  mkdir "$work"
}

# --- Nobody owns the selection: the clipboard holds no text.

new_work
run /dev/null "$work" "$kanaro"
expect_status 1 "no text"
expect_text "$scratch/stderr" "クリップボードのデータが取得できません$nl" "no text: message"
expect_text "$scratch/stdout" "$completed" "no text: completion text"
expect_missing "$work/out.txt" "no text: no output file"

# --- A text, converted to code page 932; é has no form there and becomes '?'.

own_clipboard "漢字かなカナ abc①$nl二行目の文です。é$nl"
new_work
run /dev/null "$work" "$kanaro"
expect_status 0 "text"
expect_bytes "$work/out.txt" "漢字かなカナ abc①$nl二行目の文です。?$nl" "text: out.txt"
expect_text "$scratch/stdout" "$completed" "text: completion text"
expect_empty "$scratch/stderr" "text: messages"

# The output path and the list file from the command line.
new_work
run /dev/null "$work" "$kanaro" -Lwords.txt "出力.txt"
expect_status 0 "named output"
expect_bytes "$work/出力.txt" "漢字かなカナ abc①$nl二行目の文です。?$nl" "named output"
[ -e "$work/words.txt" ] || fail "named output: the list file was not written"
expect_missing "$work/out.txt" "named output: no out.txt"

# --- Option 8: the clipboard's UTF-8 as it is, characters without a code
# page 932 form included, and the output in UTF-8.

own_clipboard "<!R>扭眶（にゅうきょう）と𠮷😀é$nl"
new_work
run /dev/null "$work" "$kanaro" -8 -L
expect_status 0 "UTF-8"
expect_text "$work/out.txt" "にゅうきょうと𠮷😀é$nl" "UTF-8: out.txt"
expect_text "$work/dic.txt" $'扭眶 にゅうきょう\r\n' "UTF-8: the list file"

# --- Option ~: the HTML target when the clipboard has one.

page='<meta charset="utf-8"><p style="x">一人の<ruby><rb>下人</rb><rp>（</rp><rt>げにん</rt><rp>）</rp></ruby>が<ruby><rb>𠮷</rb><rp>（</rp><rt>きち</rt><rp>）</rp></ruby></p>'
own_clipboard "$page" text/html
new_work
run /dev/null "$work" "$kanaro" -8 -~
expect_status 0 "HTML"
expect_text "$work/out.txt" "一人のげにんがきち" "HTML: the rubies read"
new_work
run /dev/null "$work" "$kanaro" -~ -R
expect_status 0 "HTML without 8"
expect_bytes "$work/out.txt" "一人の下人が?" "HTML without 8: code page 932"

# No HTML target: the text.
own_clipboard "下人げにん"
new_work
run /dev/null "$work" "$kanaro" -8 -~
expect_status 0 "no HTML"
expect_text "$work/out.txt" "下人げにん" "no HTML: the text"

# --- An empty text is a text: an empty output file.

own_clipboard ""
new_work
run /dev/null "$work" "$kanaro"
expect_status 0 "empty text"
[ -e "$work/out.txt" ] || fail "empty text: out.txt was not created"
expect_empty "$work/out.txt" "empty text: out.txt"
expect_text "$scratch/stdout" "$completed" "empty text: completion text"

# --- No display: the clipboard cannot be opened.

own_clipboard "text"
new_work
run /dev/null "$work" env -u DISPLAY -u WAYLAND_DISPLAY "$kanaro"
expect_status 1 "no display"
expect_text "$scratch/stderr" "クリップボードがオープンできません$nl" "no display: message"
expect_text "$scratch/stdout" "$completed" "no display: completion text"
expect_missing "$work/out.txt" "no display: no output file"

# --- Hand-off to stand-in tools that record what they were given.

mkdir "$scratch/bin" "$scratch/record"
cat >"$scratch/bin/Txt2Clip.exe" <<TOOL
#!/bin/sh
printf '%s' "\$#" > '$scratch/record/Txt2Clip.argc'
printf '%s' "\$1" > '$scratch/record/Txt2Clip.arg'
cat -- "\$1" > '$scratch/record/Txt2Clip.file'
TOOL
cat >"$scratch/bin/tclip.exe" <<TOOL
#!/bin/sh
printf '%s' "\$#" > '$scratch/record/tclip.argc'
cat > '$scratch/record/tclip.stdin'
TOOL
chmod +x "$scratch/bin/Txt2Clip.exe" "$scratch/bin/tclip.exe"
with_tools=("env" "PATH=$scratch/bin:$PATH")

text="手渡し テスト$nl"
own_clipboard "$text"
odd_name="a b&c|d;e 'f\"g%h%^i\$(j).txt"

new_work
run /dev/null "$work" "${with_tools[@]}" "$kanaro" -? "$odd_name"
expect_status 0 "Txt2Clip.exe"
expect_bytes "$work/$odd_name" "$text" "Txt2Clip.exe: output"
expect_text "$scratch/record/Txt2Clip.argc" "1" "Txt2Clip.exe: one argument"
expect_text "$scratch/record/Txt2Clip.arg" "$odd_name" "Txt2Clip.exe: the argument is the path"
expect_same "$scratch/record/Txt2Clip.file" "$work/$odd_name" "Txt2Clip.exe: the file was complete"
expect_text "$scratch/stdout" "$completed" "Txt2Clip.exe: completion text"

new_work
run /dev/null "$work" "${with_tools[@]}" "$kanaro" -! "$odd_name"
expect_status 0 "tclip.exe"
expect_bytes "$work/$odd_name" "$text" "tclip.exe: output"
expect_text "$scratch/record/tclip.argc" "0" "tclip.exe: no argument"
expect_same "$scratch/record/tclip.stdin" "$work/$odd_name" "tclip.exe: the file on its input"

# A missing tool: the output is there, the exit status is 2, no message.
if PATH=/usr/bin:/bin command -v Txt2Clip.exe >/dev/null || PATH=/usr/bin:/bin command -v tclip.exe >/dev/null; then
  fail "a hand-off tool is installed in /usr/bin or /bin; cannot test a missing one"
fi
for option in -? -!; do
  new_work
  run /dev/null "$work" env PATH=/usr/bin:/bin "$kanaro" "$option"
  expect_status 2 "missing tool for $option"
  expect_bytes "$work/out.txt" "$text" "missing tool for $option: output"
  expect_empty "$scratch/stderr" "missing tool for $option: messages"
  expect_text "$scratch/stdout" "$completed" "missing tool for $option: completion text"
done

# A tool that is there but cannot be run counts as missing.
chmod -x "$scratch/bin/Txt2Clip.exe"
new_work
run /dev/null "$work" "${with_tools[@]}" "$kanaro" -?
expect_status 2 "Txt2Clip.exe not executable"

# --- A display that is set but has no server: no display.

new_work
run /dev/null "$work" env DISPLAY=:59999 "$kanaro"
expect_status 1 "display without a server"
expect_text "$scratch/stderr" "クリップボードがオープンできません$nl" "display without a server: message"
expect_missing "$work/out.txt" "display without a server: no output file"

# --- A clipboard owner that stopped answering, and a stopped X server:
# kanaro ends the reader after its 10 seconds, well within 15, with the
# message and exit status 1, and leaves no reader running. The reader is
# the real xclip, started through a stand-in that notes its process id.

mkdir "$scratch/reader-bin"
real_xclip=$(command -v xclip)
printf '#!/bin/sh
echo $$ >> %q
exec %q "$@"
' "$scratch/reader.pids" "$real_xclip" >"$scratch/reader-bin/xclip"
chmod +x "$scratch/reader-bin/xclip"

# expect_stopped_clipboard WHAT: a run of kanaro against the stopped clipboard.
expect_stopped_clipboard() {
  new_work
  rm -f "$scratch/reader.pids"
  run /dev/null "$work" timeout 15 env "PATH=$scratch/reader-bin:$PATH" "$kanaro" -L
  expect_status 1 "$1"
  expect_text "$scratch/stderr" "クリップボードのデータが取得できません$nl" "$1: message"
  expect_text "$scratch/stdout" "$completed" "$1: completion text"
  expect_missing "$work/out.txt" "$1: no output file"
  expect_missing "$work/dic.txt" "$1: no list file"
  local pid
  if [ -s "$scratch/reader.pids" ]; then
    while read -r pid; do
      ! kill -0 "$pid" 2>/dev/null || fail "$1: the reader $pid still runs"
    done <"$scratch/reader.pids"
  else
    fail "$1: no reader was started"
  fi
}

own_clipboard "held by a stopped owner"
kill -STOP "$owner_pid"
expect_stopped_clipboard "stopped clipboard owner"
kill -CONT "$owner_pid"
stop_owner

kill -STOP "$xvfb_pid"
expect_stopped_clipboard "stopped X server"
kill -CONT "$xvfb_pid"

finish
