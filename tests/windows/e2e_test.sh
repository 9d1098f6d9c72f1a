#!/usr/bin/env bash
# kanaro.exe and kanaro-pipe.exe, whole runs under Wine on an X display:
# Shift-JIS text put on the Windows clipboard by a helper program, the
# completion dialog, message boxes and the About box looked at by another
# helper and closed with the Return key, stand-in hand-off tools, and
# screenshots of the dialogs saved in ARTIFACTS.
# Usage (on a display, see with_display.sh):
#   e2e_test.sh WINE_RUN PREFIX KANARO_EXE KANARO_PIPE_EXE HELPERS TOOLS ARTIFACTS
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/assert.sh"
wine_run=$1 prefix=$2 kanaro=$3 pipe=$4 helpers=$5 tools=$6 artifacts=$7
mkdir -p "$artifacts"

nl=$'\n' crlf=$'\r\n'
completed="変換が完了しました"

# win PROGRAM [ARGUMENT...]: runs a Windows program.
win() { "$wine_run" "$prefix" "$@"; }
# The Windows form of a path (Wine's drive Z: is the root folder).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# --- The clipboard's owner, stopped between cases.

owner_pid=
stop_owner() {
  [ -n "$owner_pid" ] || return 0
  win "$helpers/clipboard_owner.exe" stop || true
  wait "$owner_pid" 2>/dev/null || true
  owner_pid=
}
at_exit stop_owner

# html_format FRAGMENT: "HTML Format" data as a browser writes it: the
# header with its byte offsets, then a page around the UTF-8 FRAGMENT.
html_format() {
  local before=$'<html>\r\n<body>\r\n<!--StartFragment-->' after=$'<!--EndFragment-->\r\n</body>\r\n</html>'
  local header_length=105 fragment_length before_length after_length
  fragment_length=$(printf '%s' "$1" | wc -c)
  before_length=$(printf '%s' "$before" | wc -c)
  after_length=$(printf '%s' "$after" | wc -c)
  local start=$((header_length + before_length))
  printf 'Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\nStartFragment:%010d\r\nEndFragment:%010d\r\n%s%s%s' \
    "$header_length" $((start + fragment_length + after_length)) "$start" $((start + fragment_length)) \
    "$before" "$1" "$after"
}

# own_clipboard MODE [TEXT]: MODE text puts the code page 932 form of TEXT
# on the clipboard as CF_TEXT; MODE html FRAGMENT TEXT puts "HTML Format"
# around the UTF-8 FRAGMENT and the UTF-8 TEXT as CF_UNICODETEXT there; MODE
# image puts only an image there; MODE hold keeps the clipboard open.
own_clipboard() {
  stop_owner
  rm -f "$scratch/ready"
  if [ "$1" = text ]; then
    sj "$2" >"$scratch/clipboard"
    win "$helpers/clipboard_owner.exe" text "$(winpath "$scratch/clipboard")" "$(winpath "$scratch/ready")" &
  elif [ "$1" = html ]; then
    html_format "$2" >"$scratch/page"
    printf '%s' "$3" >"$scratch/clipboard"
    win "$helpers/clipboard_owner.exe" html "$(winpath "$scratch/page")" "$(winpath "$scratch/clipboard")" \
      "$(winpath "$scratch/ready")" &
  else
    win "$helpers/clipboard_owner.exe" "$1" "$(winpath "$scratch/ready")" &
  fi
  owner_pid=$!
  for _ in {1..300}; do
    [ -e "$scratch/ready" ] && return 0
    kill -0 "$owner_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the clipboard owner did not start" >&2
  exit 1
}

# --- kanaro.exe in the background, its dialogs looked at and closed.

kanaro_pid=
stop_kanaro() { [ -z "$kanaro_pid" ] || kill "$kanaro_pid" 2>/dev/null || true; }
at_exit stop_kanaro

# start_kanaro DIR [ARGUMENT...]: starts kanaro.exe in DIR.
start_kanaro() {
  local dir=$1
  shift
  (cd "$dir" && exec "$wine_run" "$prefix" "$kanaro" "$@") >"$scratch/stdout" 2>"$scratch/stderr" &
  kanaro_pid=$!
}

# await_kanaro: waits for kanaro.exe to end; its exit status goes to $status.
await_kanaro() {
  status=0
  wait "$kanaro_pid" || status=$?
  kanaro_pid=
}

# look_at TITLE: waits for the window TITLE; its handle goes to $window,
# the title of its owner window to $owner and its controls' texts, a line
# each, to $scratch/texts.
look_at() {
  win "$helpers/window_probe.exe" texts "$1" >"$scratch/probe" || { fail "no window \"$1\""; return 1; }
  tr -d '\r' <"$scratch/probe" >"$scratch/probe.lf"
  window=$(sed -n '1s/^window //p' "$scratch/probe.lf")
  owner=$(sed -n '2s/^owner //p' "$scratch/probe.lf")
  tail -n +3 "$scratch/probe.lf" >"$scratch/texts"
}

# expect_texts TEXT... WHAT: the controls' texts of the window looked at.
expect_texts() {
  local what=${!#}
  printf '%s\n' "${@:1:$#-1}" >"$scratch/expected-texts"
  expect_same "$scratch/texts" "$scratch/expected-texts" "$what: texts"
}

# press_return TITLE: gives the window TITLE the keyboard focus, presses
# Return and waits until the window looked at last is gone.
press_return() {
  local wid
  # Bounded, so that a window that never shows or takes the focus fails
  # the check instead of stalling the whole test.
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | tail -n 1)
  [ -n "$wid" ] && timeout 30 xdotool windowfocus --sync "$wid" key Return
  if ! win "$helpers/window_probe.exe" gone "$window"; then
    fail "\"$1\" did not close with Return"
    stop_kanaro
  fi
}

# screenshot NAME: the whole screen, as $artifacts/NAME.png.
screenshot() { import -window root "$artifacts/$1.png"; }

# close_completion_dialog WHAT: the completion dialog is there, says its
# text, and closes with Return; kanaro.exe then ends.
close_completion_dialog() {
  look_at kanaro || return 0
  expect_texts "$completed" "OK" "$1: completion dialog"
  [ -z "$owner" ] || fail "$1: the completion dialog has an owner window ($owner)"
  press_return kanaro
  await_kanaro
}

case_number=0
new_work() {
  case_number=$((case_number + 1))
  work="$scratch/case$case_number"
  mkdir "$work"
}

# --- A text with tags, a lone CR and CR LF: the default options drop the
# tags and turn the lone CR into CR LF.

text="<p>漢字かな"$'\r'"カナ</p>$crlf二行目 abc①$nl"
own_clipboard text "$text"
new_work
start_kanaro "$work"
look_at kanaro && screenshot completion-dialog
close_completion_dialog "default options"
expect_status 0 "default options"
expect_bytes "$work/out.txt" "漢字かな${crlf}カナ$crlf二行目 abc①$nl" "default options: out.txt"

# -T keeps the tags and -F keeps the lone CR; a Japanese output path, a
# list file named in Japanese.
new_work
start_kanaro "$work" -T -F "-L一覧.txt" "出力 ファイル.txt"
close_completion_dialog "-T -F"
expect_status 0 "-T -F"
expect_bytes "$work/出力 ファイル.txt" "$text" "-T -F: the named output file"
expect_bytes "$work/一覧.txt" "" "-T -F: the list file"
expect_missing "$work/out.txt" "-T -F: no out.txt"

# Ruby, a dictionary and the list file, Shift-JIS option values: the same
# as kanaro-pipe.exe gives for the same text and options.
ruby_text="<!R>漢字（かんじ）の<ruby><rb>読</rb><rp>（</rp><rt>よ</rt><rp>）</rp></ruby>み方。漢字※$crlf"
options=("-I辞書.txt" "-L一覧.txt" "-S《" "-E》" "-Q※" "-Vカナ%s" "-P＝＝" -G -D)
own_clipboard text "$ruby_text"
new_work
sj "語 ご${crlf}漢字 かんじ$crlf" >"$work/辞書.txt"
mkdir "$work/pipe"
cp "$work/辞書.txt" "$work/pipe/"
start_kanaro "$work" "${options[@]}"
close_completion_dialog "ruby"
expect_status 0 "ruby"
sj "$ruby_text" >"$scratch/ruby"
(cd "$work/pipe" && win "$pipe" "${options[@]}" out.txt) <"$scratch/ruby" || fail "ruby: kanaro-pipe.exe failed"
expect_same "$work/out.txt" "$work/pipe/out.txt" "ruby: out.txt as kanaro-pipe.exe writes it"
expect_same "$work/一覧.txt" "$work/pipe/一覧.txt" "ruby: the list file as kanaro-pipe.exe writes it"

# --- The clipboard holds no text, only an image: the message, then the
# completion dialog; exit status 1 and no output file.

own_clipboard image
new_work
start_kanaro "$work" -L
if look_at kanaro; then
  expect_texts "" "OK" "クリップボードのデータが取得できません" "no text: message box"
  screenshot message-box
  press_return kanaro
fi
close_completion_dialog "no text"
expect_status 1 "no text"
expect_missing "$work/out.txt" "no text: no output file"
expect_missing "$work/dic.txt" "no text: no list file"

# --- A browser's copy: "HTML Format" with its header and CF_UNICODETEXT
# with 𠮷. -8 -~ reads the fragment as UTF-8, -8 the Unicode text, -~ the
# fragment in code page 932; the output files are checked whole.

fragment='<p style="color: rgb(0, 0, 0);">一人の<ruby><rb>下人</rb><rp>（</rp><rt>げにん</rt><rp>）</rp></ruby>が<ruby><rb>𠮷野</rb><rp>（</rp><rt>よしの</rt><rp>）</rp></ruby>😀</p>'
own_clipboard html "$fragment" "一人の下人げにんが𠮷野よしの😀$crlf扭♡"
new_work
start_kanaro "$work" -8 -~
close_completion_dialog "-8 -~"
expect_status 0 "-8 -~"
expect_text "$work/out.txt" "一人のげにんがよしの😀" "-8 -~: the fragment's rubies, UTF-8"
new_work
start_kanaro "$work" -8 -L
close_completion_dialog "-8"
expect_status 0 "-8"
expect_text "$work/out.txt" "一人の下人げにんが𠮷野よしの😀$crlf扭♡" "-8: the Unicode text, UTF-8"
new_work
start_kanaro "$work" -~ -R
close_completion_dialog "-~"
expect_status 0 "-~"
# Each half of an astral character becomes a ?, as Windows makes CF_TEXT.
expect_bytes "$work/out.txt" "一人の下人が??野??" "-~: the fragment in code page 932"

# --help: the usage in a message box, and no run.
new_work
start_kanaro "$work" --help
if look_at kanaro; then
  grep -q '^Usage: kanaro \[option \.\.\.\] \[output-file\]' "$scratch/texts" || fail "--help: the message box shows no usage"
  press_return kanaro
fi
await_kanaro
expect_status 0 "--help"
expect_missing "$work/out.txt" "--help: no run"

# --- Another program holds the clipboard open: it cannot be opened.

own_clipboard hold
new_work
start_kanaro "$work"
if look_at kanaro; then
  expect_texts "" "OK" "クリップボードがオープンできません" "clipboard held: message box"
  press_return kanaro
fi
close_completion_dialog "clipboard held"
expect_status 1 "clipboard held"
expect_missing "$work/out.txt" "clipboard held: no output file"

# --- The About box through the system menu, on top of the completion
# dialog and modal to it; closing it goes back to the completion dialog.

own_clipboard text "本文$crlf"
new_work
start_kanaro "$work"
if look_at kanaro; then
  dialog=$window
  win "$helpers/window_probe.exe" about kanaro || fail "About: the command was not sent"
  if look_at "kanaroのﾊﾞｰｼﾞｮﾝ情報"; then
    [ "$owner" = kanaro ] || fail "About: owned by \"$owner\", not by the completion dialog"
    tail -n +2 "$scratch/texts" >"$scratch/texts.after-icon"
    mv "$scratch/texts.after-icon" "$scratch/texts"
    expect_texts "kanaro Version 1.0" "Copyright (C) 2026 kanaro project" "OK" "About box"
    screenshot about-box
    press_return "kanaro.*"
  fi
  look_at kanaro
  [ "$window" = "$dialog" ] || fail "About: the completion dialog is not the one shown before"
fi
close_completion_dialog "About"
expect_status 0 "About"
expect_bytes "$work/out.txt" "本文$crlf" "About: out.txt"

# --- The hand-off: stand-in tools found on the search path record what
# they get. The path holds what a command interpreter would split or
# expand; Windows allows no | in a file name.

mkdir "$scratch/record"
export WINEPATH
WINEPATH=$(winpath "$tools")
export KANARO_RECORD_DIR
KANARO_RECORD_DIR=$(winpath "$scratch/record")
odd_name="出力 a&b^c%PATH%;d'(e)!f.txt"
own_clipboard text "手渡し テスト$crlf"

new_work
start_kanaro "$work" -? "$odd_name"
close_completion_dialog "Txt2Clip.exe"
expect_status 0 "Txt2Clip.exe"
expect_bytes "$work/$odd_name" "手渡し テスト$crlf" "Txt2Clip.exe: output"
expect_text "$scratch/record/Txt2Clip.argc" "1" "Txt2Clip.exe: one argument"
expect_bytes "$scratch/record/Txt2Clip.arg1" "$odd_name" "Txt2Clip.exe: the argument is the path, in Shift-JIS"
expect_same "$scratch/record/Txt2Clip.file" "$work/$odd_name" "Txt2Clip.exe: the file was complete"

new_work
start_kanaro "$work" -! "$odd_name"
close_completion_dialog "tclip.exe"
expect_status 0 "tclip.exe"
expect_text "$scratch/record/tclip.argc" "0" "tclip.exe: no argument"
expect_same "$scratch/record/tclip.stdin" "$work/$odd_name" "tclip.exe: the file on its standard input"

# A tool that is not there: the output is written, exit status 2, no message.
WINEPATH=
new_work
start_kanaro "$work" -?
close_completion_dialog "missing tool"
expect_status 2 "missing tool"
expect_bytes "$work/out.txt" "手渡し テスト$crlf" "missing tool: output"
stop_owner

# --- kanaro-pipe.exe: standard input to standard output or the named
# file; messages on standard error in code page 932.

new_work
sj "$text" >"$scratch/plain"
run "$scratch/plain" "$work" "$wine_run" "$prefix" "$pipe"
expect_status 0 "kanaro-pipe.exe"
expect_bytes "$scratch/stdout" "漢字かな${crlf}カナ$crlf二行目 abc①$nl" "kanaro-pipe.exe: standard output"
expect_empty "$scratch/stderr" "kanaro-pipe.exe: messages"

run "$scratch/plain" "$work" "$wine_run" "$prefix" "$pipe" -T -F "出力.txt"
expect_status 0 "kanaro-pipe.exe to a file"
expect_bytes "$work/出力.txt" "$text" "kanaro-pipe.exe to a file"
expect_empty "$scratch/stdout" "kanaro-pipe.exe to a file: standard output"

run "$scratch/plain" "$work" "$wine_run" "$prefix" "$pipe" -Inone.txt
expect_status 2 "kanaro-pipe.exe, missing dictionary"
expect_bytes "$scratch/stderr" "辞書ファイルをオープンすることができません$crlf" "kanaro-pipe.exe: message"

# -8: UTF-8 in and out, 𠮷 kept; --help prints the usage.
printf '<!R>𠮷野（よしの）と𠮷野\xff' >"$scratch/utf8"
run "$scratch/utf8" "$work" "$wine_run" "$prefix" "$pipe" -8 -D
expect_status 0 "kanaro-pipe.exe -8"
printf 'よしのとよしの\xff' >"$scratch/expected-utf8"
expect_same "$scratch/stdout" "$scratch/expected-utf8" "kanaro-pipe.exe -8"
run /dev/null "$work" "$wine_run" "$prefix" "$pipe" --help
expect_status 0 "kanaro-pipe.exe --help"
grep -q 'Usage: kanaro-pipe' "$scratch/stdout" || fail "kanaro-pipe.exe --help: no usage"

run "$scratch/plain" "$work" "$wine_run" "$prefix" "$pipe" no-such-folder/out.txt
expect_status 1 "kanaro-pipe.exe, output folder missing"
expect_bytes "$scratch/stderr" "出力ファイルをオープンすることができません$crlf" "kanaro-pipe.exe: output message"

# --- kanaro-pipe.exe and the dictionary: the list file replaces it whole,
# two runs at once take turns, and it is never the output.

new_work
awk 'BEGIN { for (i = 1; i <= 20000; i++) printf "w%d r%d\r\n", i, i }' >"$work/dic.txt"
cp "$work/dic.txt" "$scratch/old-dic"
sj "<!R>漢字（かんじ）" >"$scratch/teach-a"
sj "<!R>本（ほん）" >"$scratch/teach-b"
run "$scratch/teach-a" "$work" "$wine_run" "$prefix" "$pipe" -I -L
expect_status 0 "kanaro-pipe.exe -I -L"
{ cat "$scratch/old-dic"; sj "漢字 かんじ$crlf"; } >"$scratch/expected-dic"
expect_same "$work/dic.txt" "$scratch/expected-dic" "kanaro-pipe.exe -I -L: the list replaced the dictionary"
leftover=$(cd "$work" && ls -A | grep -v -x -e dic.txt -e dic.txt.lock || true)
[ -z "$leftover" ] || fail "kanaro-pipe.exe -I -L: left behind: $leftover"

# Two runs at once on the same dictionary: both pairs are kept.
for round in 1 2; do
  cp "$scratch/old-dic" "$work/dic.txt"
  (cd "$work" && exec "$wine_run" "$prefix" "$pipe" -I -L) <"$scratch/teach-a" >/dev/null 2>"$scratch/err-a" &
  first=$!
  (cd "$work" && exec "$wine_run" "$prefix" "$pipe" -I -L) <"$scratch/teach-b" >/dev/null 2>"$scratch/err-b" &
  second=$!
  wait "$first" || fail "two kanaro-pipe.exe at once, round $round: the first failed"
  wait "$second" || fail "two kanaro-pipe.exe at once, round $round: the second failed"
  pairs=$(grep -c $'\r$' "$work/dic.txt" || true)
  [ "$pairs" -eq 20002 ] || fail "two kanaro-pipe.exe at once, round $round: $pairs pairs, expected 20002"
  grep -q -x -F "$(sj "漢字 かんじ")"$'\r' "$work/dic.txt" || fail "two at once, round $round: the first run's pair is lost"
  grep -q -x -F "$(sj "本 ほん")"$'\r' "$work/dic.txt" || fail "two at once, round $round: the second run's pair is lost"
  cmp -s <(head -n 20000 "$work/dic.txt") "$scratch/old-dic" || fail "two at once, round $round: old pairs changed"
done

# A list path in a folder that cannot be written to: the message, exit 2,
# and the output is still written.
cp "$scratch/old-dic" "$work/dic.txt"
run "$scratch/teach-a" "$work" "$wine_run" "$prefix" "$pipe" -Lno-such-folder/list.txt out.txt
expect_status 2 "kanaro-pipe.exe, list folder missing"
expect_bytes "$scratch/stderr" "リストファイルに書き込むことができません$crlf" "kanaro-pipe.exe: list message"
expect_bytes "$work/out.txt" "かんじ" "kanaro-pipe.exe, list folder missing: output"
mkdir "$work/read-only"
read_only="$work/read-only"
unmount_read_only() { ! mountpoint -q "$read_only" || umount "$read_only"; }
if mount -t tmpfs -o size=64k,ro tmpfs "$read_only" 2>/dev/null; then
  at_exit unmount_read_only
  run "$scratch/teach-a" "$work" "$wine_run" "$prefix" "$pipe" -Lread-only/list.txt
  expect_status 2 "kanaro-pipe.exe, list in a read-only folder"
  expect_bytes "$scratch/stderr" "リストファイルに書き込むことができません$crlf" "read-only folder: message"
  unmount_read_only
else
  echo "no read-only file system can be mounted here; the missing folder stands for it"
fi

# The output named as the dictionary ("-I dic.txt" with a space) is refused.
run "$scratch/teach-a" "$work" "$wine_run" "$prefix" "$pipe" -I dic.txt
expect_status 1 "kanaro-pipe.exe -I dic.txt"
expect_bytes "$scratch/stderr" "出力ファイルが辞書ファイルと同じです$crlf" "kanaro-pipe.exe -I dic.txt: message"
expect_same "$work/dic.txt" "$scratch/old-dic" "kanaro-pipe.exe -I dic.txt: the dictionary is untouched"

finish
