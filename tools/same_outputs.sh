#!/usr/bin/env bash
# Checks that a change left every output as it was: builds kanaro-pipe at a
# reference commit (in a worktree of its own under build/), then converts the
# benchmark texts and the real e-texts of tests/corpus with it and with the
# current build under sixteen option sets, and compares the output, the list
# file and the exit status of each pair of runs byte for byte; then the
# same under option 8 on the texts' UTF-8 forms and their own bytes. A run
# that reads the dictionary is made twice on the current build: without the
# dictionary's index cache (which it then writes) and with it.
#
# Usage: tools/same_outputs.sh REFERENCE [EXTRA_INPUT...]
#   REFERENCE    a commit (e.g. HEAD~3, main, a tag)
#   EXTRA_INPUT  further code page 932 texts to compare on
# Prints one line per difference and a last line "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -ge 1 ] || { echo "usage: $0 REFERENCE [EXTRA_INPUT...]" >&2; exit 64; }
reference=$(git rev-parse --verify "$1^{commit}")
shift

# The benchmark texts (built by bench/run.sh's generator from mecab-ipadic).
tools/install-bench-deps.sh
inputs=build/same-outputs/inputs
mkdir -p "$inputs"
if [ ! -s "$inputs/mixed-2m.txt" ]; then
  gen=(python3 bench/gen_inputs.py --mecab /usr/share/mecab/dic/ipadic --entries 20000 --seed 1)
  "${gen[@]}" --dictionary "$inputs/dic.txt" --text "$inputs/mixed-2m.txt" --megabytes 2
  "${gen[@]}" --style ruby --text "$inputs/ruby-1m.txt" --megabytes 1
fi
texts=("$inputs/mixed-2m.txt" "$inputs/ruby-1m.txt" tests/corpus/*.txt tests/corpus/*.html tests/corpus/*.xhtml "$@")

# The reference build, kept between runs of the same commit.
ref_tree=build/same-outputs/ref-$reference
if [ ! -x "$ref_tree/build/kanaro-pipe" ]; then
  rm -rf "$ref_tree"
  git worktree prune
  git worktree add --detach "$ref_tree" "$reference" >/dev/null
  cmake -S "$ref_tree" -B "$ref_tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKANARO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$ref_tree/build" --target kanaro-pipe >/dev/null
fi
cmake --preset default >/dev/null
cmake --build --preset default --target kanaro-pipe >/dev/null
ref_pipe=$(realpath "$ref_tree/build/kanaro-pipe")
new_pipe=$(realpath build/default/kanaro-pipe)
dict=$(realpath "$inputs/dic.txt")
work_inputs=$(realpath "$inputs")
[ -s "$work_inputs/dic.utf8.txt" ] || iconv -f CP932 -t UTF-8 "$dict" >"$work_inputs/dic.utf8.txt"

# The option sets; "@list" stands for a list file of the run's own.
# Compared: standard output and error, the exit status and the list file.
option_sets=(
  ""
  "-R"
  "-W"
  "-D"
  "-D -I$dict"
  "-U -Y -J"
  "-M -O -3 -1"
  "-( -{ -# -[ -$ -@"
  "-T -C -2 -F -Z5"
  "-D -G -N -K -L@list"
  "-) -- -Y"
  "-) -U -M -D"
  "-W -U -Y -M -O -1 -2 -J -K -C -- -)"
  "-D -H1 -A -I$dict"
  "-W -H3 -X136 -I$dict"
  "-D -I$dict -L@list"
)

# Option 8 (UTF-8) under three option sets, on the UTF-8 form of each
# text and on the code page 932 bytes themselves (mostly not UTF-8), with
# the UTF-8 form of the dictionary.
dict8=$work_inputs/dic.utf8.txt
utf8_sets=(
  "-8"
  "-8 -D -I$dict8 -L@list"
  "-8 -W -U -Y"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0 cached_runs=0
# The index caches beside the two dictionaries.
caches=("$work_inputs/.dic.txt.kanaro-index" "$work_inputs/.dic.utf8.txt.kanaro-index")
# compare TEXT SET: one pair of runs, and with -I a third on the current
# build that finds the cache the second wrote.
compare() {
  local text=$1 set=$2 side pipe status args sides=(ref new)
  [[ "$set" == *-I* ]] && sides+=(cached)
  rm -f "${caches[@]}"
  for side in "${sides[@]}"; do
    mkdir -p "$work/$side"
    rm -f "$work/$side"/*
    pipe=$ref_pipe; [ "$side" != ref ] && pipe=$new_pipe
    read -r -a args <<<"${set//@list/$work/$side/list.txt}"
    status=0
    "$pipe" "${args[@]}" <"$text" >"$work/$side/out.txt" 2>"$work/$side/err.txt" || status=$?
    echo "$status" >"$work/$side/status"
    # The lock file beside the list file holds nothing.
    rm -f "$work/$side"/*.lock
  done
  for side in "${sides[@]:1}"; do
    if diff -rq "$work/ref" "$work/$side" >/dev/null; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "differs ($side): $(basename "$text") with options '${set}': $(diff -rq "$work/ref" "$work/$side" | tr '\n' ' ')"
    fi
  done
  # A run that never searched the dictionary builds no index to keep.
  if [ "${#sides[@]}" -eq 3 ] && { [ -s "${caches[0]}" ] || [ -s "${caches[1]}" ]; }; then
    cached_runs=$((cached_runs + 1))
  fi
}
for text in "${texts[@]}"; do
  for set in "${option_sets[@]}"; do compare "$text" "$set"; done
done
mkdir -p "$work/utf8"
for text in "${texts[@]}"; do
  utf8_text=$work/utf8/$(basename "$text")
  iconv -c -f CP932 -t UTF-8 "$text" >"$utf8_text" || true
  for set in "${utf8_sets[@]}"; do
    compare "$utf8_text" "$set"
    compare "$text" "$set"
  done
done
if [ "$cached_runs" -eq 0 ]; then
  failed=$((failed + 1))
  echo "no run wrote the dictionary's index cache"
fi
echo "$passed passed, $failed failed ($cached_runs runs with the index cache)"
[ "$failed" -eq 0 ]
