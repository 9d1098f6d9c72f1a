#!/usr/bin/env bash
# Builds kanaro and runs the whole test suite twice: the default build (g++)
# and the sanitizer build (clang with AddressSanitizer and
# UndefinedBehaviorSanitizer). Installs what it needs first.
# Then builds the Windows programs and runs their tests under Wine, and
# fuzzes whole runs for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/install-browser-deps.sh
for preset in default asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
# The Windows programs, cross-compiled with MinGW-w64 and tested under Wine.
windows_start=$SECONDS
cmake --workflow --preset mingw
echo "Windows stage: $((SECONDS - windows_start)) s"
# Whole runs fuzzed for a bounded time (clang, libFuzzer, ASan, UBSan); any
# crash, sanitizer report or broken promise of a run fails the suite.
fuzz_start=$SECONDS
tools/fuzz.sh 60
echo "Fuzzing stage: $((SECONDS - fuzz_start)) s"
