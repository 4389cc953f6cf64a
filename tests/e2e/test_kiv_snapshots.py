"""The snapshots window of the kiv program with real pointer and keys (xdotool), read back from
captures (xwd) and from the file that Ctrl-S writes.

    test_kiv_snapshots.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import json
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, Capture, Kiv, capture_of, check, run_case, save_png, temp_folder, wait_for
from test_kiv_menus import focus, press, title_runs

HERE = os.path.dirname(os.path.abspath(__file__))
ROW = 24          # height of the list's header and of each row
NAME_X = 54       # where a row's name starts, from the list's left
VIEW_MENU = 3     # the View menu's title among the bar's: the application's, File, Edit, View


def row_y(row):
    """The middle of a snapshot row (the "New..." row after the last), in window coordinates."""
    return MENU_BAR + ROW + row * ROW + ROW // 2


def ink(capture, left, row):
    """The dark pixels of a row's name: its text, whatever the row's background."""
    y0 = row_y(row) - 8
    return frozenset((x, y) for y in range(16) for x in range(200)
                     if (lambda p: p is not None and max(p) < 90)(capture.at(left + NAME_X + x, y0 + y)))


def similarity(a, b):
    return len(a & b) / max(1, len(a | b))


def shown_names(capture, left, inks, count):
    """The names the first `count` rows show, each the known name whose text it matches best; None
    for a row that matches none."""
    names = []
    for row in range(count):
        seen = ink(capture, left, row)
        if not seen:
            break
        best = max(inks, key=lambda n: similarity(seen, inks[n]))
        names.append(best if similarity(seen, inks[best]) > 0.8 else None)
    return names


def saved_names(path):
    """The snapshot names in the file, in order; None while it cannot be read whole."""
    try:
        with open(path) as f:
            patcher = json.load(f)["patcher"]
    except (OSError, ValueError, KeyError):
        return None
    held = patcher.get("snapshot", {}).get("snapshotlist", {})
    return next(([s["name"] for s in v] for v in held.values() if isinstance(v, list)), [])


def view_snapshots(kiv, downs):
    """View > Snapshots chosen with a click on the menu's title and keys: `downs` steps over the
    enabled items before it."""
    bar = title_runs(capture_of(kiv.window))
    before = set(kiv.windows())
    subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str((bar[VIEW_MENU][0] + bar[VIEW_MENU][1]) // 2),
                    "12", "click", "1"], check=True)
    wait_for(lambda: set(kiv.windows()) - before, "the View menu to open", seconds=20)
    menu = set(kiv.windows()) - before
    for _ in range(downs):
        press("Down")
    press("Return")
    wait_for(lambda: not (set(kiv.windows()) & menu), "the View menu to close", seconds=20)


def click(kiv, window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(int(x)), str(int(y)), "click", "1",
                    "mousemove", "0", "0"], check=True)


def add_snapshots(kiv, window, left, count):
    """Clicks "New..." `count` times, each time waiting for the row it adds."""
    for n in range(count):
        click(kiv, window, left + NAME_X + 60, row_y(n))
        wait_for(lambda: ink(capture_of(window), left, n + 1), "New... to add snapshot %d" % (n + 1), seconds=20)


def case_undo(program, examples, output):
    """In the sidebar's Snapshots window a row dragged below the last moves, and an in-place
    rename commits; Ctrl-Z and Ctrl-Shift-Z in the window undo and redo each, and the list shows
    each state as the saved file holds it."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "sidebar_list.kivpat"), folder).start("--edit")
    try:
        wait_for(lambda: len(title_runs(capture_of(kiv.window))) > VIEW_MENU, "the menu bar", seconds=30)
        focus(kiv)
        width = capture_of(kiv.window).width
        view_snapshots(kiv, 3)
        wait_for(lambda: capture_of(kiv.window).width > width + 100, "the sidebar to open", seconds=20)
        left = width + 3
        add_snapshots(kiv, kiv.window, left, 3)

        def saves(expected, what):
            press("ctrl+s")
            wait_for(lambda: saved_names(kiv.file) == expected, "%s (the file holds %s)" %
                     (what, saved_names(kiv.file)), seconds=20)

        press("ctrl+s")
        names = wait_for(lambda: (lambda n: n if n and len(n) == 3 else None)(saved_names(kiv.file)),
                         "the three snapshots in the file", seconds=20)
        c = capture_of(kiv.window)
        inks = {n: ink(c, left, row) for row, n in enumerate(names)}
        check(len(set(inks.values())) == 3, "the three rows show the same text")

        def shows(expected, what, png):
            def seen():
                return shown_names(capture_of(kiv.window), left, inks, len(expected))
            wait_for(lambda: seen() == expected, "the list to show %s after %s" % (expected, what), seconds=20)
            save_png(kiv.window, os.path.join(output, png))
            saves(expected, what)

        # The first row dragged below the last.
        x = left + NAME_X + 60
        steps = []
        for y in (row_y(0) + 6, row_y(1), row_y(2), row_y(2) + 10):
            steps += ["mousemove", "--window", kiv.window, str(x), str(y), "sleep", "0.2"]
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(x), str(row_y(0)), "sleep", "0.3",
                        "mousedown", "1", *steps, "mouseup", "1", "mousemove", "0", "0"], check=True)
        moved = names[1:] + names[:1]
        shows(moved, "the drag", "snapshots-moved.png")
        press("ctrl+z")
        shows(names, "Ctrl-Z", "snapshots-move-undone.png")
        press("ctrl+shift+z")
        shows(moved, "Ctrl-Shift-Z", "snapshots-move-redone.png")

        # The second row renamed in place.
        kiv.double_click(x, row_y(1))
        press("ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "60", "renamed"], check=True)
        press("Return")
        renamed = [moved[0], "renamed", moved[2]]
        saves(renamed, "the rename")
        c = capture_of(kiv.window)
        inks["renamed"] = ink(c, left, 1)
        check(similarity(inks["renamed"], inks[moved[1]]) < 0.8, "the renamed row shows its old name")
        save_png(kiv.window, os.path.join(output, "snapshots-renamed.png"))
        press("ctrl+z")
        shows(moved, "Ctrl-Z of the rename", "snapshots-rename-undone.png")
        press("ctrl+shift+z")
        shows(renamed, "Ctrl-Shift-Z of the rename", "snapshots-rename-redone.png")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_own_window(program, examples, output):
    """A patcher window that cannot be resized has no sidebar: View > Snapshots opens the
    patcher's snapshots in a window of their own, titled "patcher snapshots", whose "New..."
    adds a snapshot; the command again closes it."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "fixed_size.kivpat"), folder).start("--edit")
    try:
        wait_for(lambda: len(title_runs(capture_of(kiv.window))) > VIEW_MENU, "the menu bar", seconds=30)
        focus(kiv)
        width = capture_of(kiv.window).width
        # Lock and Snapshots are the View menu's enabled items before Full Screen.
        view_snapshots(kiv, 2)
        window = wait_for(lambda: kiv.windows_named("patcher snapshots"), "the snapshots window", seconds=20)[0]
        check(capture_of(kiv.window).width == width, "the patcher window opened a sidebar")
        wait_for(lambda: ink(capture_of(window), 0, 0), "the window's New... row", seconds=20)
        add_snapshots(kiv, window, 0, 1)
        save_png(window, os.path.join(output, "snapshots-own-window.png"))
        focus(kiv)
        press("ctrl+s")
        wait_for(lambda: saved_names(kiv.file) and len(saved_names(kiv.file)) == 1, "the snapshot in the file",
                 seconds=20)
        view_snapshots(kiv, 2)
        wait_for(lambda: not kiv.shown(window), "View > Snapshots to close the window", seconds=20)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(run_case({"undo": case_undo, "own_window": case_own_window}))
