#!/usr/bin/env bash
# Benchmarks kanaro: builds the inputs from Debian's mecab-ipadic (cached in
# build/bench-inputs), builds kanaro-pipe and the engine benchmark (preset
# default), times whole runs side by side and prints their ratios with peak
# memory, then runs the engine benchmark.
#
# Usage: bench/run.sh [--quick] [--runs N] [--timeout SECONDS] [--no-engine] [--profile]
#   --quick      time the annotation runs (-D, -I, kakasi) on the 1 MiB text
#                instead of the 20 MiB one; the plain run stays on 20 MiB
#   --runs N     runs of each command, A and B in turn (default 5; long runs
#                stop repeating after 300 s; the pairs of runs of a few
#                milliseconds have at least the runs their entries name)
#   --timeout S  a run that takes longer is ended and reported as cut off
#                (default 900)
#   --no-engine  leave out the engine benchmark
#   --profile    also count the instructions of the plain run on the 20 MiB
#                text with callgrind and list the costliest functions
# Results are printed and kept in build/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0 runs=5 timeout=900 engine=1 profile=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --runs) runs="$2"; shift ;;
    --timeout) timeout="$2"; shift ;;
    --no-engine) engine=0 ;;
    --profile) profile=1 ;;
    *) echo "unknown argument: $1" >&2; exit 64 ;;
  esac
  shift
done

tools/install-bench-deps.sh

# The inputs, rebuilt only when the generator or the word data changed.
mecab=/usr/share/mecab/dic/ipadic
inputs=build/bench-inputs
results=build/bench-results
mkdir -p "$inputs" "$results"
# The stamp names the generator, the word data and the lines below that
# call the generator, so that a new input is built when one is added.
stamp="$(sha256sum bench/gen_inputs.py | cut -d' ' -f1) $(dpkg-query -W -f='${Version}' mecab-ipadic) $(grep -c '"${gen\[@\]}"' bench/run.sh)"
if [ "$(cat "$inputs/stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "Building the inputs in $inputs from $mecab ..."
  gen=(python3 bench/gen_inputs.py --mecab "$mecab" --entries 100000 --seed 1)
  "${gen[@]}" --dictionary "$inputs/dic.txt" --text "$inputs/text-20m.txt" --megabytes 20
  "${gen[@]}" --text "$inputs/text-1m.txt" --megabytes 1
  "${gen[@]}" --style plain --text "$inputs/plain-1m.txt" --megabytes 1
  "${gen[@]}" --style ruby --text "$inputs/ruby-1m.txt" --megabytes 1
  "${gen[@]}" --style fixed --text "$inputs/fixed-1m.txt" --megabytes 1
  "${gen[@]}" --style html5 --text "$inputs/html5-1m.txt" --megabytes 1
  "${gen[@]}" --style fixed --text "$inputs/fixed-4m.txt" --megabytes 4
  "${gen[@]}" --style html5 --text "$inputs/html5-4m.txt" --megabytes 4
  "${gen[@]}" --style aozora --text "$inputs/aozora-1m.txt" --megabytes 1
  echo "$stamp" > "$inputs/stamp"
fi
# The UTF-8 form of the 20 MiB text, for -8.
if [ ! -s "$inputs/text-20m.utf8.txt" ] || [ "$inputs/text-20m.txt" -nt "$inputs/text-20m.utf8.txt" ]; then
  iconv -f CP932 -t UTF-8 "$inputs/text-20m.txt" > "$inputs/text-20m.utf8.txt"
fi
ls -l "$inputs"/*.txt
echo "dictionary: $(wc -l < "$inputs/dic.txt") lines"

cmake --preset default > /dev/null
cmake --build --preset default --target kanaro-pipe engine_bench
pipe=build/default/kanaro-pipe

annotate_text="$inputs/text-20m.txt"
[ "$quick" -eq 1 ] && annotate_text="$inputs/text-1m.txt"
dict="$inputs/dic.txt"
# A clipboard-sized text: the first 30 KiB of the 1 MiB one, cut at a line end.
python3 -c 'import sys; t = open(sys.argv[1], "rb").read(30720); open(sys.argv[2], "wb").write(t[:t.rfind(b"\n") + 1])' \
  "$inputs/text-1m.txt" "$inputs/text-30k.txt"
# The fixed-form text's rubies in the bare HTML5 form, <ruby>base<rt>reading</rt></ruby>:
# the same rubies and the same output in fewer bytes, so that the two readers
# compare ruby for ruby.
python3 - "$inputs/fixed-4m.txt" "$inputs/fixed-4m.html5.txt" <<'PY'
import re, sys
fixed = re.compile(rb"<ruby><rb>([^<]*)</rb><rp>\x81i</rp><rt>([^<]*)</rt><rp>\x81j</rp></ruby>")
text = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(fixed.sub(rb"<ruby>\1<rt>\2</rt></ruby>", text))
PY

# The pairs to time: A is the first command, B the second; the ratio is A / B.
cat > "$results/pairs.json" <<JSON
{"comparisons": [
  {"name": "plain run, default options, vs iconv (20 MiB)", "goal": 0.23,
   "a": {"argv": ["$pipe"], "stdin": "$inputs/text-20m.txt"},
   "b": {"argv": ["iconv", "-f", "CP932", "-t", "UTF-8"], "stdin": "$inputs/text-20m.txt"}},
  {"name": "-8 on the UTF-8 form vs the code page 932 form, default options (20 MiB)", "goal": 1.3,
   "a": {"argv": ["$pipe", "-8"], "stdin": "$inputs/text-20m.utf8.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/text-20m.txt"}},
  {"name": "iconv UTF-8 to CP932 (the step -8 saves on the way in) vs kanaro-pipe (20 MiB)", "goal": null,
   "a": {"argv": ["iconv", "-f", "UTF-8", "-t", "CP932"], "stdin": "$inputs/text-20m.utf8.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/text-20m.txt"}},
  {"name": "-D with the 100,000-pair dictionary vs -D alone ($(basename "$annotate_text"))", "goal": 1.15, "peak_over_input_mib": 16,
   "a": {"argv": ["$pipe", "-D", "-I$dict"], "stdin": "$annotate_text"},
   "b": {"argv": ["$pipe", "-D"], "stdin": "$annotate_text"}},
  {"name": "-D vs the plain run ($(basename "$annotate_text"))", "goal": 2.5,
   "a": {"argv": ["$pipe", "-D"], "stdin": "$annotate_text"},
   "b": {"argv": ["$pipe"], "stdin": "$annotate_text"}},
  {"name": "-U vs the plain run (20 MiB)", "goal": 2.0,
   "a": {"argv": ["$pipe", "-U"], "stdin": "$inputs/text-20m.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/text-20m.txt"}},
  {"name": "-W vs the plain run (20 MiB)", "goal": 2.0,
   "a": {"argv": ["$pipe", "-W"], "stdin": "$inputs/text-20m.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/text-20m.txt"}},
  {"name": "-Y vs the plain run (20 MiB)", "goal": 2.0,
   "a": {"argv": ["$pipe", "-Y"], "stdin": "$inputs/text-20m.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/text-20m.txt"}},
  {"name": "-- (option -) vs the plain run (20 MiB)", "goal": 2.0,
   "a": {"argv": ["$pipe", "--"], "stdin": "$inputs/text-20m.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/text-20m.txt"}},
  {"name": "-) vs the plain run (20 MiB)", "goal": 2.0,
   "a": {"argv": ["$pipe", "-)"], "stdin": "$inputs/text-20m.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/text-20m.txt"}},
  {"name": "all notation options with -W vs the plain run (20 MiB)", "goal": 3.0,
   "a": {"argv": ["$pipe", "-W", "-U", "-Y", "-M", "-O", "-1", "-2", "-J", "-K", "-C", "--", "-)"], "stdin": "$inputs/text-20m.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/text-20m.txt"}},
  {"name": "a 30 KiB text with -D and the dictionary vs -D alone", "goal": 2.0, "runs": 101,
   "a": {"argv": ["$pipe", "-D", "-I$dict"], "stdin": "$inputs/text-30k.txt"},
   "b": {"argv": ["$pipe", "-D"], "stdin": "$inputs/text-30k.txt"}},
  {"name": "-D with the dictionary vs kakasi -JH ($(basename "$annotate_text"))", "goal": null,
   "a": {"argv": ["$pipe", "-D", "-I$dict"], "stdin": "$annotate_text"},
   "b": {"argv": ["kakasi", "-isjis", "-osjis", "-JH"], "stdin": "$annotate_text"}},
  {"name": "HTML5 rubies vs fixed-form rubies, every word a ruby (4 MiB each, fewer rubies than the table holds)", "goal": 1.2, "runs": 41,
   "a": {"argv": ["$pipe"], "stdin": "$inputs/html5-4m.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/fixed-4m.txt"}},
  {"name": "the same rubies in the HTML5 form vs the fixed form (the 4 MiB fixed-form text rewritten)", "goal": null, "runs": 41,
   "a": {"argv": ["$pipe"], "stdin": "$inputs/fixed-4m.html5.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/fixed-4m.txt"}},
  {"name": "-) on a text of 《》 rubies vs the defaults on a text of paren and HTML rubies (1 MiB)", "goal": null, "runs": 41,
   "a": {"argv": ["$pipe", "-)"], "stdin": "$inputs/aozora-1m.txt"},
   "b": {"argv": ["$pipe"], "stdin": "$inputs/ruby-1m.txt"}}
]}
JSON

echo
echo "== Whole runs ($(git rev-parse --short HEAD)$([ -n "$(git status --porcelain -- src)" ] && echo ', src changed'))"
python3 bench/compare.py --pairs "$results/pairs.json" --runs "$runs" --timeout "$timeout" \
  --markdown "$results/whole-runs.md"

if [ "$engine" -eq 1 ]; then
  echo
  echo "== Engine benchmark (build/default/bench/engine_bench)"
  build/default/bench/engine_bench --inputs="$inputs" --benchmark_out="$results/engine.json" \
    --benchmark_out_format=json
fi

if [ "$profile" -eq 1 ]; then
  echo
  echo "== Instructions of the plain run (callgrind)"
  echo "valgrind --tool=callgrind $pipe < $inputs/text-20m.txt > /dev/null"
  valgrind --tool=callgrind --callgrind-out-file="$results/callgrind.out" "$pipe" \
    < "$inputs/text-20m.txt" > /dev/null 2> "$results/callgrind.log"
  grep 'refs:' "$results/callgrind.log"
  # sed reads to the end, so that nothing in the pipe dies of a closed pipe.
  callgrind_annotate "$results/callgrind.out" 2> /dev/null | grep -E '^ *[0-9,]+ \(' | sed -n 1,12p | cut -c1-160
fi
