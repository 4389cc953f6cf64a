#!/usr/bin/env python3
"""Runs the hot-path rows of kiv_bench once and prints one table: figure, aim and ratio, then
reference rows without an aim.

Usage: bench/rows.py [path/to/kiv_bench] [--base path/to/other/kiv_bench] [extra benchmark flags...]
Each figure is the median CPU time per item over three runs. A row's aim is either a fixed
time or a multiple of a reference row measured in the same run. With --base, the other
binary (an earlier build) runs interleaved with this one, and its figures are printed beside.
"""
import json
import statistics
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
    ("cache lookup, 1 of 10,000 files", "BM_CacheLookupWarm", 1, (2.0, "BM_StatOfTheFile")),
]

# Rows printed without an aim, for reading the others on this machine: (label, benchmark).
REFERENCES = [
    ("bare delivery: list walk + counter", "BM_BareDeliveryFloor"),
]


def items_per_iteration(name):
    for _, bench, items, aim in ROWS:
        if name == bench:
            return items
        if isinstance(aim, tuple) and name == aim[1]:
            return items
    return 1


def run_once(binary, pattern, extra):
    out = subprocess.run(
        [binary, "--benchmark_filter=" + pattern, "--benchmark_format=json"] + extra,
        check=True, capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        name = b["run_name"]
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        figures[name] = b["cpu_time"] * scale / items_per_iteration(name)
    return figures


def medians(runs):
    names = set().union(*runs)
    return {n: statistics.median(r[n] for r in runs if n in r) for n in names}


def row_figures(figures, bench, aim):
    got = figures.get(bench)
    if isinstance(aim, tuple):
        ref = figures.get(aim[1])
        target = aim[0] * ref if ref is not None else None
        note = f"{aim[0]}x {aim[1]} ({ref:.1f} ns)" if ref is not None else aim[1] + " missing"
    else:
        target, note = aim, "fixed"
    return got, target, note


def main():
    args = sys.argv[1:]
    binary = args.pop(0) if args and not args[0].startswith("-") else "build/bench/bench/kiv_bench"
    base = None
    if args[:1] == ["--base"] and len(args) > 1:
        base = args[1]
        args = args[2:]
    names = set()
    for _, bench, _, aim in ROWS:
        names.add(bench)
        if isinstance(aim, tuple):
            names.add(aim[1])
    names.update(bench for _, bench in REFERENCES)
    pattern = "|".join("^" + n + "$" for n in sorted(names))
    runs, base_runs = [], []
    for _ in range(3):
        if base:
            base_runs.append(run_once(base, pattern, args))
        runs.append(run_once(binary, pattern, args))
    figures = medians(runs)
    base_figures = medians(base_runs) if base else {}

    head = f"{'row':40} {'base ns':>9} " if base else f"{'row':40} "
    print(head + f"{'ns':>9} {'aim ns':>9} {'ratio':>7}  reference")
    for label, bench, _, aim in ROWS:
        got, target, note = row_figures(figures, bench, aim)
        before = base_figures.get(bench)
        line = f"{label:40} "
        if base:
            line += f"{before:9.1f} " if before is not None else f"{'-':>9} "
        if got is None or target is None:
            print(line + f"{'-':>9} {'-':>9} {'-':>7}  {note}")
            continue
        print(line + f"{got:9.1f} {target:9.1f} {got / target:7.2f}  {note}")
    for label, bench in REFERENCES:
        got, before = figures.get(bench), base_figures.get(bench)
        line = f"{label:40} "
        if base:
            line += f"{before:9.1f} " if before is not None else f"{'-':>9} "
        print(line + (f"{got:9.1f}" if got is not None else f"{'-':>9}") + f" {'-':>9} {'-':>7}  reference")


if __name__ == "__main__":
    main()
