#!/usr/bin/env bash
# Builds kanaro and runs the whole test suite twice: the default build (g++)
# and the sanitizer build (clang with AddressSanitizer and
# UndefinedBehaviorSanitizer). Installs what it needs first.
# Then builds the Windows programs and runs their tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
for preset in default asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
# The Windows programs, cross-compiled with MinGW-w64 and tested under Wine.
windows_start=$SECONDS
cmake --workflow --preset mingw
echo "Windows stage: $((SECONDS - windows_start)) s"
