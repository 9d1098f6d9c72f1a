#!/usr/bin/env bash
# The documents name the project's version: the manual pages in their
# title lines, the README in the names of the packages it tells to install.
# Usage: version_test.sh VERSION SOURCE_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/assert.sh"
version=$1
source_dir=$(realpath "$2")

for page in kanaro.1 kanaro-pipe.1; do
  title=$(grep '^\.TH ' "$source_dir/man/$page")
  [[ $title == *" \"kanaro $version\" "* ]] || fail "man/$page: the title line $title does not name kanaro $version"
done

# Every package name in the README carries the version.
grep -o 'kanaro_[0-9.]*_\|kanaro-[0-9.]*-win64' "$source_dir/README.md" | sort -u >"$scratch/names"
printf '%s\n' "kanaro-$version-win64" "kanaro_${version}_" | sort >"$scratch/expected"
expect_same "$scratch/names" "$scratch/expected" "the package names in README.md"

finish
