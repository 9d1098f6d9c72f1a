#!/usr/bin/env bash
# A longer differential run than the test suite's: automatic annotation's
# indexed search against the reference search on random whole runs (and the
# scan in parts against the one scan), every
# fiftieth case (if it reads a dictionary and searches) on a table filled to
# its last slots first. CASES cases from
# SEED, starting at case FIRST, split over JOBS processes (default: one per
# core). A failing case is printed with the command that runs it alone.
# Usage: tools/differential.sh [CASES [SEED [FIRST]]]   e.g. tools/differential.sh 1000000 7
set -euo pipefail
cd "$(dirname "$0")/.."
cases=${1:-100000}
seed=${2:-$(date +%s)}
first=${3:-0}
jobs=${JOBS:-$(nproc)}
preset=${PRESET:-default}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target convert_tests >/dev/null
binary=build/$preset/tests/convert_tests

(( jobs > cases )) && jobs=$cases
per=$(( (cases + jobs - 1) / jobs ))
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
started=$SECONDS
pids=()
for (( k = 0; k < jobs; ++k )); do
  start=$(( first + k * per ))
  count=$(( first + cases - start < per ? first + cases - start : per ))
  (( count > 0 )) || break
  KANARO_DIFFERENTIAL_SEED=$seed KANARO_DIFFERENTIAL_FIRST=$start KANARO_DIFFERENTIAL_CASES=$count \
    KANARO_DIFFERENTIAL_FULL_TABLES=1 "$binary" --gtest_filter=Differential.RandomRuns >"$logs/$k" 2>&1 &
  pids+=($!)
done
status=0
for k in "${!pids[@]}"; do
  if ! wait "${pids[$k]}"; then
    status=1
    cat "$logs/$k"
  fi
done
# Each process prints "cases A to B of seed S: N searches, M found an entry".
read -r searches found < <(awk '/^cases / { s += $8; f += $10 } END { print s + 0, f + 0 }' "$logs"/*)
echo "$cases cases of seed $seed from $first in $(( SECONDS - started )) s on $jobs processes:" \
  "$searches searches, $found found an entry; $([ $status = 0 ] && echo 'no difference' || echo 'DIFFERENCES')"
exit $status
