#!/usr/bin/env bash
# The Windows package: built with cpack from the MinGW build tree, it holds
# exactly kanaro.exe, kanaro-pipe.exe, the README and the licence, and the
# packed kanaro-pipe.exe converts a page under Wine as the fixtures have it.
# Usage: zip_test.sh BUILD_DIR SOURCE_DIR VERSION WINE_RUN WINE_PREFIX
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/assert.sh"
build=$(realpath "$1")
source_dir=$(realpath "$2")
version=$3
wine_run=$4
wine_prefix=$5
fixtures="$source_dir/tests/e2e/fixtures"

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  echo "cpack failed" >&2
  exit 1
}
top="kanaro-$version-win64"
zip="$scratch/package/$top.zip"
if [ ! -f "$zip" ]; then
  ls "$scratch/package" >&2
  echo "no package $zip" >&2
  exit 1
fi

# Exactly these entries (a folder entry may stand before its files).
cmake -E tar tf "$zip" | grep -v '/$' | sort >"$scratch/entries"
printf '%s\n' "$top/LICENSE.txt" "$top/README.md" "$top/kanaro-pipe.exe" "$top/kanaro.exe" | sort >"$scratch/expected"
if ! cmp -s "$scratch/entries" "$scratch/expected"; then
  fail "the package's entries differ from the expected ones"
  diff "$scratch/expected" "$scratch/entries" >&2 || true
fi

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
expect_same "$scratch/unpacked/$top/README.md" "$source_dir/README.md" "packed README.md"
expect_same "$scratch/unpacked/$top/LICENSE.txt" "$source_dir/LICENSE" "packed LICENSE.txt"

# The packed programs are Windows programs, and kanaro-pipe.exe works.
for program in kanaro.exe kanaro-pipe.exe; do
  head -c 2 "$scratch/unpacked/$top/$program" >"$scratch/magic"
  expect_text "$scratch/magic" "MZ" "$program is a Windows program"
done
run "$fixtures/web-novel.html" "$scratch/unpacked" "$wine_run" "$wine_prefix" "$scratch/unpacked/$top/kanaro-pipe.exe" -W
expect_status 0 "packed kanaro-pipe.exe, -W"
expect_same "$scratch/stdout" "$fixtures/web-novel.html-ruby.txt" "packed kanaro-pipe.exe, -W"

finish
