"""The kiv program in windows, driven as a user drives it: real pointer and key events through
xdotool, results read from the saved file and from captures of the window.

    test_kiv_windows.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import collections
import os
import shutil
import subprocess
import sys
import time

from kiv_session import Failure, Kiv, boxes_by_id, check, load_patcher, ports, temp_folder, wait_for

EMPTY = (400, 330)  # a canvas point no box or cord of the example covers


def box_edges(rect):
    """Points on each edge of the box, and points just outside it."""
    x, y, w, h = rect
    on = [(x + 0.5, y + h / 2), (x + w - 1, y + h / 2), (x + w / 2, y + 0.5), (x + w / 2, y + h - 1)]
    off = [(x - 4, y + h / 2), (x + w + 4, y + h / 2), (x + w / 2 + 10, y - 5)]
    return on, off


def background(capture):
    """The most common colour of the window: its canvas."""
    counts = collections.Counter(capture.data[i:i + 3] for i in range(0, len(capture.data), 3 * 7))
    return tuple(counts.most_common(1)[0][0])


def box_matches(capture, origin, bg, rect):
    on, off = box_edges(rect)
    ox, oy = origin
    return (all(capture.differs(ox + x, oy + y, bg) for x, y in on) and
            not any(capture.differs(ox + x, oy + y, bg) for x, y in off))


def find_origin(capture, bg, rects):
    """Where the canvas's (0, 0) lies in the window: the one offset at which every box's edges
    are drawn and the points just outside them are canvas."""
    first = rects[0]
    best = None
    for oy in range(0, min(capture.height - int(first[1]), 200)):
        for ox in range(0, min(capture.width - int(first[0]), 60)):
            if box_matches(capture, (ox, oy), bg, first) and all(box_matches(capture, (ox, oy), bg, r) for r in rects):
                check(best is None, "two canvas origins fit the boxes: %s and %s" % (best, (ox, oy)))
                best = (ox, oy)
    check(best is not None, "no canvas origin puts every box at its rectangle")
    return best


def cord_ends(patcher, line):
    boxes = boxes_by_id(patcher)
    src, outlet = line["source"]
    dst, inlet = line["destination"]
    s, d = boxes[src], boxes[dst]
    sx = ports(s["patching_rect"], s["numoutlets"], outlet)
    dx = ports(d["patching_rect"], d["numinlets"], inlet)
    return (sx, s["patching_rect"][1] + s["patching_rect"][3]), (dx, d["patching_rect"][1])


def check_cords_drawn(capture, origin, bg, patcher):
    """Each downward cord passes through the middle between its outlet and its inlet."""
    checked = 0
    for entry in patcher["lines"]:
        start, end = cord_ends(patcher, entry["patchline"])
        if end[1] - start[1] < 12:
            continue  # a cord going up loops around its boxes
        mx, my = (start[0] + end[0]) / 2, (start[1] + end[1]) / 2
        check(capture.any_differs(origin[0] + mx, origin[1] + my, bg, radius=3),
              "no cord drawn between %s and %s" % (entry["patchline"]["source"], entry["patchline"]["destination"]))
        checked += 1
    return checked


def settled_capture(kiv, rects):
    """A capture once the window has painted its boxes."""
    def painted():
        c = kiv.capture()
        bg = background(c)
        try:
            return c, bg, find_origin(c, bg, rects)
        except Failure:
            return None
    return wait_for(painted, "the boxes to be painted", seconds=30, step=0.5)


def rects_of(patcher):
    return [b["patching_rect"] for b in boxes_by_id(patcher).values()]


def case_load(program, examples, output):
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start()
    try:
        patcher = load_patcher(kiv.file)
        capture, bg, origin = settled_capture(kiv, rects_of(patcher))
        check(not capture.differs(origin[0] + EMPTY[0], origin[1] + EMPTY[1], bg), "the empty canvas is drawn on")
        check(check_cords_drawn(capture, origin, bg, patcher) >= 5, "too few cords checked")
        kiv.save_png(os.path.join(output, "patcher-window.png"))
        # The patch runs in its window as it does without one.
        wait_for(lambda: "done: bang" in kiv.output(), "the patch to count to its end", seconds=20)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_headless(program, examples, output):
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder)
    kiv.start_headless()
    try:
        wait_for(lambda: "done: bang" in kiv.output(), "the patch to count to its end", seconds=30)
        r = subprocess.run(["xdotool", "search", "--pid", str(kiv.process.pid)], capture_output=True, text=True)
        check(r.stdout.strip() == "", "a headless run opened windows: " + r.stdout)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def main():
    program, examples, output, case = sys.argv[1:5]
    os.makedirs(output, exist_ok=True)
    try:
        {"load": case_load, "headless": case_headless, "edit": case_edit}[case](program, examples, output)
    except Failure as f:
        print("FAILED:", f)
        return 1
    print("passed")
    return 0


def new_plus_box(patcher):
    found = [b for b in boxes_by_id(patcher).values() if b.get("text") == "+ 1" and b["id"] != "obj-5"]
    check(len(found) == 1, "the saved file holds %d typed '+ 1' boxes" % len(found))
    return found[0]


def case_edit(program, examples, output):
    """Make a box by typing, connect it by dragging, move a box and undo the move, save, quit,
    then reopen the saved file."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start()
    original = load_patcher(kiv.file)
    boxes = boxes_by_id(original)
    saved_before = os.stat(kiv.file).st_mtime_ns
    try:
        _, bg, kiv.origin = settled_capture(kiv, rects_of(original))
        # A double-click on the empty canvas opens a new object box; its text makes its object.
        kiv.click(300, 40, count=2)
        time.sleep(0.5)
        kiv.type("+ 1")
        kiv.key("Return")
        kiv.click(*EMPTY)  # ends the edit, if Return did not
        time.sleep(0.5)

        # The typed box shows where it was put (the grid may have moved it by less than a step).
        def typed_box():
            c = kiv.capture()
            for y in range(25, 56):
                if box_matches(c, kiv.origin, bg, (300, y, 40, 22)) or box_matches(c, kiv.origin, bg, (300, y, 60, 22)):
                    return y
            return None
        wait_for(typed_box, "the typed box to be drawn", seconds=15, step=0.5)

        # From the typed box's outlet to the inlet of "print done".
        done = boxes["obj-7"]["patching_rect"]
        top = typed_box()
        kiv.drag((300 + 3, top + 22 - 1), (done[0] + 3, done[1] + 2))
        time.sleep(0.5)

        # "print count" dragged 100 units right and down, then the move undone.
        pc = boxes["obj-4"]["patching_rect"]
        grip = (pc[0] + pc[2] / 2, pc[1] + pc[3] / 2)
        kiv.drag(grip, (grip[0] + 100, grip[1] + 105))
        moved = (pc[0] + 100, pc[1] + 105, pc[2], pc[3])
        wait_for(lambda: box_matches(kiv.capture(), kiv.origin, bg, moved), "the moved box to be drawn", seconds=10)
        kiv.key("ctrl+z")
        wait_for(lambda: box_matches(kiv.capture(), kiv.origin, bg, pc), "the undone move to be drawn", seconds=10)

        kiv.key("ctrl+s")
        wait_for(lambda: os.stat(kiv.file).st_mtime_ns != saved_before, "the file to be saved", seconds=20)
        kiv.park_pointer()
        kiv.key("ctrl+q")
        wait_for(lambda: kiv.process.poll() is not None, "kiv to quit", seconds=30)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))

    saved = load_patcher(kiv.file)
    saved_boxes = boxes_by_id(saved)
    check(len(saved_boxes) == len(boxes) + 1, "the saved file holds %d boxes" % len(saved_boxes))
    for id, box in boxes.items():
        check(saved_boxes.get(id, {}).get("text") == box["text"], "box %s changed" % id)
        check(saved_boxes[id]["patching_rect"] == box["patching_rect"], "box %s moved: %s" % (id, saved_boxes[id]["patching_rect"]))
    typed = new_plus_box(saved)
    check(typed["patching_rect"][0] == 300 and 25 <= typed["patching_rect"][1] <= 55,
          "the typed box is at %s" % typed["patching_rect"])
    lines = {(tuple(l["patchline"]["source"]), tuple(l["patchline"]["destination"])) for l in saved["lines"]}
    for entry in original["lines"]:
        l = entry["patchline"]
        check((tuple(l["source"]), tuple(l["destination"])) in lines, "a cord was lost: %s" % l)
    check(((typed["id"], 0), ("obj-7", 0)) in lines, "no cord from the typed box to 'print done': %s" % sorted(lines))

    # Reopened, the window shows the typed box and its cord.
    again = Kiv(program, kiv.file, folder).start()
    try:
        capture, bg, origin = settled_capture(again, rects_of(saved))
        check(check_cords_drawn(capture, origin, bg, saved) >= 6, "too few cords checked")
    finally:
        status = again.stop()
    check(status == 0, "the reopened kiv ended with %s:\n%s" % (status, again.output()))
    shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(main())
