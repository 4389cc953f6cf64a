#!/usr/bin/env python3
"""Writes the list of the program's functions that an empty start and quit runs (one mangled name
a line), which the link places side by side, so a start reads fewer of the program's pages:

    app/startup_order.py build/bench/app/kiv > app/startup_functions.txt

It runs the program under callgrind (valgrind), headless on an empty patcher, with a home of its
own. Names the program no longer has are passed over by the link."""
import os
import re
import subprocess
import sys
import tempfile


def executed_functions(program, profile):
    """The functions of the program's own file named in a callgrind profile."""
    objects, functions, found = {}, {}, set()
    current = None
    line_re = re.compile(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?")
    with open(profile, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = line_re.match(line)
            if not m:
                continue
            kind, number, name = m.group(1), m.group(2), m.group(3)
            table = objects if kind.endswith("ob") else functions
            if name:
                table[number] = name.strip()
            if kind == "ob":
                current = objects.get(number)
            elif kind == "fn" and current and os.path.realpath(current) == program:
                # A recursive call's level ("name'2") is callgrind's, not the symbol's.
                found.add(re.sub(r"'\d+$", "", functions[number]))
    # Addresses without a symbol and callgrind's own names cannot be placed.
    return sorted(n for n in found if not n.startswith("0x") and " " not in n and "(" not in n)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as home:
        patcher = os.path.join(home, "empty.kivpat")
        with open(patcher, "w") as f:
            f.write('{ "patcher" : { "fileversion" : 1, "boxes" : [ ], "lines" : [ ] } }\n')
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache")
        profile = os.path.join(home, "callgrind.out")
        run = [program, "--headless", "--until-idle", "--log", "off", patcher]
        # The first start writes the settings; the second is a start as a user makes it.
        subprocess.run(run, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + profile] + run,
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        names = executed_functions(program, profile)
    if not names:
        sys.exit("no functions of the program found in the profile")
    sys.stdout.write("".join(n + "\n" for n in names))


if __name__ == "__main__":
    main()
