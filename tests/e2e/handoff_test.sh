#!/usr/bin/env bash
# The clipboard round trip on a real X clipboard: a text on the CLIPBOARD
# selection, kanaro -? and kanaro -! with the hand-off scripts first on
# PATH, and the converted text read back with xclip, in UTF-8.
# Usage: handoff_test.sh KANARO HANDOFF_DIR
# Exits with 77 (skipped) when Xvfb or xclip is not installed.
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
kanaro=$(realpath "$1")
handoff=$(realpath "$2")
nl=$'\n'
completed="変換が完了しました$nl"

if ! have_xvfb; then
  echo "Xvfb or xclip is not installed; skipping"
  exit 77
fi
start_xvfb

# own_clipboard TEXT: puts the UTF-8 TEXT on the CLIPBOARD selection, served
# by an xclip in the background until another client takes the selection.
own_clipboard() {
  printf '%s' "$1" >"$scratch/clipboard"
  local _
  for _ in {1..100}; do
    xclip -selection clipboard -in "$scratch/clipboard" >/dev/null 2>>"$scratch/owner.log"
    if xclip -selection clipboard -out >"$scratch/served" 2>>"$scratch/reader.log" &&
      cmp -s "$scratch/served" "$scratch/clipboard"; then
      return 0
    fi
    sleep 0.05
  done
  echo "xclip did not take the clipboard on $DISPLAY" >&2
  tail -n 5 "$scratch/owner.log" "$scratch/reader.log" >&2 || true
  exit 1
}

# expect_clipboard TEXT WHAT: the clipboard holds the UTF-8 TEXT now.
expect_clipboard() {
  if xclip -selection clipboard -out >"$scratch/clipboard-now" 2>"$scratch/reader.err"; then
    expect_text "$scratch/clipboard-now" "$1" "$2: the clipboard"
  else
    fail "$2: the clipboard cannot be read: $(cat "$scratch/reader.err")"
  fi
}

case_number=0
new_work() {
  case_number=$((case_number + 1))
  work="$scratch/case$case_number"
  mkdir "$work"
}
with_handoff=(env "PATH=$handoff:$PATH")

# --- -?: Txt2Clip.exe with the output path.

own_clipboard "<p><!R>漢字（かんじ）を<b>読む</b>$nl"
new_work
run /dev/null "$work" "${with_handoff[@]}" "$kanaro" "-?"
expect_status 0 "-?"
expect_text "$scratch/stdout" "$completed" "-?: completion text"
expect_empty "$scratch/stderr" "-?: messages"
expect_bytes "$work/out.txt" "かんじを読む$nl" "-?: out.txt"
expect_clipboard "かんじを読む$nl" "-?"

# --- -!: tclip.exe with the file on its input; an HTML page kept as HTML.

page="<p>　<ruby><rb>少女</rb><rp>（</rp><rt>しょうじょ</rt><rp>）</rp></ruby>は少女だった。①～ｶﾅ</p>$nl"
own_clipboard "$page"
new_work
run /dev/null "$work" "${with_handoff[@]}" "$kanaro" -W "-!" page.html
expect_status 0 "-W -!"
expect_text "$scratch/stdout" "$completed" "-W -!: completion text"
expect_empty "$scratch/stderr" "-W -!: messages"
annotated="<p>　<ruby><rb>少女</rb><rp>（</rp><rt>しょうじょ</rt><rp>）</rp></ruby>は<ruby><rb>少女</rb><rp>（</rp><rt>しょうじょ</rt><rp>）</rp></ruby>だった。①～ｶﾅ</p>$nl"
expect_bytes "$work/page.html" "$annotated" "-W -!: page.html"
expect_clipboard "$annotated" "-W -!"

# --- The bytes of the output reach the clipboard as they are: a lone CR
# became CR LF in the output, and stays so.

own_clipboard $'一行目\r二行目'
new_work
odd_name="a b&c|d;e 'f\"g%h\$(touch pwned).txt"
run /dev/null "$work" "${with_handoff[@]}" "$kanaro" "-?" "$odd_name"
expect_status 0 "an odd output path"
expect_clipboard $'一行目\r\n二行目' "an odd output path"
expect_missing "$work/pwned" "an odd output path: no command ran"

# --- The scripts return while the selection is still being served: the
# output of kanaro is captured through a pipe, which would stay open as
# long as a tool held it.

own_clipboard "<!R>辞書（じしょ）$nl"
new_work
captured=$(cd "$work" && "${with_handoff[@]}" "$kanaro" "-!" 2>&1) || fail "kanaro -! through a pipe: exit status $?"
[ "$captured" = "変換が完了しました" ] || fail "kanaro -! through a pipe printed: $captured"
expect_clipboard "じしょ$nl" "kanaro -! through a pipe"

# --- A stopped X server: the scripts give up after their 10 seconds, well
# within 15, and leave no clipboard tool running. Every xclip they start
# goes through a stand-in that notes its process id.

mkdir "$scratch/noting-bin"
real_xclip=$(command -v xclip)
printf '#!/bin/sh
echo $$ >> %q
exec %q "$@"
' "$scratch/xclip.pids" "$real_xclip" >"$scratch/noting-bin/xclip"
chmod +x "$scratch/noting-bin/xclip"
sj "手渡し$nl" >"$scratch/handed"
kill -STOP "$xvfb_pid"
for script in tclip.exe Txt2Clip.exe; do
  rm -f "$scratch/xclip.pids"
  if [ "$script" = tclip.exe ]; then
    run "$scratch/handed" "$scratch" timeout 15 env "PATH=$scratch/noting-bin:$PATH" "$handoff/tclip.exe"
  else
    run /dev/null "$scratch" timeout 15 env "PATH=$scratch/noting-bin:$PATH" "$handoff/Txt2Clip.exe" "$scratch/handed"
  fi
  expect_status 1 "$script on a stopped X server"
  grep -q "within 10 seconds" "$scratch/stderr" || fail "$script on a stopped X server: message: $(cat "$scratch/stderr")"
  if [ -s "$scratch/xclip.pids" ]; then
    while read -r pid; do
      ! kill -0 "$pid" 2>/dev/null || fail "$script on a stopped X server: xclip $pid still runs"
    done <"$scratch/xclip.pids"
  else
    fail "$script on a stopped X server: no xclip was started"
  fi
done
kill -CONT "$xvfb_pid"

finish
