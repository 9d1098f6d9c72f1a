#!/usr/bin/env bash
# The hand-off scripts Txt2Clip.exe and tclip.exe with stand-in clipboard
# tools that record what they are given: which tool each desktop gets, the
# text in UTF-8, the arguments, what the tools inherit, and the failures.
# No display is needed.
# Usage: handoff_tools_test.sh HANDOFF_DIR
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
handoff=$(realpath "$1")
nl=$'\n'

# The commands the scripts use besides the clipboard tools, in a folder of
# their own, so that PATH holds no real clipboard tool.
base="$scratch/base"
mkdir "$base"
for tool in iconv mktemp rm cat cmp dirname sleep readlink; do
  ln -s "$(command -v "$tool")" "$base/$tool"
done

record="$scratch/record"
mkdir "$record"

# make_tools FOLDER TOOL...: stand-ins for the named tools in FOLDER. A copy
# tool records its arguments, its standard input, where its descriptors
# lead and its folder; a paste tool prints what its copy tool was given.
make_tools() {
  local folder=$1 tool
  shift
  mkdir -p "$folder"
  for tool in "$@"; do
    case $tool in
      wl-copy | pbcopy | xclip | xsel)
        cat >"$folder/$tool" <<TOOL
#!/bin/sh
# xclip and xsel also read the clipboard.
case "\$*" in
  *-out* | *--output*) cat -- '$record/$tool.stdin'; exit ;;
esac
: > '$record/$tool.args'
for argument in "\$@"; do printf '%s\n' "\$argument" >> '$record/$tool.args'; done
cat > '$record/$tool.stdin'
output=\$(readlink /proc/\$\$/fd/1)
error=\$(readlink /proc/\$\$/fd/2)
printf '%s\n' "\$output" "\$error" > '$record/$tool.fds'
pwd > '$record/$tool.pwd'
TOOL
        ;;
      wl-paste) printf '#!/bin/sh\ncat -- %q\n' "$record/wl-copy.stdin" >"$folder/$tool" ;;
      pbpaste) printf '#!/bin/sh\ncat -- %q\n' "$record/pbcopy.stdin" >"$folder/$tool" ;;
      uname-darwin) printf '#!/bin/sh\necho Darwin\n' >"$folder/uname"; tool=uname ;;
      uname-linux) printf '#!/bin/sh\necho Linux\n' >"$folder/uname"; tool=uname ;;
    esac
    chmod +x "$folder/$tool"
  done
}

text="漢字かな ①～ abc$nl二行目$nl"
sj "$text" >"$scratch/input"

# clip INPUT TOOLS_FOLDER ENV...: runs tclip.exe (with the arguments in
# clip_arguments) with INPUT on its standard input, the tools of
# TOOLS_FOLDER and the base commands on PATH and the environment ENV
# (WAYLAND_DISPLAY and DISPLAY unset otherwise).
clip_arguments=()
clip() {
  local input=$1 folder=$2
  shift 2
  rm -f "$record"/*
  run "$input" "$scratch" env -u WAYLAND_DISPLAY -u DISPLAY PATH="$folder:$base" "$@" \
    "$handoff/tclip.exe" "${clip_arguments[@]}"
}

# expect_tool TOOL ARGUMENTS WHAT: TOOL alone was given the text, with the
# arguments (one a line).
expect_tool() {
  local tool=$1 arguments=$2 what=$3 other
  expect_status 0 "$what"
  expect_text "$record/$tool.stdin" "$text" "$what: the text in UTF-8"
  expect_text "$record/$tool.args" "$arguments" "$what: arguments"
  expect_empty "$scratch/stderr" "$what: messages"
  for other in wl-copy xclip xsel pbcopy; do
    [ "$other" = "$tool" ] || expect_missing "$record/$other.stdin" "$what: $other not run"
  done
}

# --- The order of preference, as kanaro reads the clipboard.

all="$scratch/all"
make_tools "$all" wl-copy wl-paste xclip xsel pbcopy pbpaste uname-darwin

clip "$scratch/input" "$all" WAYLAND_DISPLAY=wayland-0 DISPLAY=:0
expect_tool wl-copy "" "Wayland and X"

clip "$scratch/input" "$all" WAYLAND_DISPLAY= DISPLAY=:0
expect_tool xclip "-selection${nl}clipboard${nl}-in$nl" "an empty WAYLAND_DISPLAY, X"

x_tools="$scratch/x"
make_tools "$x_tools" xclip xsel pbcopy pbpaste uname-darwin
clip "$scratch/input" "$x_tools" WAYLAND_DISPLAY=wayland-0 DISPLAY=:0
expect_tool xclip "-selection${nl}clipboard${nl}-in$nl" "Wayland without wl-copy, X"

xsel_only="$scratch/xsel"
make_tools "$xsel_only" xsel pbcopy pbpaste uname-darwin
clip "$scratch/input" "$xsel_only" DISPLAY=:0
expect_tool xsel "--clipboard$nl--input$nl" "X without xclip"

clip "$scratch/input" "$all" WAYLAND_DISPLAY= DISPLAY=
expect_tool pbcopy "" "macOS, no display variables"

# The tools that serve the selection from the background get neither the
# caller's standard output nor its standard error, and not its folder.
clip "$scratch/input" "$all" DISPLAY=:0
[ "$(sed -n 1p "$record/xclip.fds")" = /dev/null ] ||
  fail "xclip's standard output leads to $(sed -n 1p "$record/xclip.fds"), not /dev/null"
[ "$(sed -n 2p "$record/xclip.fds")" != "$scratch/stderr" ] || fail "xclip holds the caller's standard error"
[ "$(sed -n 1p "$record/xclip.fds")" != "$scratch/stdout" ] || fail "xclip holds the caller's standard output"
expect_text "$record/xclip.pwd" "/$nl" "xclip: its folder"

# --- No tool to be used.

linux="$scratch/linux"
make_tools "$linux" wl-copy wl-paste xclip xsel pbcopy pbpaste uname-linux
clip "$scratch/input" "$linux"
expect_status 1 "Linux without a display"
grep -q "no clipboard tool" "$scratch/stderr" || fail "Linux without a display: message: $(cat "$scratch/stderr")"
for tool in wl-copy xclip xsel pbcopy; do
  expect_missing "$record/$tool.stdin" "Linux without a display: $tool not run"
done

none="$scratch/none"
make_tools "$none" uname-darwin
clip "$scratch/input" "$none" WAYLAND_DISPLAY=wayland-0 DISPLAY=:0
expect_status 1 "displays without tools"
grep -q "no clipboard tool" "$scratch/stderr" || fail "displays without tools: message"

# --- A text that is not code page 932 leaves the clipboard alone.

{ sj "前半"; printf '\x82'; } >"$scratch/cut"
clip "$scratch/cut" "$all" DISPLAY=:0
expect_status 1 "a cut-off character"
grep -q "not code page 932" "$scratch/stderr" || fail "a cut-off character: message: $(cat "$scratch/stderr")"
expect_missing "$record/xclip.stdin" "a cut-off character: xclip not run"

# --- A UTF-8 text (KANARO_TEXT_ENCODING=UTF-8, as kanaro -8 sets it) goes
# to the clipboard unchanged, bytes that are not UTF-8 too; CP932 or an
# unset variable means code page 932.

printf '扭𠮷😀 \xff end\n' >"$scratch/utf8"
clip "$scratch/utf8" "$all" DISPLAY=:0 KANARO_TEXT_ENCODING=UTF-8
expect_status 0 "a UTF-8 text"
expect_same "$record/xclip.stdin" "$scratch/utf8" "a UTF-8 text: unchanged"
clip "$scratch/input" "$all" DISPLAY=:0 KANARO_TEXT_ENCODING=CP932
expect_tool xclip "-selection${nl}clipboard${nl}-in$nl" "KANARO_TEXT_ENCODING=CP932"

# An empty text is handed on as it is.
clip /dev/null "$all" DISPLAY=:0
expect_status 0 "an empty text"
expect_empty "$record/xclip.stdin" "an empty text"

# --- A tool that fails, and one whose clipboard never shows the text.

failing="$scratch/failing"
make_tools "$failing" uname-linux
printf '#!/bin/sh\necho "cannot open display" >&2\nexit 3\n' >"$failing/xclip"
chmod +x "$failing/xclip"
clip "$scratch/input" "$failing" DISPLAY=:0
expect_status 1 "a failing xclip"
grep -q "cannot open display" "$scratch/stderr" || fail "a failing xclip: its message is not shown"
grep -q "exit status 3" "$scratch/stderr" || fail "a failing xclip: its status is not told"

other="$scratch/other"
make_tools "$other" xsel uname-linux
printf '#!/bin/sh\ncase "$*" in *--output*) echo "something else";; *) cat >/dev/null;; esac\n' >"$other/xsel"
clip "$scratch/input" "$other" DISPLAY=:0
expect_status 1 "a clipboard that does not take the text"
grep -q "did not hold the text" "$scratch/stderr" || fail "a clipboard that does not take the text: message"

# A copy tool or a reader that never ends (a stopped X server or clipboard
# owner): the script ends it after its ten seconds and fails.
for hangs in copy read; do
  stuck="$scratch/stuck-$hangs"
  make_tools "$stuck" uname-linux
  if [ "$hangs" = copy ]; then
    printf '#!/bin/sh
echo $$ > %q
exec sleep 1000
' "$scratch/stuck.pid" >"$stuck/xclip"
  else
    printf '#!/bin/sh
case "$*" in *-out*) echo $$ > %q; exec sleep 1000;; esac
cat >/dev/null
' \
      "$scratch/stuck.pid" >"$stuck/xclip"
  fi
  chmod +x "$stuck/xclip"
  rm -f "$scratch/stuck.pid"
  clip "$scratch/input" "$stuck" DISPLAY=:0
  expect_status 1 "a $hangs that never ends"
  grep -q "within 10 seconds" "$scratch/stderr" || fail "a $hangs that never ends: message: $(cat "$scratch/stderr")"
  if [ -s "$scratch/stuck.pid" ]; then
    stuck_pid=$(cat "$scratch/stuck.pid")
    ! kill -0 "$stuck_pid" 2>/dev/null || fail "a $hangs that never ends: the tool still runs"
  else
    fail "a $hangs that never ends: the tool was not started"
  fi
done

# --- tclip.exe takes no arguments.

clip_arguments=(extra)
clip "$scratch/input" "$all" DISPLAY=:0
clip_arguments=()
expect_status 2 "tclip.exe with an argument"
expect_missing "$record/xclip.stdin" "tclip.exe with an argument: nothing copied"

# --- Txt2Clip.exe: the one argument is the path, whatever it holds.

# txt2clip FOLDER_OF_SCRIPT ARGUMENT...: runs Txt2Clip.exe in $scratch/files.
files="$scratch/files"
mkdir "$files"
txt2clip() {
  local script=$1
  shift
  rm -f "$record"/*
  run /dev/null "$files" env -u WAYLAND_DISPLAY PATH="$all:$base" DISPLAY=:0 "$script/Txt2Clip.exe" "$@"
}

for name in "plain.txt" "a b&c|d;e 'f\"g%h\$(touch pwned).txt" "-n.txt" "*" $'line\nbreak.txt'; do
  cp "$scratch/input" "$files/$name"
  txt2clip "$handoff" "$name"
  expect_tool xclip "-selection${nl}clipboard${nl}-in$nl" "Txt2Clip.exe with the path [$name]"
  rm -f -- "$files/$name"
done
expect_missing "$files/pwned" "a path that holds a command"

txt2clip "$handoff"
expect_status 2 "Txt2Clip.exe without an argument"
txt2clip "$handoff" a b
expect_status 2 "Txt2Clip.exe with two arguments"
txt2clip "$handoff" missing.txt
expect_status 1 "Txt2Clip.exe with a missing file"
grep -q "cannot read the file missing.txt" "$scratch/stderr" || fail "a missing file: message"
mkdir "$files/folder"
txt2clip "$handoff" folder
expect_status 1 "Txt2Clip.exe with a folder"
expect_missing "$record/xclip.stdin" "Txt2Clip.exe with a folder: nothing copied"

# A Txt2Clip.exe without tclip.exe beside it takes the one on PATH.
mkdir "$scratch/alone"
cp "$handoff/Txt2Clip.exe" "$scratch/alone/"
cp "$scratch/input" "$files/plain.txt"
rm -f "$record"/*
run /dev/null "$files" env -u WAYLAND_DISPLAY PATH="$all:$base:$handoff" DISPLAY=:0 "$scratch/alone/Txt2Clip.exe" plain.txt
expect_tool xclip "-selection${nl}clipboard${nl}-in$nl" "Txt2Clip.exe alone, tclip.exe on PATH"

finish
