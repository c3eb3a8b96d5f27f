#!/usr/bin/env python3
"""Progress of a clean under Wine (a benchmark, not a test): what publishing
costs, and how far the published count trails the real one.

  bench/progress_wine_bench.py [--folders 20000] [--files-per-folder 10] [--runs 3]

Cost: progress_bench.exe cleans a tree of folders x files-per-folder files
(200,000 by default) as Clean does, on the walk pool, with the progress
published and without (--no-progress), --runs pairs in alternating order, a
fresh tree every time; it counts the real deletions in a file system of its own
and reads the progress four times a second, noting the real count around
each read. Lag as a client sees it: ZenvoraTidora.exe --stdio plans and
cleans the same number of files in the user's Temp while GetOperationProgress
is asked four times a second; each answer's round trip and the deletion rate
say how many files the answer is behind when it arrives. Expects the
windows preset built (progress_bench and ZenvoraTidora). The last line is
one JSON object with every figure.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from run_benchmarks import ROOT, WINE_RUN, fields_of, make_tree, run, throwaway_prefix  # noqa: E402

FIGURES = {}


def cost(folders, per_folder, runs):
    bench = str(ROOT / "build/windows/bin/progress_bench.exe")
    seconds = {"with": [], "without": []}
    with throwaway_prefix() as (prefix, env):
        for i in range(runs):
            # Each pair in the other order, so that neither always runs first.
            for mode in (("with", "without") if i % 2 == 0 else ("without", "with")):
                tree = prefix / "drive_c/bench-progress"
                run(["rm", "-rf", str(tree)])
                make_tree(tree, folders, per_folder)
                args = [WINE_RUN, bench, "C:\\bench-progress"] + ([] if mode == "with" else ["--no-progress"])
                out = fields_of(run(args, capture_output=True, text=True, env=env).stdout)
                seconds[mode].append(float(out["seconds"]))
                print(f"run {i + 1} {mode} progress: {out['deleted']} files in {float(out['seconds']):.2f} s "
                      f"({float(out['files_per_second']):.0f} files/s)"
                      + ("" if mode == "without" else
                         f"; {out['samples']} reads, published count behind the real one by at most "
                         f"{out['max_behind']} (mean {out['mean_behind']}), ahead by at most {out['max_ahead']}, "
                         f"at most {out['max_deleted_during_read']} deleted during one read, read "
                         f"{out['read_us_mean']} us mean / {out['read_us_max']} us max; at the end published "
                         f"{out['final_published']}, real {out['final_real']}"), flush=True)
                if mode == "with":
                    for key in ("max_behind", "max_ahead", "max_deleted_during_read"):
                        FIGURES[f"cost_{key}"] = max(FIGURES.get(f"cost_{key}", 0), int(out[key]))
                    FIGURES["cost_read_us_max"] = max(FIGURES.get("cost_read_us_max", 0.0), float(out["read_us_max"]))
                    FIGURES["cost_final_equal"] = FIGURES.get("cost_final_equal", True) and \
                        out["final_published"] == out["final_real"] == out["deleted"]
    files = folders * per_folder
    with_median = statistics.median(seconds["with"])
    without_median = statistics.median(seconds["without"])
    FIGURES["files"] = files
    FIGURES["seconds_with"] = seconds["with"]
    FIGURES["seconds_without"] = seconds["without"]
    FIGURES["overhead_percent_median"] = round(100 * (with_median - without_median) / without_median, 2)
    FIGURES["overhead_ns_per_file_median"] = round(1e9 * (with_median - without_median) / files)
    print(f"median {with_median:.2f} s with progress, {without_median:.2f} s without: "
          f"{FIGURES['overhead_percent_median']:+.2f} % ({FIGURES['overhead_ns_per_file_median']:+d} ns a file)",
          flush=True)


class Session:
    """ZenvoraTidora.exe --stdio, its answers kept by id with their arrival time."""

    def __init__(self, env):
        self.process = subprocess.Popen([WINE_RUN, str(ROOT / "build/windows/bin/ZenvoraTidora.exe"), "--stdio"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, env=env, bufsize=1)
        self.answers = {}
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            answer = json.loads(line)
            with self.changed:
                self.answers[answer["id"]] = (time.perf_counter(), answer)
                self.changed.notify_all()

    def send(self, number, method, params=None):
        sent = time.perf_counter()
        self.process.stdin.write(json.dumps({"id": number, "method": method, "params": params or []}) + "\n")
        self.process.stdin.flush()
        return sent

    def wait(self, number, timeout=1800):
        with self.changed:
            self.changed.wait_for(lambda: number in self.answers, timeout)
            return self.answers[number]

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def lag(folders, per_folder, interval):
    with throwaway_prefix() as (prefix, env):
        local = next((prefix / "drive_c/users").glob("*/AppData/Local"))
        tree = local / "Temp/zv-progress"
        make_tree(tree, folders, per_folder)
        old = time.time() - 3 * 86400
        for path in tree.rglob("*"):
            os.utime(path, (old, old))
        session = Session(env)
        session.send(1, "PlanClean", [{"ruleKeys": ["user_temp"]}])
        _, plan = session.wait(1)
        plan_id = plan["result"]["id"]
        started = session.send(2, "Clean", [{"ruleKeys": ["user_temp"], "planId": plan_id}])
        samples = []
        number = 100
        while 2 not in session.answers:
            sent = session.send(number, "GetOperationProgress")
            arrived, answer = session.wait(number)
            samples.append((sent, arrived, answer["result"]))
            number += 1
            time.sleep(max(0.0, interval - (arrived - sent)))
        ended, clean = session.wait(2)
        session.close()
    result = clean["result"]
    deleting = [s for s in samples if s[2]["phase"] == "deleting"]
    counts = [s[2]["filesDone"] for s in samples if s[2]["operation"] == "clean"]
    monotonic = all(b >= a for a, b in zip(counts, counts[1:]))
    first, last = deleting[0], deleting[-1]
    rate = (last[2]["filesDone"] - first[2]["filesDone"]) / (last[1] - first[1])
    trips = [1000 * (s[1] - s[0]) for s in deleting]
    phases = []
    for sent, _, progress in samples:
        if not phases or phases[-1][0] != progress["phase"]:
            phases.append((progress["phase"], sent - started))
    FIGURES["line_mode_files"] = result["deletedFiles"]
    FIGURES["line_mode_clean_seconds"] = round(ended - started, 2)
    FIGURES["line_mode_reads"] = len(samples)
    FIGURES["line_mode_reads_deleting"] = len(deleting)
    FIGURES["line_mode_round_trip_ms_mean"] = round(statistics.mean(trips), 2)
    FIGURES["line_mode_round_trip_ms_max"] = round(max(trips), 2)
    FIGURES["line_mode_files_per_s"] = round(rate)
    FIGURES["line_mode_lag_files_mean"] = round(rate * statistics.mean(trips) / 1000, 1)
    FIGURES["line_mode_lag_files_max"] = round(rate * max(trips) / 1000, 1)
    FIGURES["line_mode_monotonic"] = monotonic
    FIGURES["line_mode_last_published"] = counts[-1]
    FIGURES["line_mode_last_read_before_end_s"] = round(ended - samples[-1][1], 3)
    print(f"line mode: {result['deletedFiles']} files cleaned in {ended - started:.2f} s; phases at "
          + ", ".join(f"{name or 'idle'} {at:.2f} s" for name, at in phases)
          + f"; {len(deleting)} reads while deleting at {rate:.0f} files/s, round trip {statistics.mean(trips):.2f} ms "
          f"mean / {max(trips):.2f} ms max, so an answer is {FIGURES['line_mode_lag_files_mean']} files behind on "
          f"average ({FIGURES['line_mode_lag_files_max']} at most) when it arrives; counts only grew: {monotonic}; "
          f"last count read {counts[-1]}, {ended - samples[-1][1]:.3f} s before the result said "
          f"{result['deletedFiles']}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folders", type=int, default=20000)
    parser.add_argument("--files-per-folder", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--interval", type=float, default=0.25)
    parser.add_argument("--only", choices=["cost", "lag"])
    args = parser.parse_args()
    if args.only != "lag":
        cost(args.folders, args.files_per_folder, args.runs)
    if args.only != "cost":
        lag(args.folders, args.files_per_folder, args.interval)
    print(json.dumps(FIGURES))


if __name__ == "__main__":
    main()
