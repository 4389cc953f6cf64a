"""The clue window of the kiv program with real X input (xdotool): shown by a patch's "showclue",
it shows the connect hint over an inlet and a box's annotation over the box, and empties when
the pointer leaves; quitting with it open opens it at the next start, hiding it and quitting
starts the run after without it.

    test_kiv_clue.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

from kiv_session import (MENU_BAR, Capture, Kiv, boxes_by_id, capture_of, check, load_patcher, run_case, save_png,
                         temp_folder, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
PATCHER = os.path.join(HERE, "clue.kivpat")
PLAIN = os.path.join(HERE, "clue_plain.kivpat")
SYSTEM = (250, 255, 206)  # background of a clue from the program
USER = (255, 227, 167)  # background of a patch's own text


def ink(capture):
    """Dark pixels below the menu bar: the clue's letters."""
    return sum(1 for y in range(MENU_BAR, capture.height) for x in range(capture.width)
               if max(capture.at(x, y)) < 100)


def background(capture):
    return capture.at(capture.width - 3, capture.height - 3)


def near(a, b, tolerance=4):
    return a is not None and max(abs(p - q) for p, q in zip(a, b)) <= tolerance


def clue_window(kiv):
    return wait_for(lambda: (kiv.windows_named("Clue") or [None])[0], "the clue window", seconds=60)


def geometry(window):
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True, text=True,
                       check=True)
    g = dict(line.split("=", 1) for line in r.stdout.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def move(kiv, x, y):
    """The pointer jumps beside the point, then moves onto it: an entry, then a move."""
    subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(int(x) + 1), str(int(y)), "sleep", "0.2",
                    "mousemove", "--window", kiv.window, str(int(x)), str(int(y))], check=True)
    wait_for(kiv.waits_for_events, "the pointer to be handled", seconds=30)


def park(kiv):
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    wait_for(kiv.waits_for_events, "the pointer to be handled", seconds=30)


def shows(clue, colour, inked):
    """Waits until the clue window has the background and has letters (or none): its capture."""
    def ready():
        c = capture_of(clue)
        return c if near(background(c), colour) and (ink(c) > 20) == inked else None
    return wait_for(ready, "the clue window with %s background and %s" % (colour, "text" if inked else "no text"),
                    seconds=30, step=0.3)


def case_hover(program, examples, output):
    """The inlet of a box writes the connect hint as a program clue; the body of an annotated
    box writes its annotation as the patch's text; leaving either empties the window."""
    folder = temp_folder()
    kiv = Kiv(program, PATCHER, folder).start("--edit")
    try:
        clue = clue_window(kiv)
        wait_for(kiv.waits_for_events, "the windows to be idle", seconds=30)
        park(kiv)
        shows(clue, SYSTEM, False)
        x, y, w, h = (int(v) for v in boxes_by_id(load_patcher(kiv.file))["obj-4"]["patching_rect"])
        y += MENU_BAR
        # The points used must not lie under the floating clue window.
        wx, wy, _, _ = geometry(kiv.window)
        cx, cy, cw, ch = geometry(clue)
        for px, py in ((x + 4, y + 3), (x + w // 2, y + h // 2), (x + w + 40, y - 20)):
            check(not (cx <= wx + px < cx + cw and cy <= wy + py < cy + ch), "the clue window covers %d,%d" % (px, py))

        move(kiv, x + 4, y + 3)
        shows(clue, SYSTEM, True)
        save_png(clue, os.path.join(output, "clue-inlet.png"))
        park(kiv)
        shows(clue, SYSTEM, False)

        move(kiv, x + w // 2, y + h // 2)
        shows(clue, USER, True)
        save_png(clue, os.path.join(output, "clue-annotation.png"))
        move(kiv, x + w + 40, y - 20)  # empty canvas
        shows(clue, USER, False)
        save_png(clue, os.path.join(output, "clue-left.png"))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def startup_flag(folder):
    for top in (folder, os.environ.get("HOME", folder)):
        for root, _, files in os.walk(top):
            if "kivpreferences.kivpref" in files:
                with open(os.path.join(root, "kivpreferences.kivpref")) as f:
                    text = f.read()
                for value in ("0", "1"):
                    if '"cluewindow_startup" : ' + value in text:
                        return value
    return None


def case_startup(program, examples, output):
    """Quitting with the window open opens it at the next start; hiding it, then quitting,
    starts the run after without it."""
    folder = temp_folder()
    runs = []
    try:
        first = Kiv(program, PATCHER, folder)
        runs.append(first)
        first.start("--edit")
        clue_window(first)
        check(first.stop() == 0, "the first run failed:\n" + first.output())
        check(startup_flag(folder) == "1", "open at quit, not kept for the next start")

        second = Kiv(program, PLAIN, folder)
        runs.append(second)
        second.start("--edit")
        clue = clue_window(second)  # the plain patch does not ask for it
        second.request_close(clue)
        wait_for(lambda: not second.shown(clue), "the clue window to hide", seconds=30)
        check(second.stop() == 0, "the second run failed:\n" + second.output())
        check(startup_flag(folder) == "0", "hidden, yet still to be opened at the next start")

        third = Kiv(program, PLAIN, folder)
        runs.append(third)
        third.start("--edit")
        wait_for(third.waits_for_events, "the third run to be idle", seconds=30)
        check(not third.windows_named("Clue"), "the hidden clue window opened at the next start")
        check(third.stop() == 0, "the third run failed:\n" + third.output())
    finally:
        for run in runs:
            run.stop()
    shutil.rmtree(folder)


CASES = {"hover": case_hover, "startup": case_startup}

if __name__ == "__main__":
    sys.exit(run_case(CASES))
