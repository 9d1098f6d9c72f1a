# Shared checks for the end-to-end scripts; source it. Each check reports
# what differed and counts the failure; `finish` ends the script with 1 when
# any check failed. Texts are written in UTF-8; `sj` gives their code page
# 932 bytes.
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kanaro-e2e.XXXXXX")
failures=0
cleanups=()

# Calls the functions named with `at_exit` (last first), then removes the
# scratch folder.
cleanup() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do "${cleanups[i]}" || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
at_exit() { cleanups+=("$1"); }

# sj TEXT: the code page 932 bytes of the UTF-8 TEXT, on standard output.
sj() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# run INPUT DIR COMMAND...: runs COMMAND in DIR with the file INPUT on its
# standard input. Its output goes to $scratch/stdout and $scratch/stderr,
# its exit status to $status.
run() {
  local input=$1 dir=$2
  shift 2
  status=0
  (cd "$dir" && exec "$@") <"$input" >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
}

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# Shows a file's bytes for a failure report.
show_bytes() { od -A d -c "$1" | head -n 8 >&2; }

# expect_status EXPECTED WHAT
expect_status() {
  # A status that was never set (no run before) is reported, not a shell error.
  if [ "${status:-}" != "$1" ]; then
    fail "$2: exit status ${status:-none}, expected $1"
    # What the run said, read as code page 932, tells which step failed.
    if [ -s "$scratch/stderr" ]; then
      echo "  its standard error:" >&2
      { iconv -f CP932 -t UTF-8 "$scratch/stderr" 2>/dev/null || cat "$scratch/stderr"; } | head -n 5 >&2 || true
    fi
  fi
}

# expect_same ACTUAL_FILE EXPECTED_FILE WHAT: the two files hold the same bytes.
expect_same() {
  if [ ! -e "$1" ]; then
    fail "$3: $1 does not exist"
  elif ! cmp -s "$1" "$2"; then
    fail "$3: $1 differs from what was expected"
    echo "  got:" >&2
    show_bytes "$1"
    echo "  expected:" >&2
    show_bytes "$2"
  fi
}

# expect_bytes FILE TEXT WHAT: FILE holds the code page 932 form of TEXT.
expect_bytes() {
  sj "$2" >"$scratch/expected"
  expect_same "$1" "$scratch/expected" "$3"
}

# expect_text FILE TEXT WHAT: FILE holds exactly the UTF-8 TEXT (messages).
expect_text() {
  printf '%s' "$2" >"$scratch/expected"
  expect_same "$1" "$scratch/expected" "$3"
}

# expect_empty FILE WHAT
expect_empty() {
  if [ -s "$1" ]; then
    fail "$2: $1 is not empty"
    show_bytes "$1"
  fi
}

# expect_missing PATH WHAT
expect_missing() {
  [ ! -e "$1" ] || fail "$2: $1 exists"
}

# finish: the script's result.
finish() {
  if [ "$failures" -gt 0 ]; then
    printf '%d check(s) failed\n' "$failures" >&2
    exit 1
  fi
  echo "all checks passed"
}
