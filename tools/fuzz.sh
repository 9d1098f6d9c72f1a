#!/usr/bin/env bash
# Builds the fuzzer (preset fuzz: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs whole conversions for SECONDS seconds,
# starting from the seed corpus and from what earlier runs kept in
# build/fuzz/corpus. Fails with the fuzzer's status on any crash, sanitizer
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
exec "$dir/fuzz/kanaro_fuzzer" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
  -dict="$dir/kanaro.dict" -artifact_prefix="$dir/artifacts/" "$@" "$dir/corpus" "$dir/seeds"
