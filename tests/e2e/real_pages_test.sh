#!/usr/bin/env bash
# Whole runs of kanaro-pipe over real pages with HTML ruby of today's forms
# (tests/corpus/README.md names their sources): each page under the
# defaults, R off, W and D gives its expected file byte for byte, and the
# defaults' list file holds the pairs the page teaches. The expected files
# were checked by hand: every ruby as its reading and no character of the
# text missing (the defaults' output equals an independent HTML parse that
# writes each ruby's <rt> text, but for the mark-only readings kanaro drops).
# Usage: real_pages_test.sh KANARO_PIPE
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")
here="$(dirname "${BASH_SOURCE[0]}")"
corpus="$here/../corpus"
fixtures="$here/fixtures"
work="$scratch/work"
mkdir "$work"

for page in epub3-kusamakura-1.xhtml nhk-easy-article.html web-novel-syosetu.html; do
  name=${page%.*}
  for run in defaults R W D; do
    options=()
    [ "$run" = defaults ] || options=("-$run")
    run "$corpus/$page" "$work" "$pipe" "${options[@]}"
    expect_status 0 "$name, $run"
    expect_same "$scratch/stdout" "$fixtures/$name.$run.txt" "$name, $run"
  done
  rm -f "$work/list.txt"
  run "$corpus/$page" "$work" "$pipe" -Llist.txt
  expect_status 0 "$name, list file"
  expect_same "$work/list.txt" "$fixtures/$name.list.txt" "$name, list file"
done

finish
