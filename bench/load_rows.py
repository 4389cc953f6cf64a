#!/usr/bin/env python3
"""Loads and frees generated patchers with the kiv program and prints time and peak memory per box.

Usage: bench/load_rows.py [path/to/kiv] [--runs N] [--sizes 1000,10000,100000]
                          [--instances 1000,10000] [--fanouts 1000,10000] [--cpu K]

Three shapes (the third only when asked), each written to a temporary folder and run as
`kiv --until-idle --log off FILE` (the program loads the patcher, runs until idle, then frees
it before it exits):
  chain      N `+ 1` object boxes joined in one chain, one cord each;
  instances  N boxes of one abstraction file (an `inlet` into a `+ 1`), read and parsed once;
  fanout     one `+ 1` box with a cord from its outlet to each of N more, placed on a grid.
Time is the median wall time of the whole process over the runs, and the same beyond an empty
patcher's run; CPU is its user and system time (the median too), which a busy machine disturbs
less, and the growth ratios are taken from it; peak is the child's peak resident memory, and per box that peak beyond the empty
patcher's, divided by the boxes the file holds (two per instance for the abstraction's boxes,
plus the instance box itself). Each shape ends with the growth ratio of its two largest sizes
beside the aim (the largest no more than 11 times the time of one tenth its size).
Every run is pinned to one CPU (the first this script may use, or K): the cores of a shared
machine can run at speeds half apart at one time, and the ratios would mix them.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HEADER = ('{\n\t"patcher" : {\n\t\t"fileversion" : 1,\n\t\t"classnamespace" : "box",\n'
          '\t\t"rect" : [ 0.0, 0.0, 640.0, 480.0 ],\n')


def box(i, text, inlets, outlets):
    return ('\t\t\t{ "box" : { "id" : "obj-%d", "kivclass" : "newobj", "numinlets" : %d, '
            '"numoutlets" : %d, "patching_rect" : [ %d.0, %d.0, 40.0, 22.0 ], "text" : "%s" } }'
            % (i, inlets, outlets, 20 + i % 600, 20 + i % 400, text))


def cord(a, b):
    return ('\t\t\t{ "patchline" : { "source" : [ "obj-%d", 0 ], "destination" : [ "obj-%d", 0 ] } }'
            % (a, b))


def patcher(boxes, cords):
    return (HEADER + '\t\t"boxes" : [\n' + ',\n'.join(boxes) + '\n\t\t],\n\t\t"lines" : [\n' +
            ',\n'.join(cords) + '\n\t\t]\n\t}\n}\n')


def chain(n):
    return patcher([box(i, "+ 1", 2, 1) for i in range(1, n + 1)],
                   [cord(i, i + 1) for i in range(1, n)])


def fanout(n):
    return patcher([box(i, "+ 1", 2, 1) for i in range(0, n + 1)], [cord(0, i) for i in range(1, n + 1)])


def instances(n):
    return patcher([box(i, "kivbench_twobox", 1, 0) for i in range(1, n + 1)], [])


def abstraction():
    return patcher([box(1, "inlet", 0, 1), box(2, "+ 1", 2, 1)], [cord(1, 2)])


def run(kiv, path, cpu):
    """Wall seconds, CPU seconds and peak resident kB of one run of the program on path."""
    start = time.perf_counter()
    child = subprocess.Popen([kiv, "--until-idle", "--log", "off", path], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    err = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0 or "cannot" in err:
        sys.exit("kiv failed on %s (%d): %s" % (path, child.returncode, err.strip()[:400]))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def measure(kiv, path, runs, cpu):
    got = [run(kiv, path, cpu) for _ in range(runs)]
    return (statistics.median(w for w, _, _ in got), statistics.median(c for _, c, _ in got),
            min(m for _, _, m in got))


def main():
    args = sys.argv[1:]
    kiv = args.pop(0) if args and not args[0].startswith("-") else "build/bench/app/kiv"
    opts = {"--runs": "3", "--sizes": "1000,10000,100000", "--instances": "1000,10000", "--fanouts": "", "--cpu": ""}
    while args:
        key = args.pop(0)
        if key not in opts or not args:
            sys.exit(__doc__)
        opts[key] = args.pop(0)
    runs = int(opts["--runs"])
    sizes = [int(s) for s in opts["--sizes"].split(",") if s]
    counts = [int(s) for s in opts["--instances"].split(",") if s]
    fanouts = [int(s) for s in opts["--fanouts"].split(",") if s]
    allowed = os.sched_getaffinity(0)
    if opts["--cpu"] and not (opts["--cpu"].isascii() and opts["--cpu"].isdigit()):
        sys.exit(__doc__)
    cpu = int(opts["--cpu"]) if opts["--cpu"] else min(allowed)
    if cpu not in allowed:
        sys.exit("CPU %d is not one this process may use (%s)" % (cpu, sorted(allowed)))
    with tempfile.TemporaryDirectory(prefix="kiv_load_rows_") as folder:
        def write(name, make, *args):
            # The text is made in a child: a child's peak memory counts its parent's at the
            # fork, so this process must stay small for the figures of the runs after it.
            path = os.path.join(folder, name)
            pid = os.fork()
            if pid == 0:
                code = 1
                try:
                    with open(path, "w") as f:
                        f.write(make(*args))
                    code = 0
                finally:
                    os._exit(code)
            if os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) != 0:
                sys.exit("could not write " + path)
            return path

        write("kivbench_twobox.kivpat", abstraction)
        empty_time, empty_cpu, empty_peak = measure(kiv, write("empty.kivpat", patcher, [], []), runs, cpu)
        print("runs on CPU %d; empty patcher: %.3f s, CPU %.3f s, peak %.1f MB" %
              (cpu, empty_time, empty_cpu, empty_peak / 1024))
        print("%-10s %9s %9s %9s %9s %11s %10s %12s" % ("shape", "N", "boxes", "time s", "CPU s",
                                                        "CPU beyond", "peak MB", "kB/box"))
        shapes = [("chain", sizes, chain, 1, 0), ("instances", counts, instances, 3, 0),
                  ("fanout", fanouts, fanout, 1, 1)]
        for shape, ns, make, per, extra in shapes:
            times = {}
            for n in ns:
                wall, cpu_s, peak = measure(kiv, write("%s_%d.kivpat" % (shape, n), make, n), runs, cpu)
                boxes = n * per + extra
                times[n] = cpu_s
                print("%-10s %9d %9d %9.3f %9.3f %11.3f %10.1f %12.2f" % (
                    shape, n, boxes, wall, cpu_s, cpu_s - empty_cpu, peak / 1024,
                    (peak - empty_peak) / boxes))
            if len(ns) >= 2:
                small, large = ns[-2], ns[-1]
                ratio = times[large] / times[small]
                beyond = (times[large] - empty_cpu) / max(times[small] - empty_cpu, 1e-9)
                growth = "%-10s CPU growth %d/%d: %.2fx (beyond empty %.2fx)" % (shape, large, small, ratio, beyond)
                if shape == "fanout":  # no aim: each cord reorders the outlet's cords
                    print(growth)
                    continue
                aim = 1.1 * large / small
                print("%s, aim at most %.1fx: %s" % (growth, aim, "met" if ratio <= aim else "NOT met"))
        print("aim per box: at most 2 kB beyond the empty patcher")


if __name__ == "__main__":
    main()
