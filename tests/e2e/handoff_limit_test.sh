#!/usr/bin/env bash
# A hand-off tool that never ends: the program waits its 30 seconds, ends
# the tool with what it started, and exits with 2; the output is there.
# Usage: handoff_limit_test.sh KANARO_PIPE
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")

mkdir "$scratch/bin" "$scratch/work"
for tool in Txt2Clip.exe tclip.exe; do
  # The tool starts a helper of its own, as tclip.exe starts xclip.
  printf '#!/bin/sh\nsleep 1000 &\necho $! > %q\nwait\n' "$scratch/$tool.helper" >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done
sj "<!R>漢字（かんじ）" >"$scratch/text"

pids=()
for option in -? -!; do
  tool=Txt2Clip.exe
  [ "$option" = -! ] && tool=tclip.exe
  # Both at once, so that the test takes the 30 seconds once.
  (cd "$scratch/work" && exec timeout 45 env PATH="$scratch/bin:$PATH" "$pipe" "$option" "out$option.txt") \
    <"$scratch/text" >"$scratch/stdout$option" 2>"$scratch/stderr$option" &
  pids+=($!)
done
i=0
for option in -? -!; do
  status=0
  wait "${pids[i]}" || status=$?
  i=$((i + 1))
  tool=Txt2Clip.exe
  [ "$option" = -! ] && tool=tclip.exe
  expect_status 2 "$tool that never ends"
  expect_empty "$scratch/stderr$option" "$tool that never ends: messages"
  expect_bytes "$scratch/work/out$option.txt" "かんじ" "$tool that never ends: the output"
  if [ -s "$scratch/$tool.helper" ]; then
    helper=$(cat "$scratch/$tool.helper")
    if kill -0 "$helper" 2>/dev/null && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$helper/stat" 2>/dev/null; then
      fail "$tool that never ends: what it started still runs"
      kill "$helper" 2>/dev/null || true
    fi
  else
    fail "$tool that never ends: it was not started"
  fi
done

finish
