#!/usr/bin/env bash
# Installs what bench/run.sh needs on Debian 12: the build tools, Google
# Benchmark, the word data its inputs are made from (mecab-ipadic), the
# programs it compares with (iconv comes with libc, kakasi), /usr/bin/time
# for peak memory and valgrind for the instruction profile.
# Runs apt-get as root, through sudo otherwise. Packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ python3 libbenchmark-dev  # build the programs and the engine benchmark
  mecab-ipadic                                     # words and readings for the inputs
  kakasi time valgrind                             # comparison, peak memory, profile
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
