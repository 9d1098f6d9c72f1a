#!/usr/bin/env bash
# Whole runs of kanaro-pipe: standard input in, standard output or the
# output file out, dictionary and list file, and the exit statuses.
# Usage: pipe_test.sh KANARO_PIPE
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")

nl=$'\n'
work="$scratch/work"
mkdir "$work"

# A plain text, which the conversion copies through unchanged.
plain="漢字かなカナ abc①$nl二行目の文です。"$'\r\n'"ＡＢＣ end$nl"
sj "$plain" >"$scratch/plain"
: >"$scratch/empty"

# --- Output on standard output.

run "$scratch/plain" "$work" "$pipe"
expect_status 0 "to standard output"
expect_bytes "$scratch/stdout" "$plain" "to standard output"
expect_empty "$scratch/stderr" "to standard output: messages"
expect_missing "$work/out.txt" "to standard output: no output file"

run "$scratch/empty" "$work" "$pipe"
expect_status 0 "empty input"
expect_empty "$scratch/stdout" "empty input"

# The text ends at its first zero byte.
{ sj "前半"; printf '\0'; sj "後半"; } >"$scratch/with-zero"
run "$scratch/with-zero" "$work" "$pipe"
expect_status 0 "zero byte"
expect_bytes "$scratch/stdout" "前半" "zero byte ends the text"

# --- Output to the file that an argument names.

printf 'old contents, longer than the new ones %.0s' {1..20} >"$work/out.txt"
run "$scratch/plain" "$work" "$pipe" out.txt
expect_status 0 "to a file"
expect_bytes "$work/out.txt" "$plain" "to a file, emptied first"
expect_empty "$scratch/stdout" "to a file: standard output"
expect_empty "$scratch/stderr" "to a file: messages"

# A path in UTF-8 with a space reaches the file system byte for byte.
run "$scratch/plain" "$work" "$pipe" "出力 ファイル.txt"
expect_status 0 "UTF-8 path"
expect_bytes "$work/出力 ファイル.txt" "$plain" "UTF-8 path"

# --- Dictionary in, list file out.

printf '漢字 かんじ\r\n\r\n語 ご\n読み 方  よみかた' | iconv -f UTF-8 -t CP932 >"$work/words.txt"
run "$scratch/plain" "$work" "$pipe" -Iwords.txt -Llist.txt out.txt
expect_status 0 "dictionary and list"
expect_bytes "$work/out.txt" "$plain" "dictionary and list: output"
expect_bytes "$work/list.txt" $'漢字 かんじ\r\n語 ご\r\n読み 方 よみかた\r\n' "dictionary and list: list file"
expect_empty "$scratch/stderr" "dictionary and list: messages"

# Both default to dic.txt: the list is written back over the dictionary.
printf '辞書 じしょ\n' | iconv -f UTF-8 -t CP932 >"$work/dic.txt"
run "$scratch/plain" "$work" "$pipe" -I -L
expect_status 0 "default dictionary and list"
expect_bytes "$scratch/stdout" "$plain" "default dictionary and list: output"
expect_bytes "$work/dic.txt" $'辞書 じしょ\r\n' "default dictionary and list: dic.txt"

# No entries: an empty list file.
run "$scratch/plain" "$work" "$pipe" -Lnone.txt
expect_status 0 "empty list"
expect_empty "$work/none.txt" "empty list"
[ -e "$work/none.txt" ] || fail "empty list: none.txt was not written"

# --- A dictionary that cannot be opened: exit 2, the conversion goes on.

run "$scratch/plain" "$work" "$pipe" -Imissing.txt
expect_status 2 "missing dictionary"
expect_text "$scratch/stderr" "辞書ファイルをオープンすることができません$nl" "missing dictionary: message"
expect_bytes "$scratch/stdout" "$plain" "missing dictionary: output"

mkdir "$work/folder"
run "$scratch/plain" "$work" "$pipe" -Ifolder
expect_status 2 "dictionary path names a folder"
expect_text "$scratch/stderr" "辞書ファイルをオープンすることができません$nl" "dictionary folder: message"
expect_bytes "$scratch/stdout" "$plain" "dictionary folder: output"

# A list file that cannot be opened: its message, exit 2.
run "$scratch/plain" "$work" "$pipe" -Lfolder
expect_status 2 "list path names a folder"
expect_text "$scratch/stderr" "リストファイルに書き込むことができません$nl" "list folder: message"
expect_bytes "$scratch/stdout" "$plain" "list folder: output"

run "$scratch/plain" "$work" "$pipe" -Lno-such-folder/list.txt
expect_status 2 "list path in a missing folder"
expect_text "$scratch/stderr" "リストファイルに書き込むことができません$nl" "list in a missing folder: message"

# --- An output file that cannot be opened: exit 1, nothing written.

run "$scratch/plain" "$work" "$pipe" -Iwords.txt -Llist-after-failure.txt no-such-folder/out.txt
expect_status 1 "output in a missing folder"
expect_text "$scratch/stderr" "出力ファイルをオープンすることができません$nl" "output in a missing folder: message"
expect_empty "$scratch/stdout" "output in a missing folder: standard output"
expect_missing "$work/no-such-folder" "output in a missing folder: folder"
expect_missing "$work/list-after-failure.txt" "output in a missing folder: no list file"

run "$scratch/plain" "$work" "$pipe" folder
expect_status 1 "output path names a folder"
expect_text "$scratch/stderr" "出力ファイルをオープンすることができません$nl" "output folder: message"
expect_empty "$scratch/stdout" "output folder: standard output"

# --- An output that cannot be written: exit 1, no hand-off, the list file still written.

mkdir "$scratch/bin"
printf '#!/bin/sh\nprintf called > "%s"\n' "$scratch/handed-off" >"$scratch/bin/Txt2Clip.exe"
chmod +x "$scratch/bin/Txt2Clip.exe"

# An argument that starts with '/' is an option, so the device is named from /.
run "$scratch/plain" / "$pipe" dev/full
expect_status 1 "full device"
expect_text "$scratch/stderr" "出力ファイルに書き込むことができません$nl" "full device: message"

for _ in {1..4000}; do printf '%s' "$plain"; done | iconv -f UTF-8 -t CP932 >"$scratch/long"
run "$scratch/long" / env PATH="$scratch/bin:$PATH" "$pipe" "-I$work/words.txt" "-L$scratch/full-list.txt" -? dev/full
expect_status 1 "full device, long text"
expect_text "$scratch/stderr" "出力ファイルに書き込むことができません$nl" "full device, long text: message"
expect_bytes "$scratch/full-list.txt" $'漢字 かんじ\r\n語 ご\r\n読み 方 よみかた\r\n' "full device: list file still written"
expect_missing "$scratch/handed-off" "full device: no hand-off"

# Standard output on the full device.
status=0
"$pipe" <"$scratch/plain" >/dev/full 2>"$scratch/stderr" || status=$?
expect_status 1 "standard output on the full device"
expect_text "$scratch/stderr" "出力ファイルに書き込むことができません$nl" "standard output on the full device: message"

# --- Hand-off from kanaro-pipe: only when the output went to a file.

run "$scratch/plain" "$work" env PATH="$scratch/bin:$PATH" "$pipe" -?
expect_status 0 "hand-off with standard output"
expect_missing "$scratch/handed-off" "hand-off with standard output: not run"

run "$scratch/plain" "$work" env PATH="$scratch/bin:$PATH" "$pipe" -? handed.txt
expect_status 0 "hand-off with a file"
[ -e "$scratch/handed-off" ] || fail "hand-off with a file: Txt2Clip.exe was not run"

run "$scratch/plain" "$work" env PATH="$scratch/bin:$PATH" "$pipe" -! handed.txt
expect_status 2 "missing tclip.exe"
expect_bytes "$work/handed.txt" "$plain" "missing tclip.exe: output"

# --- Too many rubies: 100,002 dictionary lines overflow the table of 100,001.

awk 'BEGIN { for (i = 1; i <= 100002; i++) printf "w%d r%d\n", i, i }' >"$work/big.txt"
run "$scratch/plain" "$work" "$pipe" -Ibig.txt -Lbig-list.txt out.txt
expect_status 2 "overflow"
expect_text "$scratch/stderr" "※ルビが多すぎたため、 リストを最後まで出力できませんでした$nl" "overflow: message"
expect_bytes "$work/out.txt" "$plain" "overflow: output"
tail -n 1 "$work/big-list.txt" >"$scratch/last-line" || true
expect_bytes "$scratch/last-line" "※ルビが多すぎたため、 最後まで出力できませんでした$nl" "overflow: last line"
pairs=$(grep -c $'\r$' "$work/big-list.txt" || true)
[ "$pairs" -eq 100001 ] || fail "overflow: $pairs pair lines, expected 100001"
lines=$(wc -l <"$work/big-list.txt")
[ "$lines" -eq 100002 ] || fail "overflow: $lines lines, expected 100002"
head -n 1 "$work/big-list.txt" >"$scratch/first-line"
expect_bytes "$scratch/first-line" $'w1 r1\r\n' "overflow: first line"

run "$scratch/plain" "$work" "$pipe" -Ibig.txt out.txt
expect_status 2 "overflow without a list file"

finish
