#!/usr/bin/env bash
# kanaro-pipe under option 8: UTF-8 in, UTF-8 out, nothing lost; rubies
# whose bases and readings hold characters without a code page 932 form
# learned, listed, read back from a dictionary and annotated; the hand-off
# told the encoding; --help and --version.
# Usage: utf8_test.sh KANARO_PIPE
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")
here=$(dirname "${BASH_SOURCE[0]}")
nl=$'\n'
crlf=$'\r\n'
work="$scratch/work"
mkdir "$work"

# utf8 TEXT: TEXT's bytes into the file $scratch/input.
utf8() { printf '%s' "$1" >"$scratch/input"; }

# --- Random UTF-8: with every rule off the output is the input up to its
# zero byte; with the defaults only the rubies change.

python3 "$here/utf8_texts.py" "$scratch" 16
run "$scratch/identity.txt" "$work" "$pipe" -8 -T -2 -1 -C -F
expect_status 0 "every rule off"
expect_same "$scratch/stdout" "$scratch/identity.expected" "every rule off: the input back"
expect_empty "$scratch/stderr" "every rule off: messages"

run "$scratch/defaults.txt" "$work" "$pipe" -8
expect_status 0 "defaults"
expect_same "$scratch/stdout" "$scratch/defaults.expected" "defaults: only the rubies replaced"

# More distinct characters without a code page 932 form than the
# user-defined area has codes, and a ruby of two more that is learned and
# annotated.
run "$scratch/extension-b.txt" "$work" "$pipe" -8 -D
expect_status 0 "10,000 Extension B characters"
expect_same "$scratch/stdout" "$scratch/extension-b.expected" "10,000 Extension B characters"

# --- Learned, listed, read back and annotated in UTF-8.

utf8 "<!R>扭眶（にゅうきょう）と<!R>𠮷野（よし♡の）。扭眶を見る𠮷野。$nl"
run "$scratch/input" "$work" "$pipe" -8 -D -Llist.txt
expect_status 0 "learned"
expect_text "$scratch/stdout" "にゅうきょうとよし♡の。にゅうきょうを見るよし♡の。$nl" "learned: annotated"
expect_text "$work/list.txt" "扭眶 にゅうきょう${crlf}𠮷野 よし♡の${crlf}" "learned: the list file in UTF-8"

# The list file read back as a dictionary (with a byte-order mark, as some
# editors write it), and kept as HTML ruby.
{ printf '\xef\xbb\xbf'; cat "$work/list.txt"; } >"$work/dic.txt"
utf8 "扭眶と𠮷野、漢字。$nl"
run "$scratch/input" "$work" "$pipe" -8 -I -D
expect_status 0 "dictionary"
expect_text "$scratch/stdout" "にゅうきょうとよし♡の、漢字。$nl" "dictionary: annotated"
run "$scratch/input" "$work" "$pipe" -8 -I -W
expect_text "$scratch/stdout" \
  "<ruby><rb>扭眶</rb><rp>（</rp><rt>にゅうきょう</rt><rp>）</rp></ruby>と<ruby><rb>𠮷野</rb><rp>（</rp><rt>よし♡の</rt><rp>）</rp></ruby>、漢字。$nl" \
  "dictionary: HTML ruby"

# -I -L: the dictionary and what the text adds, written back.
utf8 "<!R>𩸽（ほっけ）$nl"
run "$scratch/input" "$work" "$pipe" -8 -I -L
expect_status 0 "dictionary written back"
expect_text "$work/dic.txt" "扭眶 にゅうきょう${crlf}𠮷野 よし♡の${crlf}𩸽 ほっけ${crlf}" "dictionary written back"

# Text options are UTF-8 too, characters without a code page 932 form
# included.
utf8 "<!R>漢字（かんじ）$nl"
run "$scratch/input" "$work" "$pipe" -8 -S【 "-E♡】"
expect_text "$scratch/stdout" "【かんじ♡】$nl" "text options in UTF-8"

# --- The output file, a byte-order mark, and a zero byte.

printf '\xef\xbb\xbf<!R>漢字（かんじ）\xff\0after' >"$scratch/input"
run "$scratch/input" "$work" "$pipe" -8 out.txt
expect_status 0 "to a file"
printf '\xef\xbb\xbfかんじ\xff' >"$scratch/expected-file"
expect_same "$work/out.txt" "$scratch/expected-file" "to a file: the byte-order mark first, the text up to its zero byte"

# Without 8 the same bytes are code page 932 as before.
sj "漢字" >"$scratch/input"
run "$scratch/input" "$work" "$pipe"
expect_bytes "$scratch/stdout" "漢字" "without 8"

# --- The hand-off is told the encoding.

tools="$scratch/tools"
mkdir "$tools"
printf '#!/bin/sh\nprintf "%%s\\n" "$KANARO_TEXT_ENCODING" > "%s/encoding"\n' "$scratch" >"$tools/Txt2Clip.exe"
chmod +x "$tools/Txt2Clip.exe"
utf8 "漢字$nl"
run "$scratch/input" "$work" env PATH="$tools:$PATH" KANARO_TEXT_ENCODING=CP932 "$pipe" -8 -? out.txt
expect_status 0 "hand-off under 8"
expect_text "$scratch/encoding" "UTF-8$nl" "hand-off under 8: KANARO_TEXT_ENCODING"
run "$scratch/input" "$work" env PATH="$tools:$PATH" KANARO_TEXT_ENCODING=UTF-8 "$pipe" -? out.txt
expect_text "$scratch/encoding" "CP932$nl" "hand-off without 8: KANARO_TEXT_ENCODING"

# --- --help and --version, exactly those words; any other "--" argument
# is the '-' switch.

run /dev/null "$work" "$pipe" --help
expect_status 0 "--help"
grep -q '^Usage: kanaro-pipe \[option \.\.\.\] \[output-file\] < input$' "$scratch/stdout" || fail "--help: no usage line"
grep -q '^  -8 ' "$scratch/stdout" || fail "--help: no -8 in the option table"
expect_empty "$scratch/stderr" "--help: messages"
run /dev/null "$work" "$pipe" -R --version
expect_status 0 "--version"
[[ $(cat "$scratch/stdout") =~ ^kanaro-pipe\ [0-9]+\.[0-9]+$ ]] || fail "--version: $(cat "$scratch/stdout")"
utf8 "ひらがなー$nl"
run "$scratch/input" "$work" "$pipe" -8 --helpme
expect_status 0 "--helpme"
expect_text "$scratch/stdout" "ひらがナー$nl" "--helpme flips the '-' switch"

finish
