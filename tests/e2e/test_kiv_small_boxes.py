"""The small interface boxes in a kiv window, with real X input (xdotool): the web-view stand-in
(its notice, its console line once per box, its cords and its silence), the segment bar (its
segments, the caption over a hovered segment, a click that toggles a segment off), the fill
editor (a handle dragged, a press away from the handles that changes nothing), the play circle
(its ring turning once started by its inlet, a click that changes only its glyph) and the photo
grid (files added by name shown as tiles, a damaged one as the no-image drawing, a click that
selects one).

    test_kiv_small_boxes.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

from kiv_session import MENU_BAR, run_case, Kiv, check, load_patcher, boxes_by_id, temp_folder, wait_for
from test_kiv_menus import press, ready_for_keys
from test_kiv_windows import same

HERE = os.path.dirname(os.path.abspath(__file__))
PATCHER = os.path.join(HERE, "small_boxes.kivpat")
BROWSER_PATCHER = os.path.join(HERE, "browser_boxes.kivpat")
PANEL = (221, 221, 221)  # the stand-in's grey, 0.8666667
NOTICE = "This version of Kiv does not support jweb"


def pointer(kiv, *steps):
    """Pointer steps of xdotool; the pointer is parked in the screen's corner afterwards."""
    subprocess.run(["xdotool", *steps, "sleep", "0.3", "mousemove", "0", "0"], check=True)
    wait_for(kiv.waits_for_events, "the pointer to be handled", seconds=30)


def at(kiv, x, y):
    return ["mousemove", "--window", kiv.window, str(int(x)), str(int(y)), "sleep", "0.3"]


def rect(boxes, box_id):
    x, y, w, h = (int(v) for v in boxes[box_id]["patching_rect"])
    return x, y + MENU_BAR, w, h


def dark(pixel, below=90):
    return pixel is not None and max(pixel) < below


def started(program, output, *options, patcher=PATCHER):
    folder = temp_folder()
    kiv = Kiv(program, patcher, folder).start(*options)
    wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
    return folder, kiv, boxes_by_id(load_patcher(kiv.file))


def finish(kiv, folder):
    status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_jweb(program, examples, output):
    """Both stand-ins load and say once each that the web view is not supported; their cords
    stay and the bang sent in at load brings nothing out; the wide one shows the notice on its
    grey panel, the narrow one shortens it inside its own."""
    folder, kiv, boxes = started(program, output)
    try:
        x, y, w, h = rect(boxes, "obj-1")
        capture = wait_for(lambda: (lambda c: c if same(c.at(x + 4, y + 4), PANEL, 3) else None)(kiv.capture()),
                           "the grey panel", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "jweb.png"))
        check(kiv.output().count(NOTICE) == 2, "not one notice per box:\n" + kiv.output())
        check("fromweb" not in kiv.output(), "the stand-in sent something out:\n" + kiv.output())
        # Its cords reach its inlet and leave its outlet: ink just above and below its left end.
        background = capture.at(capture.width - 5, capture.height - 5)

        def cord_ink(top):
            return sum(1 for px in range(x, x + 25) for py in range(top, top + 6) if capture.differs(px, py, background, 30))
        check(cord_ink(y - 6) > 5 and cord_ink(y + h + 1) > 5, "no cords at the stand-in: %d above, %d below"
              % (cord_ink(y - 6), cord_ink(y + h + 1)))
        ink = [px for px in range(x, x + w) if any(dark(capture.at(px, py)) for py in range(y, y + h))]
        check(len(ink) > 40, "no notice on the wide panel (%d columns)" % len(ink))
        check(abs((ink[0] - x) - (x + w - 1 - ink[-1])) <= 4, "the notice is not centred: %s..%s" % (ink[0], ink[-1]))
        nx, ny, nw, nh = rect(boxes, "obj-2")
        check(same(capture.at(nx + 3, ny + 3), PANEL, 3), "the narrow box has no grey panel: %s" % (capture.at(nx + 3, ny + 3),))
        ink = [px for px in range(nx, nx + nw) if any(dark(capture.at(px, py)) for py in range(ny, ny + nh))]
        check(len(ink) > 10 and ink[-1] <= nx + nw - 3, "the narrow notice is not kept inside: %s" % ink)
    finally:
        finish(kiv, folder)


def case_rectbar(program, examples, output):
    """The bar shows its two segments set at load; hovering the red one (state 3) grows it and
    shows the caption; a click turns it off, leaving only the background strip when the pointer
    has gone."""
    folder, kiv, boxes = started(program, output)
    try:
        x, y, w, h = rect(boxes, "obj-5")
        red, blue = (x + 60, y + 3), (x + 180, y + 3)
        capture = wait_for(lambda: (lambda c: c if same(c.at(*red), (255, 0, 0), 10) else None)(kiv.capture()),
                           "the red segment", seconds=30, step=0.3)
        check(same(capture.at(*blue), (0, 0, 255), 10), "no blue segment: %s" % (capture.at(*blue),))
        check(same(capture.at(x + 120, y + 3), (0, 0, 0), 10), "no background strip between the segments")
        check(capture.at(x + 60, y + 20) != capture.at(*red), "a segment fills the box before any hover")
        band = [(px, py) for px in range(x, x + w) for py in range(y - 22, y - 2)]
        plain = [capture.at(*p) for p in band]

        subprocess.run(["xdotool", *at(kiv, x + 60, y + 4), "mousemove", "--window", kiv.window, str(x + 62),
                        str(y + 4)], check=True)

        def grown_red(c):
            p = c.at(x + 60, y + 20)
            return c if p is not None and p[0] > 200 and p[1] < 120 and p[2] < 120 else None
        grown = wait_for(lambda: grown_red(kiv.capture()), "the hovered segment to grow", seconds=30, step=0.3)
        check(same(grown.at(*blue), (0, 0, 255), 10), "the blue segment grew too")
        # The caption "Set to Default Value" shows above the bar.
        shown = wait_for(lambda: (lambda c: c if sum(1 for p, q in zip(band, plain) if c.at(*p) != q) > 200 else None)(
            kiv.capture()), "the caption over the segment", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "rectbar-hovered.png"))
        check(shown is not None, "no caption")

        subprocess.run(["xdotool", "click", "1"], check=True)
        pointer(kiv, "sleep", "0.2")
        capture = wait_for(lambda: (lambda c: c if same(c.at(*red), (0, 0, 0), 10) else None)(kiv.capture()),
                           "the red segment to go", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "rectbar-clicked.png"))
        check(same(capture.at(*blue), (0, 0, 255), 10), "the blue segment changed")
        check(kiv.process.poll() is None, "kiv ended after the click:\n" + kiv.output())
    finally:
        finish(kiv, folder)


def case_rectbar_saved(program, examples, output):
    """Ctrl-S writes the segment bar with the id it was loaded with, so that the cords into it
    still find it when the file is read again. Saving is a command of the editing environment."""
    folder, kiv, boxes = started(program, output, "--edit")
    try:
        with open(kiv.file) as f:
            original = f.read()
        ready_for_keys(kiv)
        press("ctrl+s")

        def rewritten():
            try:
                with open(kiv.file) as f:
                    text = f.read()
                return load_patcher(kiv.file) if text != original else None
            except (OSError, ValueError):
                return None
        patcher = wait_for(rewritten, "Ctrl-S to write the file", seconds=30, step=0.3)
        kinds = {b["box"].get("kivclass"): b["box"].get("id") for b in patcher.get("boxes", [])}
        check(kinds.get("rectbar") == "obj-5", "the bar was saved without its id: %s" % (kinds,))
        into = sorted(l["patchline"]["source"][0] for l in patcher.get("lines", [])
                      if l["patchline"]["destination"][0] == "obj-5")
        check(into == ["obj-7", "obj-9"], "the cords into the bar are not saved with it: %s" % (into,))
    finally:
        finish(kiv, folder)


def handles(capture, x, y, w, h):
    """Centres of the white handle rings of the fill editor at (x, y, w, h)."""
    white = [(px, py) for px in range(x - 6, x + w + 6) for py in range(y - 6, y + h + 6)
             if same(capture.at(px, py), (255, 255, 255), 8)]
    groups = []
    for p in white:
        for g in groups:
            if abs(g[0][0] - p[0]) < 10 and abs(g[0][1] - p[1]) < 10:
                g.append(p)
                break
        else:
            groups.append([p])
    return sorted((sum(p[0] for p in g) / len(g), sum(p[1] for p in g) / len(g)) for g in groups if len(g) > 4)


def case_filldemo(program, examples, output):
    """In edit mode the fill editor shows its axis with two handles; dragging the lower handle
    moves it where it is dropped; a press away from the handles drags nothing."""
    folder, kiv, boxes = started(program, output)
    try:
        x, y, w, h = rect(boxes, "obj-8")
        found = wait_for(lambda: (lambda c: (c, handles(c, x, y, w, h)) if len(handles(c, x, y, w, h)) == 2 else None)(
            kiv.capture()), "the two handles", seconds=30, step=0.3)
        capture, (first, second) = found
        kiv.save_png(os.path.join(output, "filldemo.png"))
        lower = max(first, second, key=lambda p: p[1])
        target = (x + 40, y + h - 30)
        pointer(kiv, *at(kiv, *lower), "mousedown", "1", *at(kiv, (lower[0] + target[0]) / 2, (lower[1] + target[1]) / 2),
                *at(kiv, *target), "mouseup", "1")
        moved = wait_for(lambda: (lambda c: handles(c, x, y, w, h) if any(
            abs(p[0] - target[0]) <= 2 and abs(p[1] - target[1]) <= 2 for p in handles(c, x, y, w, h)) else None)(
            kiv.capture()), "the handle at its new place", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "filldemo-dragged.png"))
        check(len(moved) == 2, "handles after the drag: %s" % moved)

        pointer(kiv, *at(kiv, x + w - 20, y + 20), "mousedown", "1", *at(kiv, x + w - 40, y + 60), "mouseup", "1")
        after = handles(kiv.capture(), x, y, w, h)
        check(after == moved, "a press away from the handles moved them: %s -> %s" % (moved, after))
        check(kiv.process.poll() is None, "kiv ended after the drags:\n" + kiv.output())
    finally:
        finish(kiv, folder)


def write_png(path, colour, size=8):
    """A PNG of one RGB colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = b"".join(b"\0" + bytes(colour) * size for _ in range(size))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def case_photogrid(program, examples, output):
    """A photo grid without a controller shows the image files added by name as tiles, three to a
    row of 100 px cells: two files of one name in two folders each in its own colour, a damaged
    image as the no-image drawing in the middle of its cell (no title without a controller); a
    name that is not found adds nothing. A click on a tile draws the selection frame around it
    alone. The files are added once the grid shows: a double-click on the loadbang box."""
    folder = temp_folder()
    red, blue, grey = (230, 20, 20), (20, 20, 230), (128, 128, 128)
    write_png(os.path.join(folder, "red.png"), red)
    os.mkdir(os.path.join(folder, "other"))
    write_png(os.path.join(folder, "other", "red.png"), blue)  # same name, another folder
    with open(os.path.join(folder, "damaged.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n not an image")
    texts = ["if 1 then additem %s" % os.path.join(folder, "red.png"), "if 1 then additem /no/such/file.png",
             "if 1 then additem %s" % os.path.join(folder, "other", "red.png"),
             "if 1 then additem %s" % os.path.join(folder, "damaged.png")]
    boxes = [{"box": {"id": "obj-1", "kivclass": "photogrid", "patching_rect": [20.0, 20.0, 300.0, 200.0],
                      "kind": "imagefile", "itemsize": 100, "bgcolor": [0.5, 0.5, 0.5, 1.0]}},
             {"box": {"id": "obj-2", "kivclass": "newobj", "text": "loadbang", "patching_rect": [340.0, 20.0, 70.0, 22.0]}}]
    lines = []
    for i, text in enumerate(texts):
        boxes.append({"box": {"id": "obj-m%d" % i, "kivclass": "newobj", "text": text,
                              "patching_rect": [340.0, 60.0 + 30 * i, 200.0, 22.0]}})
        lines += [{"patchline": {"source": ["obj-2", 0], "destination": ["obj-m%d" % i, 0]}},
                  {"patchline": {"source": ["obj-m%d" % i, 0], "destination": ["obj-1", 0]}}]
    path = os.path.join(folder, "photogrid.kivpat")
    with open(path, "w") as f:
        json.dump({"patcher": {"fileversion": 1, "rect": [40.0, 40.0, 600.0, 300.0], "boxes": boxes, "lines": lines}}, f)
    kiv = Kiv(program, path, folder).start()
    try:
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        x, y = 20, 20 + MENU_BAR  # the grid's top left
        kiv.double_click(340 + 20, 20 + MENU_BAR + 10)
        wait_for(kiv.waits_for_events, "the double-click to be handled", seconds=30)

        def drawn(c, left, xs, ys):  # points of the cell whose column starts at left that differ from the grey
            return [(u, v) for u in xs for v in ys if c.differs(left + u, y + v, grey, 40)]

        def cells():  # the column of each tile, in the order the cords deliver the names
            c = kiv.capture()
            found = {}
            for column in range(3):
                centre = c.at(x + 100 * column + 50, y + 50)
                name = "red" if same(centre, red, 12) else "blue" if same(centre, blue, 12) else None
                if name is None and drawn(c, x + 100 * column, range(20, 80, 2), range(20, 80, 2)):
                    name = "no image"
                if name:
                    found[name] = column
            return (c, found) if len(found) == 3 else None
        try:
            capture, column = wait_for(cells, "a red, a blue and a no-image tile", seconds=30, step=0.3)
        finally:
            kiv.save_png(os.path.join(output, "photogrid.png"))
        ring = [v for v in range(3, 97, 3) if v < 18 or v > 82]
        check(not drawn(capture, x + 100 * column["no image"], ring, range(3, 97, 3))
              and not drawn(capture, x + 100 * column["no image"], range(3, 97, 3), ring),
              "the no-image drawing strays outside the middle of its cell")
        below = capture.at(x + 50, y + 150)
        check(not same(below, red, 40) and not same(below, blue, 40), "a second row: %s" % (below,))
        left = x + 100 * column["red"]
        check(same(capture.at(left + 1, y + 50), red, 12), "the red tile has a frame before any click")
        pointer(kiv, *at(kiv, left + 50, y + 60), "click", "1")

        def framed():
            c = kiv.capture()
            return c if c.differs(left + 1, y + 50, red, 40) and same(c.at(left + 50, y + 50), red, 12) else None
        capture = wait_for(framed, "the selection frame around the red tile", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "photogrid-selected.png"))
        blue_left = x + 100 * column["blue"]
        check(same(capture.at(blue_left + 1, y + 50), blue, 12),
              "the blue tile was framed too: %s" % (capture.at(blue_left + 1, y + 50),))
        check(kiv.process.poll() is None, "kiv ended after the click:\n" + kiv.output())
    finally:
        finish(kiv, folder)


RING_GREY = (160, 160, 160)
RING_LIT = (184, 186, 189)  # the interface colour "toolbar_enabled_off"


def case_playcircle(program, examples, output):
    """The play circle started by "int" 1 at load, before its view was made, turns its ring
    clockwise from the top with the play triangle shown; clicks toggle the glyph (pause bars,
    then the triangle again) and leave the ring turning. The object list and the results list
    beside it (no client) show nothing and keep the program running."""
    folder, kiv, boxes = started(program, output, patcher=BROWSER_PATCHER)
    try:
        x, y, w, h = rect(boxes, "obj-1")
        cx, cy, r = x + w / 2, y + h / 2, (w - 3) / 2

        def ring(degrees):
            a = math.radians(degrees)
            return cx + r * math.sin(a), cy - r * math.cos(a)

        def lit(c, degrees):
            return same(c.at(*ring(degrees)), RING_LIT, 6)

        def glyph(c, bars):
            """The pause bars (the left bar lit, the gap between them not) or the triangle."""
            left, middle = same(c.at(cx - w * 0.16, cy), RING_LIT, 6), same(c.at(cx, cy), RING_LIT, 6)
            return left and not middle if bars else middle

        # Lit from the top, not yet all round (the turn ends 15 s after the load).
        capture = wait_for(lambda: (lambda c: c if lit(c, 20) and same(c.at(*ring(350)), RING_GREY, 6) else None)(
            kiv.capture()), "the ring to start turning", seconds=30, step=0.2)
        check(glyph(capture, False), "no play triangle: %s" % (capture.at(cx, cy),))
        for bars, name in ((True, "bars"), (False, "triangle")):
            pointer(kiv, *at(kiv, cx, cy), "click", "1")
            wait_for(lambda: (lambda c: c if glyph(c, bars) else None)(kiv.capture()), "the " + name, seconds=30,
                     step=0.2)
            kiv.save_png(os.path.join(output, "playcircle-%s.png" % name))
        # The ring goes on past a quarter of a turn (15 s make a whole one).
        wait_for(lambda: (lambda c: c if lit(c, 100) and glyph(c, False) else None)(kiv.capture()),
                 "the ring to pass a quarter", seconds=30, step=0.3)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        finish(kiv, folder)


def main():
    return run_case({"jweb": case_jweb, "rectbar": case_rectbar, "rectbar_saved": case_rectbar_saved,
                     "filldemo": case_filldemo, "playcircle": case_playcircle,
                     "photogrid": case_photogrid})


if __name__ == "__main__":
    sys.exit(main())
