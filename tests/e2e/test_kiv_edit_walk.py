"""Editing a patcher in the kiv program's window with real pointer and keys (xdotool), read
back from the saved file, captures of the window (xwd) and the program's output; and the same
gestures in the runtime, which changes nothing.

    test_kiv_edit_walk.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import glob
import json
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Kiv, boxes_by_id, check, save_png, temp_folder, wait_for
from test_kiv_menus import focus, keys_taken, press, title_runs
from test_kiv_windows import background, click
from test_kiv_clicks import geometry, row_bounds

HERE = os.path.dirname(os.path.abspath(__file__))
WALK = os.path.join(HERE, "walk.kivpat")  # unlocked, one "active" box at (20, 20, 50, 22)
FIRST = [20.0, 20.0, 50.0, 22.0]
PLACE = (60, 160)    # an empty canvas point where the new box is made
AREA = (-4, -4, 70, 28)  # around PLACE: where the new box is drawn (left, top, width, height)
# A chooser added to the walk's patcher: a click on a row, once locked, sends the row's index out
# of its left outlet.
CHOOSER = {"box": {"id": "obj-2", "kivclass": "chooser", "items": ["one", ",", "two", ",", "three", ",", "four"],
                   "patching_rect": [260.0, 20.0, 140.0, 100.0]}}
GROWN = (80, 60)  # how much the walk makes its window wider and taller


def inked(capture, origin, bg):
    """The share of the area around PLACE that differs from the canvas (the dots of an unlocked
    canvas's grid are a few percent)."""
    ox, oy = origin
    left, top, width, height = AREA
    points = [(ox + PLACE[0] + x, oy + PLACE[1] + y) for y in range(top, top + height) for x in range(left, left + width)]
    return sum(1 for x, y in points if capture.differs(x, y, bg)) / len(points)


def has_box(c, origin, bg):
    return inked(c, origin, bg) > 0.12


def is_empty(c, origin, bg):
    return inked(c, origin, bg) < 0.06


def first_box_drawn(c, origin, bg):
    """Whether most of the left edge of the file's box is drawn over the canvas."""
    x, y, _, h = FIRST
    edge = [c.differs(origin[0] + x, origin[1] + y + dy, bg) for dy in range(2, int(h) - 2)]
    return sum(edge) > len(edge) / 2


def opened(program, options, path, folder):
    """The program on the patcher file, painted: the program, the canvas origin in the window and
    the canvas colour."""
    kiv = Kiv(program, path, folder).start(*options)
    origin = (0, MENU_BAR)  # the canvas starts under the menu bar

    def painted():
        c = kiv.capture()
        bg = background(c)
        return bg if first_box_drawn(c, origin, bg) else None

    bg = wait_for(painted, "the walk's patcher to be painted", seconds=30)
    focus(kiv)
    return kiv, origin, bg


def at(kiv, origin, x, y):
    return [kiv.window, str(int(origin[0] + x)), str(int(origin[1] + y))]


def type_new_box(kiv, origin, text):
    """A double click on the empty canvas at PLACE, the text typed and Return."""
    kiv.double_click(origin[0] + PLACE[0], origin[1] + PLACE[1])
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)
    press("Return")


def grid_dots(capture, origin):
    """The pixels of an empty stretch of canvas that differ from its own commonest colour: the
    grid's dots, shown in an unlocked patcher only."""
    points = [capture.at(origin[0] + x, origin[1] + y) for y in range(200, 280) for x in range(260, 400)]
    common = max(set(points), key=points.count)
    return sum(1 for p in points if max(abs(a - b) for a, b in zip(p, common)) > 12)


EMPTY_SPOTS = [(380, 260), (300, 220)]


def click_empty(kiv, origin):
    """A click on the canvas far from every box: deselects. Each click goes to the other of two
    spots, so that two clicks a slow program takes in one go are never a double click (which
    makes a new box)."""
    EMPTY_SPOTS.reverse()
    subprocess.run(["xdotool", "mousemove", "--window", *at(kiv, origin, *EMPTY_SPOTS[0]), "click", "1",
                    "mousemove", "0", "0"], check=True)


def drag(kiv, origin, frm, to):
    """The pointer brought to one canvas point (from just above it, so that what lies under it is
    known), pressed there, moved in three steps and released at the other."""
    steps = []
    for i in (1, 2, 3):
        steps += ["mousemove", "--window", *at(kiv, origin, frm[0] + (to[0] - frm[0]) * i / 3,
                                                 frm[1] + (to[1] - frm[1]) * i / 3), "sleep", "0.2"]
    subprocess.run(["xdotool", "mousemove", "--window", *at(kiv, origin, frm[0], frm[1] - 1), "sleep", "0.2",
                    "mousemove", "--window", *at(kiv, origin, *frm), "sleep", "0.3", "mousedown", "1",
                    *steps, "mouseup", "1", "mousemove", "0", "0"], check=True)


def no_complaint(kiv):
    for wrong in ("understand", "takes an argument list"):
        check(wrong not in kiv.output(), "the program complained:\n" + kiv.output())


def saved(path):
    """The patcher in the file, or None while it cannot be read whole."""
    try:
        with open(path) as f:
            return json.load(f)["patcher"]
    except (OSError, ValueError, KeyError):
        return None


def texts(patcher):
    return sorted(b.get("text", "") for b in boxes_by_id(patcher).values())


def recent_objects(folder):
    """The recent object-box texts the program kept in its simple preferences at quit."""
    for found in glob.glob(os.path.join(folder, "Norwend", "*", "Settings", "kivsimplepreferences.json")):
        with open(found) as f:
            kept = json.load(f).get("objectcollection", {}).get("box|newobj", {}).get("recent")
        if kept:
            return kept
    return []


def case_edit(program, examples, output):
    """The editing environment, steps of a user: a double click on the empty canvas, text and
    Return make a box, undone and redone (two steps: the box, then its text); keys with nothing
    selected (which the application's key commands are asked about) change nothing and draw no
    complaint; a drag from an outlet to the
    new box's inlet makes a cord; the window is made larger; Ctrl-S saves boxes, cord, the
    chooser's items and the window's new size into the file; a rubber band and
    Delete remove the box, Ctrl-Z restores it; a cord from a chooser to the typed box, Ctrl-E
    to lock the patcher (its grid goes) and a click on a row make the typed box print the row's
    index; Ctrl-E unlocks it again; the typed text is the first recent object kept at quit; the file reopened shows the new box in a window of the saved
    size."""
    folder = temp_folder()
    path = os.path.join(folder, "walk.kivpat")
    with open(WALK) as f:
        document = json.load(f)
    document["patcher"]["boxes"].append(CHOOSER)
    with open(path, "w") as f:
        json.dump(document, f)
    kiv, origin, bg = opened(program, ("--edit",), path, folder)
    try:
        def shows_box():
            return has_box(kiv.capture(), origin, bg)

        def shows_none():
            return is_empty(kiv.capture(), origin, bg)

        check(shows_none(), "the place of the new box is not empty at the start")
        type_new_box(kiv, origin, "print act")
        wait_for(shows_box, "the typed box to be made", seconds=20)
        click_empty(kiv, origin)
        # Two steps: the box made, then its text.
        press("ctrl+z")
        press("ctrl+z")
        wait_for(shows_none, "Ctrl-Z twice to take the new box away", seconds=20)
        press("ctrl+shift+z")
        press("ctrl+shift+z")
        wait_for(shows_box, "Ctrl-Shift-Z twice to bring the box back", seconds=20)
        click_empty(kiv, origin)
        for key in ("Delete", "ctrl+d", "x", "j"):
            press(key)
        keys_taken(kiv)
        check(shows_box(), "a key with nothing selected took the box away")
        no_complaint(kiv)
        # From the outlet of "active" (its bottom-left corner) to the new box's inlet.
        drag(kiv, origin, (FIRST[0] + 4, FIRST[1] + FIRST[3] - 1), (PLACE[0] + 4, PLACE[1] + 3))
        # The window made larger: the file keeps the canvas's new size, and the reopened window's.
        _, _, width, height = geometry(kiv.window)
        resized = (width + GROWN[0], height + GROWN[1])
        subprocess.run(["xdotool", "windowsize", "--sync", kiv.window, *map(str, resized)], check=True)
        press("ctrl+s")
        patcher = wait_for(lambda: (lambda p: p if p and len(p.get("lines", [])) == 1 else None)(saved(path)),
                           "Ctrl-S to save the new box and cord", seconds=20)
        rect = document["patcher"]["rect"]
        check(patcher["rect"] == [rect[0], rect[1], rect[2] + GROWN[0], rect[3] + GROWN[1]],
              "the saved rectangle %s is not the resized window's" % patcher["rect"])
        check(boxes_by_id(patcher)["obj-2"].get("items") == CHOOSER["box"]["items"],
              "the chooser's items were saved as %s" % boxes_by_id(patcher)["obj-2"].get("items"))
        check(texts(patcher) == ["", "active", "print act"], "saved boxes: %s" % texts(patcher))
        # Unpainted parts of a grown window are black: its right edge, from the menu bar down.
        edge = [(resized[0] - 3, y) for y in (5, MENU_BAR + 10, resized[1] // 2, resized[1] - 3)]
        wait_for(lambda: (lambda c: all(c.at(*p) != (0, 0, 0) for p in edge))(kiv.capture()),
                 "the resized window to be painted", seconds=20)
        kiv.save_png(os.path.join(output, "edit-walk.png"))
        drag(kiv, origin, (PLACE[0] - 20, PLACE[1] - 20), (PLACE[0] + 120, PLACE[1] + 50))
        press("Delete")
        wait_for(shows_none, "Delete to remove the box the rubber band selected", seconds=20)
        press("ctrl+z")
        wait_for(shows_box, "Ctrl-Z to restore the deleted box", seconds=20)
        # The typed box runs while the patcher is edited: fed by the chooser, locked and clicked.
        x, y, w, h = CHOOSER["box"]["patching_rect"]
        drag(kiv, origin, (x + 4, y + h - 1), (PLACE[0] + 4, PLACE[1] + 3))
        check(grid_dots(kiv.capture(), origin) > 20, "the unlocked patcher shows no grid")
        press("ctrl+e")
        wait_for(lambda: grid_dots(kiv.capture(), origin) == 0, "Ctrl-E to lock the patcher", seconds=20)
        edges = wait_for(lambda: (lambda e: e if len(e) >= 4 else None)(row_bounds(kiv.capture(), (x, y, w, h))),
                         "the chooser's rows", seconds=20)
        row = edges[2] - edges[1]
        top = edges[0] if edges[1] - edges[0] == row else edges[1] - row
        # Row 2: "active" sends only 0 and 1 to the same box.
        click(kiv, x + 30, top + 2.5 * row)
        wait_for(lambda: "act: 2" in kiv.output(), "the clicked row's index printed by the typed box:\n" + kiv.output(),
                 seconds=20)
        kiv.save_png(os.path.join(output, "edit-walk-locked.png"))
        press("ctrl+e")
        wait_for(lambda: grid_dots(kiv.capture(), origin) > 20, "Ctrl-E to unlock the patcher", seconds=20)
        no_complaint(kiv)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    recent = recent_objects(folder)
    check(recent[:1] == ["print act"], "the typed box's text is not the first recent object: %s" % recent)
    kiv, origin, bg = opened(program, ("--edit",), path, folder)
    try:
        wait_for(lambda: has_box(kiv.capture(), origin, bg), "the reopened file to show the new box", seconds=20)
        check(geometry(kiv.window)[2:] == resized, "the reopened window is %s, not %s" % (geometry(kiv.window)[2:], resized))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_runtime(program, examples, output):
    """The runtime shows the patcher locked, also one saved unlocked: the same double click,
    typing and keys (Ctrl-E and Ctrl-S among them) make no box, draw no complaint, and leave the
    file as it was."""
    folder = temp_folder()
    path = os.path.join(folder, "walk.kivpat")
    shutil.copyfile(WALK, path)
    with open(path, "rb") as f:
        before = f.read()
    kiv, origin, bg = opened(program, (), path, folder)
    try:
        check(is_empty(kiv.capture(), origin, bg), "the place of the new box is not empty at the start")
        type_new_box(kiv, origin, "print act")
        for key in ("Delete", "ctrl+d", "ctrl+e", "ctrl+s", "ctrl+z"):
            press(key)
        keys_taken(kiv)
        check(is_empty(kiv.capture(), origin, bg), "the runtime made a box")
        no_complaint(kiv)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    with open(path, "rb") as f:
        check(f.read() == before, "the runtime changed the patcher's file")
    shutil.rmtree(folder)


def patcher_file(path, boxes, lines=()):
    """A patcher file of boxes (id, text, inlets, outlets, embedded patcher or None) and cords
    (source, destination)."""
    made = [{"box": {"id": i, "kivclass": "newobj", "text": t, "numinlets": n, "numoutlets": m,
                     "patching_rect": [20.0, 20.0 + 40 * k, 90.0, 22.0], **({"patcher": sub} if sub else {})}}
            for k, (i, t, n, m, sub) in enumerate(boxes)]
    cords = [{"patchline": {"source": [a, 0], "destination": [b, 0]}} for a, b in lines]
    patcher = {"fileversion": 1, "rect": [40.0, 40.0, 400.0, 300.0], "boxes": made, "lines": cords}
    if path:
        with open(path, "w") as f:
            json.dump({"patcher": patcher}, f)
    return patcher


def all_texts(patcher):
    """The texts of the patcher's boxes and of those of the patchers saved inside them."""
    found = []
    for b in patcher.get("boxes", []):
        found.append(b["box"].get("text", ""))
        found += all_texts(b["box"].get("patcher", {}))
    return sorted(found)


def case_inner_save(program, examples, output):
    """Ctrl-S in the window of a patcher inside another, opened at load: an abstraction (a file of
    its own) saves its own file with its own boxes and leaves the file holding it alone; a
    subpatcher saves the whole file it is part of."""
    INNER = [("obj-1", "print INNER", 1, 0, None), ("obj-2", "inlet", 0, 1, None)]
    rows = [  # the box opened, the window's title, the file Ctrl-S writes, the texts it then holds
        ("inner", "[inner]", "inner.kivpat", ["", "print INNER"]),
        ("p sub", "[sub", "outer.kivpat", ["", "loadbang", "p sub", "pcontrol", "print INNER", "t open"]),
    ]
    for box, title, written, expected in rows:
        folder = temp_folder()
        patcher_file(os.path.join(folder, "inner.kivpat"), INNER)
        outer = os.path.join(folder, "outer.kivpat")
        sub = patcher_file(None, INNER) if box.startswith("p ") else None
        patcher_file(outer, [("obj-1", "loadbang", 1, 1, None), ("obj-2", "t open", 1, 1, None),
                             ("obj-3", "pcontrol", 1, 1, None), ("obj-4", box, 1, 0, sub)],
                     [("obj-1", "obj-2"), ("obj-2", "obj-3"), ("obj-3", "obj-4")])
        before = {}
        for name in ("inner.kivpat", "outer.kivpat"):
            with open(os.path.join(folder, name), "rb") as f:
                before[name] = f.read()
        path = os.path.join(folder, written)
        kiv = Kiv(program, outer, folder).start("--edit")
        try:
            kiv.window = wait_for(lambda: (kiv.windows_named(title) or [None])[0], "the window of " + box)
            wait_for(lambda: title_runs(kiv.capture()), "the menu bar of " + box, seconds=30)
            focus(kiv)
            press("ctrl+s")
            patcher = wait_for(lambda: (lambda p: p if p and "appversion" in p else None)(saved(path)),
                               "Ctrl-S in %s to save %s" % (box, written), seconds=20)
            check(all_texts(patcher) == expected, "%s saved from %s holds %s" % (written, box, all_texts(patcher)))
            no_complaint(kiv)
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        for name, data in before.items():
            if name != written:
                with open(os.path.join(folder, name), "rb") as f:
                    check(f.read() == data, "saving from %s changed %s" % (box, name))
        shutil.rmtree(folder)

class NewPatcherRun(Kiv):
    """A run of the program without a FILE: its window is the new patcher's, "Untitled..."."""

    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.file = os.path.join(folder, "Untitled")
        self.process = None
        self.window = None

    def launch(self, *options, after=()):
        self.out = open(os.path.join(self.folder, "stdout"), "wb")
        self.process = subprocess.Popen([self.program, "--log", "warn", *options, *after], cwd=self.folder,
                                        env=dict(os.environ, XDG_DATA_HOME=self.folder), stdout=self.out,
                                        stderr=subprocess.STDOUT)


def case_new(program, examples, output):
    """`kiv --edit` without a FILE opens one new, untitled patcher, unlocked: a double click,
    text and Return make a box in it; Ctrl-Q asks about it, and Escape keeps the program."""
    folder = temp_folder()
    kiv = NewPatcherRun(program, folder).start("--edit")
    try:
        origin = (0, MENU_BAR)
        bg = wait_for(lambda: (lambda c: background(c) if title_runs(c) else None)(kiv.capture()),
                      "the new patcher's window and menu bar", seconds=30)
        focus(kiv)
        check(is_empty(kiv.capture(), origin, bg), "the new patcher is not empty")
        type_new_box(kiv, origin, "print new")
        wait_for(lambda: has_box(kiv.capture(), origin, bg), "the typed box in the new patcher", seconds=20)
        no_complaint(kiv)
        # Unsaved, it is asked about; Escape cancels the quit (the save panel is not there yet).
        shown = set(kiv.windows())
        press("ctrl+q")
        wait_for(lambda: set(kiv.windows()) - shown, "Ctrl-Q to ask about the new patcher", seconds=20)
        press("Escape")
        wait_for(lambda: not (set(kiv.windows()) - shown), "Escape to cancel the question", seconds=20)
        check(kiv.process.poll() is None, "a cancelled quit ended the program")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_quit(program, examples, output):
    """"pri" typed into a new box shows the completion popup under it, and Return takes the
    completion "print" and closes the popup. Ctrl-Q with unsaved changes asks first: Escape
    (Cancel) keeps the program and its window; Return (Save) at the second Ctrl-Q saves the
    patcher and ends the program."""
    folder = temp_folder()
    path = os.path.join(folder, "walk.kivpat")
    shutil.copyfile(WALK, path)
    kiv, origin, bg = opened(program, ("--edit",), path, folder)
    try:
        shown = set(kiv.windows())
        kiv.double_click(origin[0] + PLACE[0], origin[1] + PLACE[1])
        subprocess.run(["xdotool", "type", "--delay", "60", "pri"], check=True)
        popup = wait_for(lambda: list(set(kiv.windows()) - shown), "the completion popup", seconds=30)[0]
        x, y, _, _ = geometry(popup)
        wx, wy, _, _ = geometry(kiv.window)
        check(y > wy + origin[1] + PLACE[1] and abs(x - (wx + PLACE[0])) < 60,
              "the completion popup is at %s, not under the box at %s" % ((x, y), (wx + PLACE[0], wy + PLACE[1])))
        wait_for(kiv.waits_for_events, "the completion to settle", seconds=30)
        save_png(popup, os.path.join(output, "completion-popup.png"))
        press("Return")
        wait_for(lambda: not (set(kiv.windows()) - shown), "Return to close the completion popup", seconds=20)
        # "print" is narrower than the texts has_box is made for: its frame and text ink less.
        wait_for(lambda: inked(kiv.capture(), origin, bg) > 0.09, "the completed box to be made", seconds=20)
        click_empty(kiv, origin)
        shown = set(kiv.windows())
        press("ctrl+q")
        wait_for(lambda: set(kiv.windows()) - shown, "Ctrl-Q to ask about the unsaved patcher", seconds=20)
        press("Escape")
        wait_for(lambda: not (set(kiv.windows()) - shown), "Escape to cancel the question", seconds=20)
        check(kiv.process.poll() is None and kiv.shown(kiv.window), "a cancelled quit ended the program")
        focus(kiv)
        press("ctrl+q")
        wait_for(lambda: set(kiv.windows()) - shown, "the second Ctrl-Q to ask again", seconds=20)
        press("Return")
        wait_for(lambda: kiv.process.poll() is not None, "Save to end the program", seconds=30)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    patcher = saved(path)
    check(patcher is not None and "print" in texts(patcher), "the answer Save did not save the completed box: %s"
          % patcher)
    shutil.rmtree(folder)


def main():
    return run_case({"edit": case_edit, "new": case_new, "quit": case_quit, "runtime": case_runtime,
                     "inner_save": case_inner_save})


if __name__ == "__main__":
    sys.exit(main())
