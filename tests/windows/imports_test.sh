#!/usr/bin/env bash
# The Windows programs need no DLL beyond those that Windows itself has:
# every DLL in their import tables is one of the system's.
# Usage: imports_test.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=$1
shift

system_dll='^(kernel32|user32|gdi32|shell32|advapi32|comctl32|comdlg32|ole32|oleaut32|shlwapi|version|ntdll|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'
failures=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p') || dlls=
  if [ -z "$dlls" ]; then
    echo "FAIL: $program: no import table found" >&2
    failures=$((failures + 1))
    continue
  fi
  echo "$(basename "$program"): $(echo $dlls)"
  while read -r dll; do
    if ! printf '%s\n' "$dll" | tr '[:upper:]' '[:lower:]' | grep -Eq "$system_dll"; then
      echo "FAIL: $program imports $dll, which is not a system DLL" >&2
      failures=$((failures + 1))
    fi
  done <<<"$dlls"
done
[ "$failures" -eq 0 ] || exit 1
echo "all imports are system DLLs"
