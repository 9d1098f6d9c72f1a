#!/usr/bin/env bash
# Every #include "…" of src/ and of the tests that mirror it stays within
# the layers: a file of layer L names only L's folder and those of the layers
# L may use, directly or through the layers it uses. The build enforces the
# same table on what it compiles; this test also covers what one build does
# not (the other platform's files, every test).
# Usage: layers_test.sh SOURCE_DIR LAYER=USED,USED... ...
set -uo pipefail
source_dir=$1
shift

declare -A uses
layers=()
for edge in "$@"; do
  layer=${edge%%=*}
  layers+=("$layer")
  uses[$layer]=" ${edge#*=} "
  uses[$layer]=${uses[$layer]//,/ }
done
[ ${#layers[@]} -gt 0 ] || { echo "FAIL: no layers given"; exit 1; }

# reach LAYER: the layers LAYER may use, itself included, one per line.
reach() {
  local todo=("$1") seen=" " at used
  while [ ${#todo[@]} -gt 0 ]; do
    at=${todo[0]}
    todo=("${todo[@]:1}")
    [[ $seen == *" $at "* ]] && continue
    seen+="$at "
    for used in ${uses[$at]}; do todo+=("$used"); done
  done
  echo "$seen"
}
declare -A allowed
for layer in "${layers[@]}"; do allowed[$layer]=$(reach "$layer"); done
# The shared test helpers stand on the whole engine; the Windows tests on
# the program frame; the fuzzer's tests on the program frame and the fuzzer.
allowed[support]="$(reach convert) support "
allowed[windows]="$(reach app) "
allowed[fuzz]="$(reach app) fuzz "

failures=0
files=0
# check FILE LAYER LOCAL_OK: LOCAL_OK is 1 where an include may name a file
# of the test's own folder or a shared test helper.
check() {
  local file=$1 layer=$2 local_ok=$3 number line target folder
  files=$((files + 1))
  while IFS=: read -r number line; do
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]] || continue
    target=${BASH_REMATCH[1]}
    folder=${target%%/*}
    if [[ $target == *..* ]]; then
      echo "FAIL: ${file#"$source_dir"/}:$number: $line: an include climbs out of the layer folders"
    elif [[ $target != */* ]]; then
      [ "$local_ok" -eq 1 ] && continue
      echo "FAIL: ${file#"$source_dir"/}:$number: $line: names no layer folder"
    elif [ "$local_ok" -eq 1 ] && [ "$folder" = support ]; then
      continue
    elif [[ ${allowed[$layer]} == *" $folder "* ]]; then
      continue
    else
      echo "FAIL: ${file#"$source_dir"/}:$number: $line: $layer may not use $folder (it may use:${allowed[$layer]})"
    fi
    failures=$((failures + 1))
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
}

while IFS= read -r -d '' file; do
  relative=${file#"$source_dir"/src/}
  layer=${relative%%/*}
  if [ -z "${allowed[$layer]:-}" ]; then
    echo "FAIL: ${file#"$source_dir"/}: src/$layer is no layer"
    failures=$((failures + 1))
    continue
  fi
  check "$file" "$layer" 0
done < <(find "$source_dir/src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

while IFS= read -r -d '' file; do
  relative=${file#"$source_dir"/tests/}
  layer=${relative%%/*}
  [ -n "${allowed[$layer]:-}" ] || continue  # a folder of its own kind (e2e, docs, …)
  check "$file" "$layer" 1
done < <(find "$source_dir/tests" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

[ "$files" -gt 0 ] || { echo "FAIL: no source files under $source_dir"; exit 1; }
if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) cross a forbidden edge"
  exit 1
fi
echo "$files files keep to the layers"
