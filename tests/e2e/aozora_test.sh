#!/usr/bin/env bash
# Whole runs of kanaro-pipe over Aozora-style texts: notes, ｜…《…》 and
# kanji《…》 ruby, iteration marks, old character forms and historical kana.
# Usage: aozora_test.sh KANARO_PIPE CORPUS_DIR
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")
corpus=$(realpath "$2")
fixtures="$(dirname "${BASH_SOURCE[0]}")/fixtures"
page="$fixtures/aozora-page.txt"

# check NAME EXPECTED_FILE OPTION...: converts $page.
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
# Aozora ruby read: each ruby as its reading.
check "ruby read" aozora-page.ruby.txt "-)" -Y -U
# Under -W each ruby is written back as it was read, and nothing else of
# this page changes.
check "ruby kept" aozora-page.txt "-)" -W

# The example sentences of the Aozora Bunko annotation manual (see
# tests/corpus/README.md), with 108 《》 of both kinds.
page="$corpus/aozora-notation-examples.txt"
check "examples: readings" aozora-notation-examples.ruby.txt "-)"
check "examples: bases" aozora-notation-examples.ruby-base.txt "-)" -R
check "examples: markup kept and added" aozora-notation-examples.ruby-kept.txt "-)" -W
check "examples: later occurrences annotated" aozora-notation-examples.ruby-annotated.txt "-)" -D
# The readings learned are the pairs the markup names.
run "$page" "$scratch" "$pipe" "-)" -Llist.txt out.txt
expect_status 0 "examples: list file"
for pair in '麻布飯倉 あざぶいいくら' 'ロンドン警視庁 スコットランドヤード' '十年餘 ねんよ'; do
  grep -qxF -- "$(sj "$pair")"$'\r' "$scratch/list.txt" || fail "examples: the pair $pair is not in the list file"
done

finish
