#!/usr/bin/env bash
# Whole runs of kanaro-pipe over ruby markup: what is written in place of
# each ruby and which pairs reach the list file.
# Usage: ruby_test.sh KANARO_PIPE
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")
fixtures="$(dirname "${BASH_SOURCE[0]}")/fixtures"
work="$scratch/work"
mkdir "$work"

# --- A web-novel page in code page 932: both notations, tags, a class
# attribute, an upper-case </RUBY>, ママ and ・・・ readings.

page="$fixtures/web-novel.html"
run "$page" "$work" "$pipe"
expect_status 0 "page, defaults"
expect_same "$scratch/stdout" "$fixtures/web-novel.defaults.txt" "page, defaults"

run "$page" "$work" "$pipe" -R
expect_status 0 "page, R off"
expect_same "$scratch/stdout" "$fixtures/web-novel.base.txt" "page, R off"

run "$page" "$work" "$pipe" -W
expect_status 0 "page, W"
expect_same "$scratch/stdout" "$fixtures/web-novel.html-ruby.txt" "page, W"

# Every ruby learned, in the order of the text; the dropped ruby and the
# one closed by </RUBY> are not.
run "$page" "$work" "$pipe" -Llist.txt out.txt
expect_status 0 "page, list file"
expect_same "$work/out.txt" "$fixtures/web-novel.defaults.txt" "page, list file: output"
expect_same "$work/list.txt" "$fixtures/web-novel.list.txt" "page, list file"

# --- Small texts, each with its options, output and list file.

# check NAME TEXT EXPECTED_OUTPUT EXPECTED_LIST OPTION...
check() {
  local name=$1 text=$2 output=$3 list=$4
  shift 4
  sj "$text" >"$scratch/input"
  rm -f "$work/list.txt"
  run "$scratch/input" "$work" "$pipe" -Llist.txt "$@"
  expect_status 0 "$name"
  expect_bytes "$scratch/stdout" "$output" "$name: output"
  expect_bytes "$work/list.txt" "$list" "$name: list file"
}

crlf=$'\r\n'
ruby='<!R>漢字（かんじ）'
ji='<ruby><rb>字</rb><rp>（</rp><rt>じ</rt><rp>）</rp></ruby>'

check "reading" "${ruby}です" "かんじです" "漢字 かんじ$crlf"
check "base" "${ruby}です" "漢字です" "漢字 かんじ$crlf" -R
check "prefix and suffix" "${ruby}です" "【かんじ】です" "漢字 かんじ$crlf" "-S【" "-E】"
check "no learning" "${ruby}と<!R>本（・・・）" "かんじと本" "" -N
check "in quotes" "「${ruby}」${ruby}" "「かんじ」かんじ" "漢字 かんじ$crlf" "-}"
check "あれ" "<!R>彼（あれ）<!R>彼（かれ）" "あれかれ" "彼 かれ$crlf" '-$'
check "〔 in HTML" "<ruby><rb>仮名</rb><rp>（</rp><rt>〔かな〕</rt><rp>）</rp></ruby><!R>仮名（〔かな〕）" \
  "〔かな〕〔かな〕" "仮名 〔かな〕$crlf" "-["
check "upper-case </RUBY>" "${ji/<\/ruby>/<\/RUBY>}${ji}" "じじ" "字 じ$crlf"
check "single kanji" "漢${ji}の、の${ji}の" "漢じの、のじの" "字 じ$crlf" "-@"
check "katakana format" "<!R>電視（テレビ）" "テレビ(電視)" "電視 テレビ(電視)$crlf" "-V(%s)"
check "katakana format not learned" "<!R>電視（テレビ）" "テレビ(電視)" "" "-v(%s)"
check "ママ" "<!R>本（ママ）<!R>本（（ママ））" "本本" "" "-#"
check "text ends in the reading" "<!R>漢字（かん" "かん" "漢字 かん$crlf"
check "text ends in the base" "<!R>漢字" "" ""

finish
