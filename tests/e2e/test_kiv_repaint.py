"""Boxes dragged in the kiv program's window: what the window shows after each move, repainted
only where the move marked, is what it shows once all of it is painted again.

    test_kiv_repaint.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

import test_kiv_windows as windows
from kiv_session import MENU_BAR, Failure, Kiv, boxes_by_id, check, load_patcher, run_case, temp_folder, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def drag(kiv, start, delta, steps=8):
    """Presses the left button at a window point, moves the pointer by delta in steps and lets
    go; the pointer is parked in the screen's corner afterwards."""
    x, y = start
    xdotool("mousemove", "--window", kiv.window, int(x), int(y), "sleep", "0.3", "mousedown", "1")
    for i in range(1, steps + 1):
        xdotool("mousemove", "--window", kiv.window, int(x + delta[0] * i / steps), int(y + delta[1] * i / steps),
                "sleep", "0.05")
    xdotool("sleep", "0.2", "mouseup", "1", "sleep", "0.2", "mousemove", "0", "0")


ORIGIN = (0, MENU_BAR)  # the canvas's (0, 0) in the window


def drawn_at(capture, bg, rect):
    """Whether a box's outline is drawn at the rectangle: the middles of its right and top edges
    stand out from the canvas and the points 5 pixels outside them do not (the grid's dots are
    fainter than an outline; cords meet boxes on their left, at the ports)."""
    x, y, w, h = (v + o for v, o in zip(rect, ORIGIN + (0, 0)))
    on = [(x + w - 1, y + h / 2), (x + w / 2, y)]
    off = [(x + w + 4, y + h / 2), (x + w / 2, y - 5)]
    return all(capture.differs(px, py, bg) for px, py in on) and not any(capture.differs(px, py, bg) for px, py in off)


def find_box(capture, bg, rect, reach=30):
    """The rectangle nearest to rect, within reach pixels of it, at which a box of its size is
    drawn (a dragged box snaps to its neighbours and to straight cords, so it may land a little
    apart from the pointer's path); None when there is none."""
    x, y, w, h = rect
    offsets = sorted(((dx, dy) for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)),
                     key=lambda d: d[0] * d[0] + d[1] * d[1])
    for dx, dy in offsets:
        if drawn_at(capture, bg, [x + dx, y + dy, w, h]):
            return [x + dx, y + dy, w, h]
    return None


def steady_capture(kiv):
    """A capture once the program waits for events and two captures in a row agree."""
    last = [None]

    def steady():
        if not kiv.waits_for_events():
            last[0] = None
            return None
        now = kiv.capture()
        same = last[0] is not None and last[0].data == now.data
        last[0] = now
        return now if same else None
    return wait_for(steady, "the window to stop changing", seconds=30, step=0.4)


def repainted_whole(kiv):
    """The window unmapped and mapped again, so that all of it is painted afresh."""
    xdotool("windowunmap", "--sync", kiv.window)
    xdotool("windowmap", "--sync", kiv.window)
    return steady_capture(kiv)


# Smoothed edges painted through different clip rectangles may differ by a level or two; a pixel
# left from before a move differs by far more (a cord's faintest fringe by some 10 levels).
SAME = 3


def differing(a, b):
    """The window points whose pixels differ by more than SAME levels in some channel between
    two captures of the same size."""
    check((a.width, a.height) == (b.width, b.height), "the captures differ in size")
    points = []
    for i in range(0, len(a.data), 3):
        if a.data[i:i + 3] != b.data[i:i + 3] and max(abs(p - q) for p, q in zip(a.data[i:i + 3], b.data[i:i + 3])) > SAME:
            points.append(((i // 3) % a.width, (i // 3) // a.width))
    return points


def case_moves(program, examples, output):
    """The box at the end of the long cord and of the cord running back up, then a box with two
    short cords, each dragged; after every move the window matches a whole repaint of it, and
    the box shows at its new place."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "cords_moved.kivpat"), folder).start("--edit")
    try:
        patcher = load_patcher(kiv.file)
        boxes = boxes_by_id(patcher)

        def all_drawn():
            c = kiv.capture()
            return c if all(drawn_at(c, windows.background(c), r) for r in windows.rects_of(patcher)) else None
        try:
            bg = windows.background(wait_for(all_drawn, "the boxes to be drawn", seconds=30, step=0.5))
        except Failure:
            kiv.save_png(os.path.join(output, "unsettled.png"))
            raise
        moves = [("obj-2", (-90, -60)), ("obj-2", (40, 30)), ("obj-3", (30, 20))]
        for n, (id, delta) in enumerate(moves):
            x, y, w, h = boxes[id]["patching_rect"]
            # Press on the box's text, clear of its ports.
            drag(kiv, (ORIGIN[0] + x + w / 2, ORIGIN[1] + y + h / 2), delta)
            moved = steady_capture(kiv)
            kiv.save_png(os.path.join(output, "moved-%d.png" % n))
            rect = find_box(moved, bg, [x + delta[0], y + delta[1], w, h])
            check(rect and not drawn_at(moved, bg, [x, y, w, h]), "%s did not move by %s (move %d)" % (id, delta, n))
            boxes[id]["patching_rect"] = rect
            whole = repainted_whole(kiv)
            kiv.save_png(os.path.join(output, "repainted-%d.png" % n))
            stale = differing(moved, whole)
            check(not stale, "after move %d of %s, %d pixels differ from a whole repaint, between %s and %s" %
                  (n, id, len(stale), min(stale, default=None), max(stale, default=None)))
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def main():
    windows.OUTPUT = sys.argv[3]
    return run_case({"moves": case_moves})


if __name__ == "__main__":
    sys.exit(main())
