#!/usr/bin/env bash
# The dictionary's index cache as kanaro-pipe keeps it: a hidden file beside
# the dictionary that a later run reads. Whether it is missing, current,
# damaged, stale, or cannot be written, every run gives the same output,
# messages and exit status as a run that never had one.
# Usage: dictionary_cache_test.sh KANARO_PIPE
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")

work="$scratch/work"
mkdir -p "$work"
sj $'漢字 かんじ\r\n東京 とうきょう\r\n漢字書 かんじしょ\r\n都 と\r\n' >"$scratch/dic.txt"
sj '東京都の漢字書と漢字を読む。' >"$scratch/in.txt"
cache="$work/.dic.txt.kanaro-index"

# expected: the run of a folder that never had a cache.
mkdir -p "$scratch/plain"
cp "$scratch/dic.txt" "$scratch/plain/dic.txt"
run "$scratch/in.txt" "$scratch/plain" "$pipe" -D -I
cp "$scratch/stdout" "$scratch/expected-out"
cp "$scratch/stderr" "$scratch/expected-err"
expected_status=$status
rm -f "$scratch/plain/.dic.txt.kanaro-index"

# check WHAT: the run in $work gave what a run without a cache gives.
check() {
  run "$scratch/in.txt" "$work" "$pipe" -D -I
  expect_status "$expected_status" "$1"
  expect_same "$scratch/stdout" "$scratch/expected-out" "$1: output"
  expect_same "$scratch/stderr" "$scratch/expected-err" "$1: messages"
}

cp "$scratch/dic.txt" "$work/dic.txt"
check "first run"
[ -s "$cache" ] || fail "first run: no cache beside the dictionary"
cp "$cache" "$scratch/good-cache"
check "second run, with the cache"
expect_same "$cache" "$scratch/good-cache" "second run: the cache is kept as it was"

head -c 100 "$scratch/good-cache" >"$cache"
check "a cache cut short"
expect_same "$cache" "$scratch/good-cache" "a cache cut short is made again"

cp "$scratch/good-cache" "$cache"
printf '\377' | dd of="$cache" bs=1 seek=60 conv=notrunc status=none
check "a changed byte"
expect_same "$cache" "$scratch/good-cache" "a changed cache is made again"

# A changed dictionary: the cache is stale.
sj $'漢 かん\r\n' >>"$work/dic.txt"
cp "$work/dic.txt" "$scratch/plain/dic.txt"
run "$scratch/in.txt" "$scratch/plain" "$pipe" -D -I
cp "$scratch/stdout" "$scratch/expected-out"
check "a stale cache"
cmp -s "$cache" "$scratch/good-cache" && fail "a stale cache is not made again"
cp "$work/dic.txt" "$scratch/dic.txt"

# Where the cache cannot be written, the run goes on silently.
rm -f "$cache"
mkdir "$cache"
check "a folder in the cache's place"
[ -d "$cache" ] || fail "the folder in the cache's place was replaced"
rmdir "$cache"
printf 'not a cache' >"$scratch/elsewhere"
ln -s "$scratch/elsewhere" "$cache"
check "a link in the cache's place"
expect_text "$scratch/elsewhere" 'not a cache' "a link in the cache's place is not followed"
rm -f "$cache"

# A dictionary reached through a link keeps its cache beside the file.
mkdir -p "$scratch/linked"
ln -s "$work/dic.txt" "$scratch/linked/dic.txt"
run "$scratch/in.txt" "$scratch/linked" "$pipe" -D -I
expect_same "$scratch/stdout" "$scratch/expected-out" "through a link: output"
[ -s "$cache" ] || fail "through a link: no cache beside the file the link leads to"
expect_missing "$scratch/linked/.dic.txt.kanaro-index" "through a link: a cache beside the link"

# The list file replacing the dictionary: no cache is written.
rm -f "$cache"
run "$scratch/in.txt" "$work" "$pipe" -D -I -L
expect_missing "$cache" "-I -L: the cache"

finish
