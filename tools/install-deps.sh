#!/usr/bin/env bash
# Installs what building and testing kanaro needs on Debian 12.
# Runs apt-get as root, through sudo otherwise. Packages already present are left alone.
set -euo pipefail

# The Windows build and its tests under Wine.
"$(dirname "$0")/install-windows-deps.sh"

packages=(
  cmake ninja-build g++ clang libgtest-dev   # build, tests, sanitizer preset
  clang-format                               # the format check (tools/format.sh)
  libbenchmark-dev                           # the engine benchmark, built but not run
  libclang-rt-14-dev                         # the sanitizer and libFuzzer runtimes
  xvfb xclip                                 # the X clipboard tests
  dpkg-dev file binutils                     # the Debian package (dpkg-shlibdeps, file, readelf)
  groff-base man-db                          # the manual page tests (groff, man, lexgrog)
  python3                                    # the check of the generated tables
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
