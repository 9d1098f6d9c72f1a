#!/usr/bin/env bash
# The manual pages render without a warning, through groff with every
# warning on and through man -l as a reader would open them, and their NAME
# sections are what apropos and whatis read.
# Usage: man_test.sh PAGE...
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/assert.sh"
export LC_ALL=C.UTF-8 MANWIDTH=80

for tool in groff man lexgrog; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/install-deps.sh installs it)" >&2; exit 1; }
done

for page in "$@"; do
  name=$(basename "$page")
  # -k: the pages are UTF-8 (preconv); -t: tables (tbl). -ww and
  # --warnings=w: every warning ("all" would leave out some).
  status=0
  groff -k -t -ww -man -Tutf8 -z "$page" 2>"$scratch/groff.err" || status=$?
  expect_status 0 "$name: groff"
  expect_empty "$scratch/groff.err" "$name: groff warnings"
  [ -s "$scratch/groff.err" ] && sed 's/^/  /' "$scratch/groff.err" >&2

  status=0
  man --warnings=w -l "$page" >"$scratch/man.out" 2>"$scratch/man.err" || status=$?
  expect_status 0 "$name: man -l"
  expect_empty "$scratch/man.err" "$name: man -l warnings"
  [ -s "$scratch/man.err" ] && sed 's/^/  /' "$scratch/man.err" >&2
  grep -q '^NAME' "$scratch/man.out" || fail "$name: man -l shows no NAME section"

  # The summary line: "NAME - what it does".
  program=${name%%.*}
  status=0
  lexgrog "$page" >"$scratch/lexgrog.out" 2>&1 || status=$?
  expect_status 0 "$name: lexgrog"
  grep -q "\"$program - convert the ruby" "$scratch/lexgrog.out" ||
    fail "$name: the NAME section reads $(cat "$scratch/lexgrog.out")"
done

finish
