#!/usr/bin/env bash
# Builds the fuzzers (preset fuzz: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), fuzzes the dictionary's index cache for a
# sixth of SECONDS and 5 s more, then runs whole conversions for SECONDS
# seconds, starting from the seed corpus and from what earlier runs kept in
# build/fuzz/corpus. Fails with a fuzzer's status on any crash, sanitizer
# report, broken promise of a run or input slower than 30 s; the input that
# did it is left in build/fuzz/artifacts/. Further arguments go to libFuzzer
# (for example -fork=8 to fuzz on eight processes).
# Usage: tools/fuzz.sh SECONDS [LIBFUZZER_OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: tools/fuzz.sh SECONDS [LIBFUZZER_OPTION...]}
shift

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
dir=build/fuzz
rm -rf "$dir/seeds"
fuzz/make_seeds.sh "$dir/seeds" "$dir/kanaro.dict"
mkdir -p "$dir/corpus" "$dir/artifacts"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The index cache: seeds are the fixtures' dictionaries (first byte odd)
# and, where the default build is there, the caches its runs write beside
# them (first byte even).
cache_seeds=$dir/cache-seeds
rm -rf "$cache_seeds"
mkdir -p "$cache_seeds" "$dir/cache-corpus"
for dictionary in tests/e2e/fixtures/*.dic.txt tests/e2e/fixtures/*.list.txt; do
  name=$(basename "$dictionary")
  { printf '\001'; cat "$dictionary"; } >"$cache_seeds/dictionary-$name"
  [ -x build/default/kanaro-pipe ] || continue
  scratch=$(mktemp -d)
  cp "$dictionary" "$scratch/dic.txt"
  printf '漢字の本' | iconv -f UTF-8 -t CP932 | build/default/kanaro-pipe -D -I"$scratch/dic.txt" >/dev/null 2>&1 || true
  if [ -s "$scratch/.dic.txt.kanaro-index" ]; then
    { printf '\000'; cat "$scratch/.dic.txt.kanaro-index"; } >"$cache_seeds/cache-$name"
  fi
  rm -rf "$scratch"
done
"$dir/fuzz/kanaro_index_cache_fuzzer" -max_total_time=$((seconds / 6 + 5)) -timeout=30 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/" "$dir/cache-corpus" "$cache_seeds"

exec "$dir/fuzz/kanaro_fuzzer" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
  -dict="$dir/kanaro.dict" -artifact_prefix="$dir/artifacts/" "$@" "$dir/corpus" "$dir/seeds"
