#!/usr/bin/env python3
"""Times pairs of whole runs side by side and prints their ratios.

Each comparison is a pair of shell-free commands that read one file on
standard input and write to /dev/null. The two are run in turn (A, B, A,
B, ...) so that both see the same load on the machine; each run goes
through /usr/bin/time -v for its peak memory (maximum resident set size),
and its wall time is taken around it. The ratio is median(A) / median(B).
A run that passes the time-out is ended (its peak memory so far read from
/proc first) and the pair reported as cut off.

Usage: compare.py --pairs PAIRS.json [--runs 5] [--timeout 900] [--budget 300] [--markdown OUT.md]

PAIRS.json: {"comparisons": [{"name": ..., "goal": 1.0 or null, "runs": N (optional),
            "a": {"argv": [...], "stdin": PATH}, "b": {...}}, ...]}
A comparison's "runs" is the least number of runs it gets, for pairs of
runs of a few milliseconds, whose medians a handful of runs leaves to the
machine's noise.
"""
import argparse
import json
import os
import re
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def shell_form(command):
    return f"{shlex.join(command['argv'])} < {shlex.quote(command['stdin'])} > /dev/null"


def peak_of_children(pid):
    """The largest peak resident size (VmHWM, KiB) among the children of pid, 0 if none is known."""
    peak = 0
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = f.read().split()
    except OSError:
        return 0
    for child in children:
        try:
            with open(f"/proc/{child}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
    return peak


def run_once(command, timeout):
    """(wall seconds, peak KiB, exit status); (None, peak KiB so far, None) when cut off."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report, open(command["stdin"], "rb") as stdin:
        argv = ["/usr/bin/time", "-v", "-o", report.name] + command["argv"]
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        # A blocking wait returns the moment the run ends (Popen.wait with a
        # time-out polls, in steps of up to 50 ms, which would round every
        # time up to its next step); a timer ends a run that passes the
        # time-out, reading its peak so far first.
        cut_off = {}

        def end_run():
            cut_off["peak"] = peak_of_children(process.pid)
            os.killpg(process.pid, signal.SIGKILL)

        timer = threading.Timer(timeout, end_run)
        timer.start()
        process.wait()
        wall = time.perf_counter() - start
        timer.cancel()
        timer.join()
        if cut_off:
            return None, cut_off["peak"], None
        text = report.read()
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    status = int(re.search(r"Exit status: (\d+)", text).group(1))
    return wall, peak, status


def compare(entry, runs, timeout, budget):
    times = {"a": [], "b": []}
    peaks = {"a": 0, "b": 0}
    statuses = {"a": set(), "b": set()}
    cut = None
    started = time.perf_counter()
    for i in range(max(runs, entry.get("runs", 0))):
        # A side that is cut off still lets the other side have its run.
        for side in ("a", "b"):
            wall, peak, status = run_once(entry[side], timeout)
            peaks[side] = max(peaks[side], peak)
            if wall is None:
                cut = side if cut is None else "both"
                continue
            times[side].append(wall)
            statuses[side].add(status)
        if cut:
            break
        # Long runs stop early once both sides have been timed.
        if time.perf_counter() - started > budget:
            break
    return times, peaks, statuses, cut


def spread(values):
    return f"{min(values):.3f}–{max(values):.3f} s" if values else "—"


def mebibytes(kib):
    # A run that was cut off has the peak it had reached.
    return f"{kib / 1024:.1f} MiB" if kib else "—"


def seconds(value):
    return f"{value:.3f} s" if value < 10 else f"{value:.1f} s"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--timeout", type=float, default=900)
    parser.add_argument("--budget", type=float, default=300, help="seconds after which a pair stops repeating")
    parser.add_argument("--markdown", help="also write the table here")
    args = parser.parse_args()

    with open(args.pairs) as f:
        pairs = json.load(f)

    lines = []

    def say(line=""):
        print(line, flush=True)
        lines.append(line)

    say(f"Machine: {os.cpu_count()} cores ({cpu_model()}); load average at start {load()}")
    say(f"Runs per command: up to {args.runs} (or the pair's own least number), A and B in turn; "
        f"time-out {args.timeout:.0f} s per run")
    say()
    say("| comparison | A | B | A median | B median | A / B | goal | A min–max | B min–max | A peak | B peak | runs |")
    say("|---|---|---|---|---|---|---|---|---|---|---|---|")
    notes = []
    memory_notes = []
    for n, entry in enumerate(pairs["comparisons"], 1):
        times, peaks, statuses, cut = compare(entry, args.runs, args.timeout, args.budget)
        goal = entry.get("goal")
        goal_text = f"≤ {goal:g}" if goal is not None else "—"
        if cut:
            done = {side: times[side] for side in ("a", "b") if times[side]}
            shown = {s: seconds(statistics.median(t)) for s, t in done.items()}
            for side in (("a", "b") if cut == "both" else (cut,)):
                shown[side] = f"> {args.timeout:.0f} s (cut off)"
            # A cut-off A still bounds the ratio from below.
            bound = f"> {args.timeout / statistics.median(times['b']):.1f}" if cut == "a" and times["b"] else "—"
            say(f"| {entry['name']} | [{n}a] | [{n}b] | {shown.get('a', '—')} | {shown.get('b', '—')} | {bound} | {goal_text} "
                f"| {spread(times['a'])} | {spread(times['b'])} | {mebibytes(peaks['a'])} | {mebibytes(peaks['b'])} "
                f"| {len(times['a'])}/{len(times['b'])} |")
        else:
            a = statistics.median(times["a"])
            b = statistics.median(times["b"])
            ratio = a / b
            verdict = "" if goal is None else (" (met)" if ratio <= goal else " (not met)")
            say(f"| {entry['name']} | [{n}a] | [{n}b] | {seconds(a)} | {seconds(b)} | {ratio:.2f}{verdict} | {goal_text} "
                f"| {spread(times['a'])} | {spread(times['b'])} | {mebibytes(peaks['a'])} | {mebibytes(peaks['b'])} | {len(times['a'])} |")
        over = entry.get("peak_over_input_mib")
        if over is not None and peaks["a"]:
            # A peak-memory goal: at most the input's size plus a margin.
            input_mib = os.path.getsize(entry["a"]["stdin"]) / 2**20
            extra = peaks["a"] / 1024 - input_mib
            memory_notes.append(f"[{n}a] peak {peaks['a'] / 1024:.1f} MiB = input {input_mib:.1f} MiB + {extra:.1f} MiB "
                                f"(goal: input + ≤ {over:g} MiB){' (met)' if extra <= over else ' (not met)'}")
        for side in ("a", "b"):
            notes.append(f"[{n}{side}] `{shell_form(entry[side])}`"
                         + (f" (exit status {', '.join(map(str, sorted(statuses[side])))})"
                            if statuses[side] - {0} else ""))
    say()
    for note in memory_notes:
        say(f"Peak memory: {note}")
    if memory_notes:
        say()
    say("Commands (from the repository's top folder; each run under `/usr/bin/time -v`):")
    say()
    for note in notes:
        say(f"- {note}")
    say()
    say(f"Load average at the end: {load()}")

    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("\n".join(lines) + "\n")


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def load():
    try:
        return " ".join(f"{x:.1f}" for x in os.getloadavg())
    except OSError:
        return "unknown"


if __name__ == "__main__":
    sys.exit(main())
