#!/usr/bin/env bash
# Runs the examples of a document (README.md or a manual page) and compares
# what they print with what the document shows, so that the documents
# cannot drift from the programs.
# Usage: examples.sh KANARO KANARO_PIPE HANDOFF_DIR DOCUMENT
#
# How a document marks its examples:
# - Markdown: a line "<!-- example -->" before a fenced block of commands,
#   followed by a fenced block of what they print. Every other fenced block
#   follows a line "<!-- instruction -->" (build and install steps).
# - roff: a line '.\" example' before an .EX/.EE block, in which the lines
#   that begin with "$ " are commands, those that begin with "> " continue
#   the command before them, and the others are what the commands print.
#   Every .EX block is marked so. A line '.\" example table' before a tbl
#   table whose rows hold options, a text and the output: each row is run
#   as the text, in code page 932, through kanaro-pipe with those options.
#   The shown text of every example is also looked for in the page as groff
#   renders it, so that the roff escapes say what the reader sees.
# An example marked "display" ('example display') needs the desktop
# clipboard: such examples run on an Xvfb server of this script's own, with
# xclip; without Xvfb or xclip they are skipped, and the script exits with
# 77 once the others have passed.
#
# The examples of one document run in order in one fresh folder, as a reader
# would type them, with kanaro and kanaro-pipe first on PATH. What they
# print on standard output and standard error is compared with the document;
# each must end with status 0. The folder the documents name for the
# hand-off scripts, /usr/share/kanaro/handoff, stands for HANDOFF_DIR.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/assert.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/xvfb.sh"

kanaro=$(realpath "$1")
pipe=$(realpath "$2")
handoff=$(realpath "$3")
document=$(realpath "$4")
installed_handoff=/usr/share/kanaro/handoff

# --- The examples, read from the document.

kinds=()      # block or row
displays=()   # 1 when the example needs the clipboard
scripts=()    # the commands (blocks), or the options (rows)
texts=()      # the text of a row
expected=()   # what the example prints
shown=()      # the lines the reader sees, for the rendered check
wheres=()     # the document line of the example

mapfile -t lines <"$document"

# Sets `unescaped` to LINE with the roff escapes of the examples resolved;
# fails on any other escape.
unroff() {
  local rest=$1 out=""
  while [[ $rest == *\\* ]]; do
    out+=${rest%%\\*}
    rest=${rest#*\\}
    case $rest in
      -*) out+=-; rest=${rest:1} ;;
      e*) out+=\\; rest=${rest:1} ;;
      \&*) rest=${rest:1} ;;
      \(aq*) out+="'"; rest=${rest:3} ;;
      \(dq*) out+='"'; rest=${rest:3} ;;
      \(ga*) out+='`'; rest=${rest:3} ;;
      \(ti*) out+='~'; rest=${rest:3} ;;
      \(ha*) out+='^'; rest=${rest:3} ;;
      f[BIRP]*) rest=${rest:2} ;;
      *) return 1 ;;
    esac
  done
  unescaped=$out$rest
}

# add_example KIND DISPLAY SCRIPT TEXT EXPECTED SHOWN WHERE
add_example() {
  kinds+=("$1"); displays+=("$2"); scripts+=("$3"); texts+=("$4")
  expected+=("$5"); shown+=("$6"); wheres+=("$7")
}

read_roff() {
  local i=0 n=${#lines[@]} marker display script output view line where
  local -a cells
  while [ "$i" -lt "$n" ]; do
    line=${lines[i]}
    if [[ $line == .EX* ]]; then
      marker=${lines[i - 1]:-}
      if [[ $marker != '.\" example'* || $marker == '.\" example table'* ]]; then
        fail "line $((i + 1)): an .EX block that is not marked as an example"
      fi
      display=0
      [[ $marker == *display* ]] && display=1
      script="" output="" view="" where=$i
      i=$((i + 1))
      while [ "$i" -lt "$n" ] && [[ ${lines[i]} != .EE* ]]; do
        if ! unroff "${lines[i]}"; then
          fail "line $((i + 1)): an escape the examples do not know: ${lines[i]}"
          unescaped=${lines[i]}
        fi
        view+=$unescaped$'\n'
        case $unescaped in
          '$ '*) script+=${unescaped#'$ '}$'\n' ;;
          '> '*) script+=${unescaped#'> '}$'\n' ;;
          *) output+=$unescaped$'\n' ;;
        esac
        i=$((i + 1))
      done
      add_example block "$display" "$script" "" "$output" "$view" "$where"
    elif [[ $line == '.\" example table'* ]]; then
      [[ ${lines[i + 1]:-} == .TS* ]] || fail "line $((i + 1)): an example table marker without a table"
      i=$((i + 2))
      # The format lines end with the one that ends in '.'; then the heading.
      while [ "$i" -lt "$n" ] && [[ ${lines[i]} != *. ]]; do i=$((i + 1)); done
      i=$((i + 2))
      while [ "$i" -lt "$n" ] && [[ ${lines[i]} != .TE* ]]; do
        line=${lines[i]}
        if [[ $line != _ && $line != = ]]; then
          if ! unroff "$line"; then
            fail "line $((i + 1)): an escape the examples do not know: $line"
            unescaped=$line
          fi
          IFS=$'\t' read -r -a cells <<<"$unescaped"
          if [ "${#cells[@]}" -ne 3 ]; then
            fail "line $((i + 1)): a table row without options, text and output"
          else
            local options=${cells[0]}
            [ "$options" = "(none)" ] && options=""
            add_example row 0 "$options" "${cells[1]}" "${cells[2]}"$'\n' \
              "${cells[0]} ${cells[1]} ${cells[2]}" "$((i + 1))"
          fi
        fi
        i=$((i + 1))
      done
    fi
    i=$((i + 1))
  done
}

# Sets `fence_end` to the line after the fenced block that opens at line $1,
# and `fence_body` to its lines.
read_fence() {
  local i=$(($1 + 1)) n=${#lines[@]}
  fence_body=""
  while [ "$i" -lt "$n" ] && [[ ${lines[i]} != '```'* ]]; do
    fence_body+=${lines[i]}$'\n'
    i=$((i + 1))
  done
  [ "$i" -lt "$n" ] || fail "line $(($1 + 1)): a fenced block that is not closed"
  fence_end=$((i + 1))
}

# Sets `next_line` to the first line from $1 on that is not blank.
skip_blank() {
  next_line=$1
  while [ "$next_line" -lt "${#lines[@]}" ] && [[ ${lines[next_line]} =~ ^[[:space:]]*$ ]]; do
    next_line=$((next_line + 1))
  done
}

read_markdown() {
  local i=0 n=${#lines[@]} line display script where previous="" fence_end fence_body next_line
  while [ "$i" -lt "$n" ]; do
    line=${lines[i]}
    if [[ $line == '<!-- example'*'-->' ]]; then
      display=0
      [[ $line == *display* ]] && display=1
      where=$((i + 1))
      skip_blank $((i + 1))
      if [[ ${lines[next_line]:-} != '```'* ]]; then
        fail "line $where: an example marker without a block of commands"
        i=$((i + 1))
        continue
      fi
      read_fence "$next_line"
      script=$fence_body
      skip_blank "$fence_end"
      if [[ ${lines[next_line]:-} != '```'* ]]; then
        fail "line $where: an example without a block of what it prints"
        i=$fence_end
        continue
      fi
      read_fence "$next_line"
      add_example block "$display" "$script" "" "$fence_body" "" "$where"
      i=$fence_end
      previous=""
      continue
    fi
    if [[ $line == '```'* ]]; then
      [ "$previous" = "<!-- instruction -->" ] ||
        fail "line $((i + 1)): a fenced block that is neither an example nor an instruction"
      read_fence "$i"
      i=$fence_end
      previous=""
      continue
    fi
    [[ $line =~ ^[[:space:]]*$ ]] || previous=$line
    i=$((i + 1))
  done
}

case $document in
  *.md) read_markdown ;;
  *.[1-9]) read_roff ;;
  *) echo "unknown kind of document: $document" >&2; exit 1 ;;
esac
count=${#kinds[@]}
[ "$count" -gt 0 ] || fail "no examples in $document"

# --- The rendered manual page shows what the examples say.

if [[ $document == *.[1-9] ]]; then
  if groff -k -t -man -Tutf8 -P-cbu "$document" >"$scratch/rendered" 2>"$scratch/groff.log"; then
    # Each line without its indentation and with runs of spaces made one.
    sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e 's/  */ /g' "$scratch/rendered" >"$scratch/rendered.lines"
    for ((k = 0; k < count; k++)); do
      printf '%s\n' "${shown[k]}" | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e 's/  */ /g' \
        -e '/^$/d' >"$scratch/shown"
      # The lines must stand together, in order, in the rendered page.
      if ! awk 'NR == FNR { want[n++] = $0; next }
                { have[m++] = $0 }
                END {
                  for (s = 0; s + n <= m; s++) {
                    for (j = 0; j < n && have[s + j] == want[j]; j++) {}
                    if (j == n) exit 0
                  }
                  exit 1
                }' "$scratch/shown" "$scratch/rendered.lines"; then
        fail "line ${wheres[k]}: the example is not shown as written"
        sed 's/^/  /' "$scratch/shown" >&2
      fi
    done
  else
    fail "groff could not render $document"
    cat "$scratch/groff.log" >&2
  fi
fi

# --- A display of our own, when an example needs the clipboard.

needs_display=0
for ((k = 0; k < count; k++)); do
  [ "${displays[k]}" -eq 1 ] && needs_display=1
done
have_display=0
unset WAYLAND_DISPLAY DISPLAY
if [ "$needs_display" -eq 1 ] && have_xvfb; then
  start_xvfb
  have_display=1
fi

# --- The runs.

mkdir "$scratch/bin" "$scratch/work" "$scratch/home"
ln -s "$kanaro" "$scratch/bin/kanaro"
ln -s "$pipe" "$scratch/bin/kanaro-pipe"
export PATH="$scratch/bin:$PATH" HOME="$scratch/home" LC_ALL=C.UTF-8
skipped=0

for ((k = 0; k < count; k++)); do
  where="line ${wheres[k]}"
  if [ "${displays[k]}" -eq 1 ] && [ "$have_display" -eq 0 ]; then
    echo "skipped (no Xvfb or xclip): the example at $where"
    skipped=$((skipped + 1))
    continue
  fi
  if [ "${kinds[k]}" = row ]; then
    script="printf '%s\n' \"\$EXAMPLE_TEXT\" | iconv -f UTF-8 -t CP932 | kanaro-pipe ${scripts[k]} | iconv -f CP932 -t UTF-8"
    where="$where (${scripts[k]:-no option}: ${texts[k]})"
  else
    script=${scripts[k]//"$installed_handoff"/"$handoff"}
  fi
  printf '%s' "$script" >"$scratch/example.sh"
  printf '%s' "${expected[k]}" >"$scratch/expected.out"
  status=0
  (cd "$scratch/work" && EXAMPLE_TEXT=${texts[k]} exec bash --noprofile --norc -o pipefail "$scratch/example.sh") \
    </dev/null >"$scratch/got.out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    fail "$where: exit status $status"
    sed 's/^/  /' "$scratch/got.out" >&2
  elif ! cmp -s "$scratch/got.out" "$scratch/expected.out"; then
    fail "$where: the output differs from the document"
    diff "$scratch/expected.out" "$scratch/got.out" | sed 's/^/  /' >&2 || true
  fi
done

echo "$((count - skipped)) of $count examples run"
if [ "$failures" -eq 0 ] && [ "$skipped" -gt 0 ]; then
  echo "$skipped examples need a display; skipping"
  exit 77
fi
finish
