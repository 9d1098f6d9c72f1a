#!/usr/bin/env bash
# What kanaro-pipe does to the user's dictionary when the world is hostile:
# the output named as the dictionary, a file-size limit, a full file system,
# the process killed while it writes the list file, and runs at once on one
# dictionary. The file at the list path is always the old one or the new
# one, byte for byte, and no run loses another's pairs.
# Usage: safety_test.sh KANARO_PIPE
source "$(dirname "${BASH_SOURCE[0]}")/assert.sh"
pipe=$(realpath "$1")
nl=$'\n'
list_message="リストファイルに書き込むことができません$nl"

# pairs FIRST LAST: dictionary lines "wN rN" ended by CR LF.
pairs() { awk -v first="$1" -v last="$2" 'BEGIN { for (i = first; i <= last; i++) printf "w%d r%d\r\n", i, i }'; }

# teach TAG COUNT: a text that teaches COUNT pairs of its own, each a base
# of kanji digits after 語 and a reading of kana digits after ご.
kanji_digits=(〇 一 二 三 四 五 六 七 八 九)
kana_digits=(あ い う え お か き く け こ)
teach() {
  local tag=$1 count=$2 i d
  for ((i = 0; i < count; i++)); do
    local number="$tag$(printf '%03d' "$i")" base="" reading=""
    for ((d = 0; d < ${#number}; d++)); do
      base+=${kanji_digits[${number:d:1}]}
      reading+=${kana_digits[${number:d:1}]}
    done
    printf '<!R>語%s（ご%s）。' "$base" "$reading"
  done | iconv -f UTF-8 -t CP932
}

# leftovers DIR: the files in DIR besides the named ones (new files that a
# run left behind).
leftovers() {
  local dir=$1
  shift
  (cd "$dir" && ls -A | grep -v -x "${@/#/-e}" || true)
}

work="$scratch/work"
mkdir "$work"
sj "<!R>漢字（かんじ）" >"$scratch/kanji"

# --- The output never takes the dictionary's place.

pairs 1 100 >"$work/dic.txt"
cp "$work/dic.txt" "$scratch/dic-before"
ln -s dic.txt "$work/out-link.txt"
for options in "-I dic.txt" "-I ./dic.txt" "-Lx.txt x.txt" "-L dic.txt" "-I out-link.txt" "-Iout-link.txt dic.txt"; do
  # shellcheck disable=SC2086
  run "$scratch/kanji" "$work" "$pipe" $options
  expect_status 1 "$options"
  expect_text "$scratch/stderr" "出力ファイルが辞書ファイルと同じです$nl" "$options: message"
  expect_empty "$scratch/stdout" "$options: standard output"
  expect_same "$work/dic.txt" "$scratch/dic-before" "$options: the dictionary"
  expect_missing "$work/x.txt" "$options: x.txt"
done

# One file named two ways by one run: it does not wait for itself.
pairs 1 100 >"$work/dic.txt"
status=0
(cd "$work" && exec timeout 15 "$pipe" -Idic.txt -L./dic.txt) <"$scratch/kanji" >/dev/null 2>"$scratch/stderr" || status=$?
expect_status 0 "-Idic.txt -L./dic.txt"
{ pairs 1 100; sj $'漢字 かんじ\r\n'; } >"$scratch/expected"
expect_same "$work/dic.txt" "$scratch/expected" "-Idic.txt -L./dic.txt: the list"

# --- A file-size limit: the list file cannot be written whole. With
# SIGXFSZ ignored by the caller, and with its default action, which the
# programs set aside themselves.

pairs 1 30000 >"$work/dic.txt"
cp "$work/dic.txt" "$scratch/dic-before"
for xfsz in ignored default; do
  status=0
  (
    cd "$work"
    [ "$xfsz" = ignored ] && trap '' XFSZ
    ulimit -f 200
    exec "$pipe" -I -L
  ) <"$scratch/kanji" >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
  expect_status 2 "file-size limit, SIGXFSZ $xfsz"
  expect_text "$scratch/stderr" "$list_message" "file-size limit, SIGXFSZ $xfsz: message"
  expect_bytes "$scratch/stdout" "かんじ" "file-size limit, SIGXFSZ $xfsz: the output"
  expect_same "$work/dic.txt" "$scratch/dic-before" "file-size limit, SIGXFSZ $xfsz: the dictionary"
  left=$(leftovers "$work" dic.txt dic.txt.lock out-link.txt)
  [ -z "$left" ] || fail "file-size limit, SIGXFSZ $xfsz: left behind: $left"
done

# --- A full file system: a small tmpfs, when this machine lets the test
# mount one (the platform tests make each write fail in turn instead).

full="$scratch/full"
mkdir "$full"
unmount_full() { ! mountpoint -q "$full" || umount "$full"; }
if mount -t tmpfs -o size=1m tmpfs "$full" 2>"$scratch/mount.err"; then
  at_exit unmount_full
  pairs 1 42000 >"$full/dic.txt"  # 0.6 MB of the 1 MB: no room for a second copy
  cp "$full/dic.txt" "$scratch/dic-before"
  free_before=$(df --output=avail "$full" | tail -n 1)
  run "$scratch/kanji" "$full" "$pipe" -I -L
  expect_status 2 "full file system"
  expect_text "$scratch/stderr" "$list_message" "full file system: message"
  expect_same "$full/dic.txt" "$scratch/dic-before" "full file system: the dictionary"
  left=$(leftovers "$full" dic.txt dic.txt.lock)
  [ -z "$left" ] || fail "full file system: left behind: $left"
  free_after=$(df --output=avail "$full" | tail -n 1)
  [ "$free_after" -eq "$free_before" ] || fail "full file system: $free_before KB free before, $free_after after"
  unmount_full
else
  echo "SKIP full file system: no tmpfs can be mounted here ($(head -c 200 "$scratch/mount.err"));" \
    "platform.ReplaceFile.AnyFailureLeavesTheOldFileAndRemovesTheNewOne fails each write in turn instead"
fi

# --- Killed at random moments: the file at the list path is always
# exactly the old or the new dictionary.

kill_dir="$scratch/kill"
mkdir "$kill_dir"
pairs 1 60000 >"$scratch/kill-old"
cp "$scratch/kill-old" "$kill_dir/dic.txt"
(cd "$kill_dir" && "$pipe" -I -L) <"$scratch/kanji" >/dev/null
cp "$kill_dir/dic.txt" "$scratch/kill-new"
cmp -s "$scratch/kill-old" "$scratch/kill-new" && fail "kill test: the run did not change the dictionary"

# A pause of a few milliseconds without starting a program: read from a
# pipe that no one writes to, with a time limit.
mkfifo "$scratch/never"
exec {never}<>"$scratch/never"
pause() { read -r -t "$1" -u "$never" || true; }

# How long one whole run takes here, in microseconds (the shortest of
# three): on a machine that other work slows down at times, a longer figure
# would let most runs end before their kill.
span=0
for _ in 1 2 3; do
  cp "$scratch/kill-old" "$kill_dir/dic.txt"
  begin=${EPOCHREALTIME/./}
  (cd "$kill_dir" && "$pipe" -I -L) <"$scratch/kanji" >/dev/null
  took=$((${EPOCHREALTIME/./} - begin))
  { [ "$span" -eq 0 ] || [ "$took" -lt "$span" ]; } && span=$took
done

runs=0 kills=0 in_write=0 old=0 new=0
kill_start=$SECONDS
while [ "$in_write" -lt 100 ] && [ "$kills" -lt 200 ] && [ $((SECONDS - kill_start)) -lt 90 ]; do
  cp "$scratch/kill-old" "$kill_dir/dic.txt"
  rm -f "$kill_dir"/.dic.txt.*
  runs=$((runs + 1))
  (cd "$kill_dir" && exec "$pipe" -I -L) <"$scratch/kanji" >/dev/null 2>&1 &
  victim=$!
  # Anywhere in the run but its very start, so that nearly every run is
  # killed; the list file is written in its second half.
  delay=$((span * (10 + RANDOM % 85) / 100))
  pause "$(printf '0.%06d' "$delay")"
  kill -KILL "$victim" 2>/dev/null || true
  status=0
  { wait "$victim"; } 2>/dev/null || status=$?
  if [ "$status" -eq 137 ]; then
    kills=$((kills + 1))
    # A new file left beside the list: the kill came while it was written.
    compgen -G "$kill_dir/.dic.txt.*" >/dev/null && in_write=$((in_write + 1))
  elif [ "$span" -gt 2000 ]; then
    # The run ended before its kill: runs are quicker now than when they
    # were timed.
    span=$((span * 9 / 10))
  fi
  if cmp -s "$kill_dir/dic.txt" "$scratch/kill-old"; then
    old=$((old + 1))
  elif cmp -s "$kill_dir/dic.txt" "$scratch/kill-new"; then
    new=$((new + 1))
  else
    fail "kill test, run $runs: the list path holds neither the old nor the new dictionary"
    show_bytes "$kill_dir/dic.txt"
  fi
done
echo "kill test: $runs runs, $kills killed, $in_write of them while the list file was written;" \
  "afterwards the old dictionary $old times, the new one $new times, nothing else"
[ "$kills" -ge 100 ] || fail "kill test: only $kills runs were killed in the time"

# --- Runs at once on one dictionary, each teaching pairs of its own: every
# pair of every run is kept, and every line is a whole pair.

together="$scratch/together"
mkdir "$together"
pairs 1 30000 >"$scratch/shared-old"
taught=40
for run_number in 1 2 3 4; do
  teach "$run_number" "$taught" >"$scratch/teach-$run_number"
  # The lines each run adds: "語… ご…" and CR LF.
  (cd "$scratch" && "$pipe" -Lteach-$run_number.pairs <"teach-$run_number" >/dev/null)
done
for at_once in 2 4; do
  rounds=5 kept_total=0
  for ((round = 1; round <= rounds; round++)); do
    cp "$scratch/shared-old" "$together/dic.txt"
    started=()
    for ((r = 1; r <= at_once; r++)); do
      (cd "$together" && exec "$pipe" -I -L) <"$scratch/teach-$r" >/dev/null 2>"$scratch/together-$r.err" &
      started+=($!)
    done
    for ((r = 1; r <= at_once; r++)); do
      wait "${started[r - 1]}" || fail "$at_once at once, round $round: run $r ended with $?: $(cat "$scratch/together-$r.err")"
    done
    cat "$scratch/shared-old" >"$scratch/allowed"
    for ((r = 1; r <= at_once; r++)); do cat "$scratch/teach-$r.pairs" >>"$scratch/allowed"; done
    # Every line is one of the lines that may be there, and all are there.
    sort "$together/dic.txt" >"$scratch/got-sorted"
    sort "$scratch/allowed" >"$scratch/allowed-sorted"
    spliced=$(comm -23 "$scratch/got-sorted" "$scratch/allowed-sorted" | wc -l)
    missing=$(comm -13 "$scratch/got-sorted" "$scratch/allowed-sorted" | wc -l)
    [ "$spliced" -eq 0 ] || fail "$at_once at once, round $round: $spliced lines that are no pair of any run"
    [ "$missing" -eq 0 ] || fail "$at_once at once, round $round: $missing pairs lost"
    kept_total=$((kept_total + $(wc -l <"$together/dic.txt")))
  done
  echo "$at_once runs at once: $rounds rounds, $((30000 + at_once * taught)) pairs expected each time," \
    "$kept_total kept in all ($((rounds * (30000 + at_once * taught))) expected)"
done

# --- kanaro-pipe stops reading at the first zero byte: an endless input of
# zero bytes is an empty text.

status=0
(cd "$work" && timeout 15 "$pipe") </dev/zero >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
expect_status 0 "endless zero bytes"
expect_empty "$scratch/stdout" "endless zero bytes: output"

finish
