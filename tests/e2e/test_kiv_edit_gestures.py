"""The editing gestures on boxes in the kiv program's window, with real pointer and keys
(xdotool): move, resize, copy and paste, duplicate and a rubber band over several boxes, each
undone and redone, read back from the file that Ctrl-S writes after every step.

    test_kiv_edit_gestures.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import json
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, Kiv, boxes_by_id, run_case, check, temp_folder, wait_for
from test_kiv_edit_walk import FIRST, WALK, at, click_empty, drag, grid_dots, no_complaint, opened, saved
from test_kiv_menus import choose_arrange, focus, keys_taken, press, title_runs
from test_kiv_windows import background, click, same

HERE = os.path.dirname(os.path.abspath(__file__))
MIDDLE = (FIRST[0] + FIRST[2] / 2, FIRST[1] + FIRST[3] / 2)  # inside the file's box, on its text


def boxes(patcher):
    """The patcher's boxes as (text, x, y, width) in a stable order."""
    found = []
    for b in patcher.get("boxes", []):
        x, y, w, _ = b["box"]["patching_rect"]
        found.append((b["box"].get("text", ""), round(x), round(y), round(w)))
    return sorted(found)


class Walk:
    """A run of `kiv --edit` on a copy of the walk's patcher; each step is saved with Ctrl-S and
    waited for in the file."""

    def __init__(self, program):
        self.folder = temp_folder()
        self.path = os.path.join(self.folder, "walk.kivpat")
        shutil.copyfile(WALK, self.path)
        self.kiv, self.origin, self.bg = opened(program, ("--edit",), self.path, self.folder)
        self.shown = boxes(saved(self.path))

    def saves(self, expected, what):
        """Ctrl-S, then the file holds the expected boxes (a test of them, or the list itself)."""
        test = expected if callable(expected) else (lambda b: b == expected)
        press("ctrl+s")
        patcher = wait_for(lambda: (lambda p: p if p and test(boxes(p)) else None)(saved(self.path)),
                           what + " (the file holds %s)" % (boxes(saved(self.path) or {}),), seconds=20)
        self.shown = boxes(patcher)
        return self.shown

    def undone_and_redone(self, before, after, what):
        """Ctrl-Z brings `before` back and Ctrl-Shift-Z `after`, each seen in the saved file."""
        press("ctrl+z")
        self.saves(before, "Ctrl-Z to undo " + what)
        press("ctrl+shift+z")
        self.saves(after, "Ctrl-Shift-Z to redo " + what)

    def click(self, x, y, *modifiers):
        keys = [k for m in modifiers for k in ("keydown", m)]
        ups = [k for m in modifiers for k in ("keyup", m)]
        subprocess.run(["xdotool", "mousemove", "--window", *at(self.kiv, self.origin, x, y), "sleep", "0.2",
                        *keys, "click", "1", *ups, "sleep", "0.2", "mousemove", "0", "0"], check=True)

    def stop(self):
        status = self.kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, self.kiv.output()))


def case_gestures(program, examples, output):
    """Move, resize, copy and paste, duplicate, a rubber band and Delete over several boxes: each
    changes the saved file as the user sees it, and each is undone and redone. A box dragged to
    within a unit of the left edge of another as wide shows an alignment guide while the button
    is held and snaps onto the edge. Arrange > Scale Objects frames the boxes, and the frame's right
    handle dragged doubles their widths and spacing. The file saved in
    the editing environment reopens locked, as a patcher file keeps no lock state."""
    walk = Walk(program)
    try:
        start = walk.shown
        check(start == [("active", 20, 20, 50)], "the walk's patcher holds %s" % start)
        # Move: the box dragged by its text, 100 right and 50 down.
        drag(walk.kiv, walk.origin, MIDDLE, (MIDDLE[0] + 100, MIDDLE[1] + 50))
        moved = walk.saves([("active", 120, 70, 50)], "the drag to move the box")
        walk.undone_and_redone(start, moved, "the move")
        # Resize: the box selected, its bottom-right handle (which moves the right edge only)
        # dragged 40 to the right.
        left, top, width, height = 120, 70, 50, 22
        click_empty(walk.kiv, walk.origin)
        walk.click(left + 20, top + height / 2)
        edge = (left + width - 1, top + height - 1)
        drag(walk.kiv, walk.origin, edge, (edge[0] + 40, edge[1]))
        wider = walk.saves([("active", 120, 70, 90)], "the drag of the right edge to widen the box")
        walk.undone_and_redone(moved, wider, "the resize")
        kiv_png = os.path.join(output, "edit-gestures-resized.png")
        walk.kiv.save_png(kiv_png)
        # Copy and paste, then duplicate: each adds a box "active" beside the others.
        click_empty(walk.kiv, walk.origin)
        walk.click(left + 20, top + height / 2)
        press("ctrl+c")
        press("ctrl+v")
        pasted = walk.saves(lambda b: len(b) == 2 and all(t == "active" and w == 90 for t, _, _, w in b),
                            "Ctrl-C and Ctrl-V to paste a copy of the box")
        check(len(set((x, y) for _, x, y, _ in pasted)) == 2, "the pasted box lies on the copied one: %s" % pasted)
        walk.undone_and_redone(wider, pasted, "the paste")
        press("ctrl+d")
        duplicated = walk.saves(lambda b: len(b) == 3 and len(set((x, y) for _, x, y, _ in b)) == 3,
                                "Ctrl-D to duplicate the pasted box")
        walk.undone_and_redone(pasted, duplicated, "the duplicate")
        walk.kiv.save_png(os.path.join(output, "edit-gestures-duplicated.png"))
        # A rubber band from the empty canvas over every box selects them all; Delete removes them.
        click_empty(walk.kiv, walk.origin)
        right = max(x + w for _, x, _, w in duplicated) + 10
        bottom = max(y for _, _, y, _ in duplicated) + 32
        drag(walk.kiv, walk.origin, (5, 5), (right, bottom))
        press("Delete")
        walk.saves([], "the rubber band and Delete to remove every box")
        walk.undone_and_redone(duplicated, [], "the delete of the rubber band's boxes")
        press("ctrl+z")
        walk.saves(duplicated, "Ctrl-Z to bring the boxes back")
        # Snapping: the last box dragged down, its left edge to 1 unit right of the first box's,
        # shows a vertical guide along that edge while the button is held and lands on it.
        click_empty(walk.kiv, walk.origin)
        (_, ax, ay, _), (text, bx, by, bw) = duplicated[0], duplicated[-1]
        grab = (bx + 20, by + 11)
        to = (ax + 1 + 20, by + 11 + 80)
        steps = []
        for i in (1, 2, 3, 4):
            steps += ["mousemove", "--window", *at(walk.kiv, walk.origin, grab[0] + (to[0] - grab[0]) * i / 4,
                                                     grab[1] + (to[1] - grab[1]) * i / 4), "sleep", "0.2"]
        subprocess.run(["xdotool", "mousemove", "--window", *at(walk.kiv, walk.origin, *grab), "sleep", "0.3",
                        "mousedown", "1", *steps], check=True)
        try:
            # The guide: a column between the boxes drawn, along the first box's left edge, middle
            # or right edge (the boxes are as wide, so all three line up).
            def guided(c):
                for x in (ax, ax + bw / 2, ax + bw - 1):
                    column = [(walk.origin[0] + x, walk.origin[1] + y) for y in range(by + 30, by + 80 - 4)]
                    if sum(1 for p in column if c.differs(*p, walk.bg, 20)) > len(column) * 0.8:
                        return True
                return False
            wait_for(lambda: guided(walk.kiv.capture()), "the alignment guide between the boxes", seconds=20)
            walk.kiv.save_png(os.path.join(output, "edit-gestures-snap-guide.png"))
        finally:
            subprocess.run(["xdotool", "mouseup", "1", "mousemove", "0", "0"], check=True)
        snapped = sorted([b for b in duplicated[:-1]] + [(text, ax, by + 80, bw)])
        walk.saves(snapped, "the dragged box to snap onto the first box's left edge")
        # Arrange > Scale Objects (Route is disabled: no cords) frames every box; the frame's
        # right-hand middle handle dragged right by the frame's width doubles the boxes' widths
        # and their distances from its left edge.
        click_empty(walk.kiv, walk.origin)
        press("ctrl+a")
        wait_for(walk.kiv.waits_for_events, "the selection to be shown", seconds=30)
        choose_arrange(walk.kiv, 1)
        wait_for(walk.kiv.waits_for_events, "Scale Objects to be handled", seconds=30)
        left, right = min(x for _, x, _, _ in snapped), max(x + w for _, x, _, w in snapped)
        top, bottom = min(y for _, _, y, _ in snapped), max(y for _, _, y, _ in snapped) + 22
        handle = (right, top + round((bottom - top) / 2))
        drag(walk.kiv, walk.origin, handle, (handle[0] + right - left, handle[1]))
        scaled = walk.saves(sorted((t, left + 2 * (x - left), y, 2 * w) for t, x, y, w in snapped),
                            "the scaling frame's right handle to double the boxes' widths and spacing")
        walk.kiv.save_png(os.path.join(output, "edit-gestures-scaled.png"))
        walk.undone_and_redone(snapped, scaled, "the scaling")
        press("ctrl+z")
        walk.saves(snapped, "Ctrl-Z to take the scaling back")
        no_complaint(walk.kiv)
    finally:
        walk.stop()
    # The file written by the editing environment holds no lock state: it reopens locked.
    kiv = Kiv(program, walk.path, walk.folder).start("--edit")
    try:
        origin = (0, MENU_BAR)

        def locked_and_drawn():
            c = kiv.capture()
            bg = background(c)
            edge = [c.differs(origin[0] + 120, origin[1] + 70 + dy, bg) for dy in range(2, 20)]
            return sum(edge) > len(edge) / 2 and grid_dots(c, origin) == 0

        wait_for(locked_and_drawn, "the reopened patcher to show its boxes locked (no grid)", seconds=30)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(walk.folder)


def case_interface_locked(program, examples, output):
    """The interface boxes of this build answer clicks in a locked patcher: in the editing
    environment once Ctrl-E has locked an unlocked patcher (unlocked, a click only selects), and in
    the runtime. A toggling icon turns its "on" colour on and off."""
    rows = [  # the run's name, its options, whether the patcher is saved unlocked and locked with Ctrl-E
        ("edit", ("--edit",), True),
        ("runtime", (), False),
    ]
    red = (255, 0, 0)
    for name, options, unlocked in rows:
        folder = temp_folder()
        shutil.copyfile(os.path.join(HERE, "toggle_square.svg"), os.path.join(folder, "toggle_square.svg"))
        with open(os.path.join(HERE, "interface_boxes.kivpat")) as f:
            document = json.load(f)
        if unlocked:
            document["patcher"]["locked"] = 0
        path = os.path.join(folder, "interface_boxes.kivpat")
        with open(path, "w") as f:
            json.dump(document, f)
        kiv = Kiv(program, path, folder).start(*options)
        try:
            found = boxes_by_id(document["patcher"])
            x, y, w, h = found["obj-2"]["patching_rect"]
            toggle = (x + w / 2, MENU_BAR + y + h / 2, w, h)

            def on(c):
                x, y, w, h = toggle
                return sum(1 for dx in range(-int(w) // 2, int(w) // 2, 2) for dy in range(-int(h) // 2, int(h) // 2, 2)
                           if same(c.at(x + dx, y + dy), red))

            wait_for(lambda: title_runs(kiv.capture()), "the menu bar", seconds=30)
            wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
            focus(kiv)
            if unlocked:
                click(kiv, toggle[0], toggle[1])
                click(kiv, 360, MENU_BAR + 150)  # the empty canvas: deselects
                press("ctrl+e")
                keys_taken(kiv)  # the clicks and the key before it were handled
                check(on(kiv.capture()) == 0, "a click in the unlocked patcher turned the icon on")
            click(kiv, toggle[0], toggle[1])
            wait_for(lambda: on(kiv.capture()) > 50, "the clicked icon to turn on in the %s run" % name, seconds=20)
            kiv.save_png(os.path.join(output, "interface-locked-%s.png" % name))
            click(kiv, toggle[0], toggle[1])
            wait_for(lambda: on(kiv.capture()) == 0, "the clicked icon to turn off in the %s run" % name, seconds=20)
            no_complaint(kiv)
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        shutil.rmtree(folder)


def main():
    return run_case({"gestures": case_gestures, "interface_locked": case_interface_locked})


if __name__ == "__main__":
    sys.exit(main())
