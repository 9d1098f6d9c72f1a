#!/usr/bin/env bash
# A text too large for memory, under a limit of the address space: the
# message "メモリが足りません" and exit 1, never an abort.
# Usage: memory_test.sh KANARO_PIPE SANITIZED
# Exits with 77 (skipped) when SANITIZED is 1: AddressSanitizer reserves
# far more address space than any such limit leaves, and ends the program
# itself when an allocation fails.
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")
if [ "$2" = 1 ]; then
  echo "SKIP: under AddressSanitizer a limit of the address space cannot be tested (it reserves terabytes and aborts on a failed allocation itself)"
  exit 77
fi
nl=$'\n'

# An endless text without a zero byte, through a pipe, and a text file
# larger than the limit on standard input.
head -c 250000000 /dev/zero | tr '\0' 'a' >"$scratch/large"
for input in endless file; do
  status=0
  (
    ulimit -v 200000  # KB: 200 MB of address space
    if [ "$input" = endless ]; then
      set +o pipefail  # yes ends on a closed pipe; the status is kanaro-pipe's
      yes aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa | tr -d '\n' | "$pipe"
    else
      exec "$pipe" <"$scratch/large"
    fi
  ) >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
  expect_status 1 "$input text"
  expect_text "$scratch/stderr" "メモリが足りません$nl" "$input text: message"
  expect_empty "$scratch/stdout" "$input text: output"
done

finish
