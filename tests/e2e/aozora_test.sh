#!/usr/bin/env bash
# Whole runs of kanaro-pipe over an Aozora-style text: notes, ｜…《…》 ruby,
# iteration marks, old character forms and historical kana.
# Usage: aozora_test.sh KANARO_PIPE
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")
fixtures="$(dirname "${BASH_SOURCE[0]}")/fixtures"
page="$fixtures/aozora-page.txt"

# check NAME EXPECTED_FILE OPTION...
check() {
  local name=$1 expected=$2
  shift 2
  run "$page" "$scratch" "$pipe" "$@"
  expect_status 0 "$name"
  expect_same "$scratch/stdout" "$fixtures/$expected" "$name"
  expect_empty "$scratch/stderr" "$name: messages"
}

# Notes dropped, iteration marks written out, the rest as it stands.
check "defaults" aozora-page.defaults.txt
# Aozora ruby reduced to its base, historical kana and old forms modernised,
# katakana as hiragana.
check "modernised" aozora-page.modern.txt "-(" -Y -U -J
# Notes kept.
check "notes kept" aozora-page.notes-kept.txt "-(" -C

finish
