#!/usr/bin/env bash
# Whole runs of kanaro-pipe with automatic annotation: a web-novel page whose
# rubies, dictionary pairs and section separator decide which later plain
# words are converted, and the list file that the runs leave.
# Usage: annotate_test.sh KANARO_PIPE
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")
fixtures="$(dirname "${BASH_SOURCE[0]}")/fixtures"
page="$fixtures/annotated-novel.html"
work="$scratch/work"
mkdir "$work"
# The dictionary: four pairs, code page 932, CR LF line ends.
cp "$fixtures/annotated-novel.dic.txt" "$work/dic.txt"

# D: every ruby's base is converted where it comes again (a span right
# after it or inside it goes with it), an image tag learned from a ruby too;
# one-character bases, bases with hiragana after their first character and
# bases that begin with hiragana are not; the newest pair wins (図書 before
# 図書館).
run "$page" "$work" "$pipe" -D
expect_status 0 "D"
expect_same "$scratch/stdout" "$fixtures/annotated-novel.D.txt" "D"

# W: annotations written as rubies in the notation of the ruby read last;
# tags are kept, the spans inside and after matches are not.
run "$page" "$work" "$pipe" -W
expect_status 0 "W"
expect_same "$scratch/stdout" "$fixtures/annotated-novel.W.txt" "W"

# The dictionary alone annotates nothing.
run "$page" "$work" "$pipe" -I
expect_status 0 "I without D"
expect_same "$scratch/stdout" "$fixtures/annotated-novel.gate-off.txt" "I without D"

# D with the dictionary: its words are converted from the first line on, a
# ruby's reading replaces its reading (王都); the list file holds the
# dictionary's pairs, then every ruby learned, in the order of the text.
rm -f "$work/list.txt" "$work/out.txt"
run "$page" "$work" "$pipe" -D -I -Llist.txt out.txt
expect_status 0 "D with dictionary"
expect_empty "$scratch/stdout" "D with dictionary: standard output"
expect_same "$work/out.txt" "$fixtures/annotated-novel.dictionary.txt" "D with dictionary: output"
expect_same "$work/list.txt" "$fixtures/annotated-novel.dictionary.list.txt" "D with dictionary: list file"

# G: after the separator line "=====" the pairs learned before it are no
# longer used; pairs learned after it are.
run "$page" "$work" "$pipe" -D -G
expect_status 0 "G"
expect_same "$scratch/stdout" "$fixtures/annotated-novel.separator.txt" "G"

# G with the dictionary: the dictionary's pairs stay in use after the
# separator, and only they and the pairs learned after it reach the list.
rm -f "$work/list.txt" "$work/out.txt"
run "$page" "$work" "$pipe" -D -G -I -Llist.txt out.txt
expect_status 0 "G with dictionary"
expect_same "$work/out.txt" "$fixtures/annotated-novel.separator-dictionary.txt" "G with dictionary: output"
expect_same "$work/list.txt" "$fixtures/annotated-novel.separator-dictionary.list.txt" "G with dictionary: list file"

# A separator given with P, in a small text.
sj "<!R>漢字（かんじ）漢字＊＊＊漢字" >"$scratch/input"
run "$scratch/input" "$work" "$pipe" -D -G "-P＊＊＊"
expect_status 0 "P"
expect_bytes "$scratch/stdout" "かんじかんじ＊＊＊漢字" "P"

finish
