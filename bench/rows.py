#!/usr/bin/env python3
"""Runs the hot-path rows of kiv_bench once and prints one table: figure, aim and ratio.

Usage: bench/rows.py [path/to/kiv_bench] [extra benchmark flags...]
Each figure is the median CPU time per item over three repetitions. A row's aim is either
a fixed time or a multiple of a reference row measured in the same run.
"""
import json
import subprocess
import sys

# (label, benchmark, items per iteration, aim: ns or (factor, reference benchmark))
ROWS = [
    ("gensym hit, 10 chars", "BM_GensymDynamicHit", 1, 8.0),
    ("outlet int, 1 receiver", "BM_OutletIntTyped/1", 1, 3.5),
    ("3-atom typed message", "BM_OutletAnythingThreeAtoms", 1, 10.0),
    ("16 B new+free, 1 thread", "BM_SysmemNewFree/16", 1, (1.5, "BM_MallocFree/16")),
    ("16 B new+free, 8 threads", "BM_SysmemNewFree/16/threads:8", 1,
     (1.5, "BM_MallocFree/16/threads:8")),
    ("1,024 x 64 B shuffled, 8 threads", "BM_SysmemNewFreeBatch/64/threads:8", 1024,
     (1.5, "BM_MallocFreeBatch/64/threads:8")),
    ("dict 10,000 keys getlong, default size", "BM_DictionaryGetLong/10000/0", 1,
     (2.0, "BM_DictionaryGetLong/10000/10007")),
]


def items_per_iteration(name):
    for _, bench, items, aim in ROWS:
        if name == bench:
            return items
        if isinstance(aim, tuple) and name == aim[1]:
            return items
    return 1


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench/kiv_bench"
    names = set()
    for _, bench, _, aim in ROWS:
        names.add(bench)
        if isinstance(aim, tuple):
            names.add(aim[1])
    pattern = "|".join("^" + n + "$" for n in sorted(names))
    out = subprocess.run(
        [binary, "--benchmark_filter=" + pattern, "--benchmark_format=json",
         "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"] + sys.argv[2:],
        check=True, capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        figures[name] = b["cpu_time"] * scale / items_per_iteration(name)

    print(f"{'row':40} {'ns':>9} {'aim ns':>9} {'ratio':>7}  reference")
    for label, bench, _, aim in ROWS:
        got = figures.get(bench)
        if isinstance(aim, tuple):
            ref = figures.get(aim[1])
            target = aim[0] * ref if ref is not None else None
            note = f"{aim[0]}x {aim[1]} ({ref:.1f} ns)" if ref is not None else aim[1] + " missing"
        else:
            target, note = aim, "fixed"
        if got is None or target is None:
            print(f"{label:40} {'-':>9} {'-':>9} {'-':>7}  {note}")
            continue
        print(f"{label:40} {got:9.1f} {target:9.1f} {got / target:7.2f}  {note}")


if __name__ == "__main__":
    main()
