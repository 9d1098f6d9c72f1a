#!/usr/bin/env bash
# The documents list every option of the command line, in the order of the
# option table, and the manual page gives each one's default; the settings'
# applyOption knows exactly these options.
# Usage: options_test.sh SOURCE_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/assert.sh"
source_dir=$(realpath "$1")
export LC_ALL=C

# The option table's order. Upper- and lower-case letters act alike except
# V and v, so the letters stand for both.
canonical=(R T 2 3 1 C D M L I O A N K V v G U Y '?' '!' '[' '#' W F J Z _ - '(' ')' '{' '}' '$' '@' S E P H X B Q 8 '~')

# compare WHAT LIST...: LIST is the canonical list.
compare() {
  local what=$1
  shift
  local got="$*" want="${canonical[*]}"
  [ "$got" = "$want" ] || fail "$what: the options are
  $got
expected
  $want"
}

# man_options PAGE: the option of every tag in the OPTIONS section, one a
# line; also checks that each description names the default.
man_options() {
  local page=$1 in_section=0 after_tp=0 option="" description="" line
  while IFS= read -r line; do
    if [[ $line == .SH* ]]; then
      [ -n "$option" ] && check_default "$page" "$option" "$description"
      option=""
      in_section=0
      [[ $line == '.SH OPTIONS' ]] && in_section=1
      continue
    fi
    [ "$in_section" -eq 1 ] || continue
    if [[ $line == .TP* ]]; then
      [ -n "$option" ] && check_default "$page" "$option" "$description"
      option=""
      after_tp=1
      continue
    fi
    if [ "$after_tp" -eq 1 ]; then
      after_tp=0
      if [[ $line =~ ^\.B[IR]?\ \\-(\\-|.) ]]; then
        option=${BASH_REMATCH[1]}
        [ "$option" = '\-' ] && option=-
        printf '%s\n' "$option"
        description=""
      else
        fail "$page: a tag that is not an option: $line"
      fi
      continue
    fi
    [ -n "$option" ] && description+="$line "
  done <"$page"
}

check_default() {
  [[ $3 == *"(default"* ]] || fail "$1: the description of -$2 does not give its default"
}

for page in kanaro.1 kanaro-pipe.1; do
  # In this shell, so that its failures count.
  man_options "$source_dir/man/$page" >"$scratch/listed"
  mapfile -t listed <"$scratch/listed"
  compare "man/$page" "${listed[@]}"
done

# README: the first cell of each row of the options table, and of the
# table of where each option's rules live.
readme_options() {
  sed -n "/^## $1\$/,/^## /s/^| \`-\\(.\\)[^\`]*\` |.*/\\1/p" "$source_dir/README.md"
}
mapfile -t listed < <(readme_options Options)
compare "README.md, Options" "${listed[@]}"
mapfile -t listed < <(readme_options 'Where each rule lives')
compare "README.md, Where each rule lives" "${listed[@]}"

# Every file that table names exists, and every function or table it names
# stands in the files named before it in its part of the cell.
while IFS="|" read -r _ option _ where tests _; do
  option=${option//[ \`]/}
  IFS=';' read -ra parts <<<"$where"
  for part in "${parts[@]}"; do
    mapfile -t files < <(grep -o '`[a-z0-9_/]*\.\(cpp\|h\)`' <<<"${part%%:*}" | tr -d '`')
    for file in $(grep -o '`[a-z0-9_/]*\.\(cpp\|h\)`' <<<"$part" | tr -d '`'); do
      [ -f "$source_dir/src/$file" ] || fail "README.md: $option names src/$file, which does not exist"
    done
    [[ $part == *:* ]] || continue
    for name in $(grep -o '`[A-Za-z_][A-Za-z0-9_]*`' <<<"${part#*:}" | tr -d '`'); do
      found=0
      for file in "${files[@]}"; do
        grep -qw -- "$name" "$source_dir/src/$file" 2>/dev/null && found=1
      done
      [ "$found" -eq 1 ] || fail "README.md: $option names $name, which is not in ${files[*]}"
    done
  done
  for file in $(grep -o '`[a-z0-9_/]*\.\(cpp\|sh\)`' <<<"$tests" | tr -d '`'); do
    [ -f "$source_dir/tests/$file" ] || fail "README.md: $option names tests/$file, which does not exist"
  done
done < <(sed -n '/^## Where each rule lives$/,/^## /{/^| `-/p}' "$source_dir/README.md")

# The options the settings know: the case labels of applyOption, and V and
# v, which it takes before them.
mapfile -t parsed < <({ sed -n "s/^ *case '\\(.\\)':.*/\\1/p" "$source_dir/src/settings/options.cpp"; printf '%s\n' V v; } | sort)
mapfile -t known < <(printf '%s\n' "${canonical[@]}" | sort)
[ "${parsed[*]}" = "${known[*]}" ] || fail "applyOption knows the options
  ${parsed[*]}
the documents
  ${known[*]}"
[ "${#parsed[@]}" -eq 44 ] || fail "applyOption knows ${#parsed[@]} options, expected 44"

finish
