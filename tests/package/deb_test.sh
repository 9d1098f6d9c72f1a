#!/usr/bin/env bash
# The Debian package: built with cpack from the build tree, its control
# fields and files checked, unpacked with dpkg -x into a root of its own (no
# root rights needed), and the programs, manual pages and hand-off scripts
# used from there.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR VERSION ROOT
# ROOT is emptied and left holding the unpacked package for the tests that
# run the hand-off from it.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/assert.sh"
build=$(realpath "$1")
source_dir=$(realpath "$2")
version=$3
root=$(realpath -m "$4")
fixtures="$source_dir/tests/e2e/fixtures"
export LC_ALL=C.UTF-8 MANWIDTH=80

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps man; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/install-deps.sh installs it)" >&2; exit 1; }
done

# --- Build it.

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  echo "cpack failed" >&2
  exit 1
}
arch=$(dpkg --print-architecture)
deb="$scratch/package/kanaro_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  ls "$scratch/package" >&2
  echo "no package $deb" >&2
  exit 1
fi

# --- Control fields.

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kanaro ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Recommends)" = "xclip | xsel | wl-clipboard" ] || fail "Recommends: $(field Recommends)"
# dpkg-shlibdeps names the libraries the programs link, with versions.
depends=$(field Depends)
for library in libc6 libstdc++6 libgcc-s1; do
  [[ ", $depends" == *", $library ("* ]] || fail "Depends does not name $library: $depends"
done
[[ "$(field Description | sed -n 1p)" == *'ruby (furigana)'* ]] || fail "Description: $(field Description)"

# --- Files: exactly these, with these modes, owned by root.

dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | sort --key=3 >"$scratch/contents"
cat >"$scratch/expected-contents" <<LIST
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/kanaro
-rwxr-xr-x root/root ./usr/bin/kanaro-pipe
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/kanaro/
-rw-r--r-- root/root ./usr/share/doc/kanaro/copyright
-rw-r--r-- root/root ./usr/share/doc/kanaro/README.md
drwxr-xr-x root/root ./usr/share/kanaro/
drwxr-xr-x root/root ./usr/share/kanaro/handoff/
-rwxr-xr-x root/root ./usr/share/kanaro/handoff/Txt2Clip.exe
-rwxr-xr-x root/root ./usr/share/kanaro/handoff/tclip.exe
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/kanaro-pipe.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/kanaro.1.gz
LIST
sort --key=3 -o "$scratch/expected-contents" "$scratch/expected-contents"
if ! cmp -s "$scratch/contents" "$scratch/expected-contents"; then
  fail "the package's files differ from the expected ones"
  diff "$scratch/expected-contents" "$scratch/contents" >&2 || true
fi

# cmake --install puts the same files in the same places under its prefix.
cmake --install "$build" --prefix "$scratch/installed/usr" >/dev/null
(cd "$scratch/installed" && find . -mindepth 1 \( -type d -printf '%p/\n' -o -printf '%p\n' \)) | sort >"$scratch/installed-list"
awk '{ print $3 }' "$scratch/expected-contents" | sort >"$scratch/expected-list"
cmp -s "$scratch/installed-list" "$scratch/expected-list" || {
  fail "cmake --install installs other files than the package holds"
  diff "$scratch/expected-list" "$scratch/installed-list" >&2 || true
}

# --- Unpacked into a root of its own.

rm -rf "$root"
mkdir -p "$root"
dpkg -x "$deb" "$root"

# The programs are stripped of their debugging sections.
for program in kanaro kanaro-pipe; do
  if LC_ALL=C readelf -S "$root/usr/bin/$program" | grep -q '\.debug_info'; then
    fail "$program is not stripped"
  fi
done

# The installed kanaro-pipe converts whole pages byte for byte as the
# fixtures have it.
work="$scratch/work"
mkdir "$work"
run "$fixtures/web-novel.html" "$work" "$root/usr/bin/kanaro-pipe" -W
expect_status 0 "web-novel page, -W"
expect_same "$scratch/stdout" "$fixtures/web-novel.html-ruby.txt" "web-novel page, -W"
expect_empty "$scratch/stderr" "web-novel page, -W: messages"

run "$fixtures/aozora-page.txt" "$work" "$root/usr/bin/kanaro-pipe" "-(" -Y -U -J
expect_status 0 "Aozora-style page, modernised"
expect_same "$scratch/stdout" "$fixtures/aozora-page.modern.txt" "Aozora-style page, modernised"

# With the dictionary of the annotated novel, into a file, with the list file.
cp "$fixtures/annotated-novel.dic.txt" "$work/dic.txt"
run "$fixtures/annotated-novel.html" "$work" "$root/usr/bin/kanaro-pipe" -I -D -Llist.txt out.txt
expect_status 0 "annotated novel with its dictionary"
expect_same "$work/out.txt" "$fixtures/annotated-novel.dictionary.txt" "annotated novel with its dictionary"
expect_same "$work/list.txt" "$fixtures/annotated-novel.dictionary.list.txt" "annotated novel: list file"
expect_empty "$scratch/stdout" "annotated novel: standard output"

# The installed kanaro without a display: its message, its completion text.
run /dev/null "$work" env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/kanaro"
expect_status 1 "kanaro without a display"
expect_text "$scratch/stderr" $'クリップボードがオープンできません\n' "kanaro without a display: message"
expect_text "$scratch/stdout" $'変換が完了しました\n' "kanaro without a display: completion text"

# --- The documents and scripts are those of the source tree.

for page in kanaro.1 kanaro-pipe.1; do
  installed="$root/usr/share/man/man1/$page.gz"
  gzip -dc "$installed" >"$scratch/$page"
  expect_same "$scratch/$page" "$source_dir/man/$page" "installed manual page $page"
  status=0
  man --warnings=w -l "$installed" >"$scratch/man.out" 2>"$scratch/man.err" || status=$?
  expect_status 0 "man -l $page.gz"
  expect_empty "$scratch/man.err" "man -l $page.gz: warnings"
  grep -q '^SYNOPSIS' "$scratch/man.out" || fail "man -l $page.gz shows no SYNOPSIS"
done
expect_same "$root/usr/share/doc/kanaro/README.md" "$source_dir/README.md" "installed README.md"
expect_same "$root/usr/share/doc/kanaro/copyright" "$source_dir/LICENSE" "installed licence"
for script in Txt2Clip.exe tclip.exe; do
  expect_same "$root/usr/share/kanaro/handoff/$script" "$source_dir/handoff/$script" "installed $script"
done

# man finds the pages of the unpacked root by name.
status=0
MANPATH="$root/usr/share/man" man -w kanaro-pipe >"$scratch/where" 2>&1 || status=$?
expect_status 0 "man -w kanaro-pipe"
expect_text "$scratch/where" "$root/usr/share/man/man1/kanaro-pipe.1.gz"$'\n' "man -w kanaro-pipe"

finish
