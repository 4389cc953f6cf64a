"""The kiv program in windows under X: windows found with xdotool, results read from the
patcher file, the program's output and captures of the window (xwd).

    test_kiv_windows.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE

The load case writes the window picture docs/patcher-window.png is made from.
"""
import collections
import json
import os
import shutil
import subprocess
import sys
import zipfile

from kiv_session import (MENU_BAR, run_case, Capture, Failure, Kiv, boxes_by_id, capture_of, check, load_patcher,
                         ports, program_in, program_with_package, save_png, temp_folder, wait_for)
from test_kiv_save_panel import type_name
from test_kiv_text_window import drawn_name_field, focus_window, name_field, save_window_png, window_capture

OUTPUT = "."  # where captures are kept
EMPTY = (400, 330)  # a canvas point no box or cord of the example covers


# A cord's pixels differ from the canvas by at least this many levels in some channel (the
# default cords, 0.65 grey on a 0.88 canvas, differ by about 58).
CONTRAST = 40
# Text ink: darker than this on a box's light fill.
INK = 110


def name_field_inked(capture):
    """Whether a file panel's name field shows text: dark pixels between its left end and middle."""
    x, top, bottom = name_field(capture)
    return any(sum(capture.at(c, r)) < 300 for r in range(top + 2, bottom - 1) for c in range(70, x)
               if capture.at(c, r) is not None)


def corner_marks(rect):
    """Points on the top and left edges near the box's top-left corner, and points just outside
    them. A box may grow to the right and down from where the file puts it. The outline of a box
    at a whole x and y covers the pixel column x and row y."""
    x, y, w, _ = rect
    on = [(x, y + 6), (x, y + 12), (x + 6, y), (x + 12, y), (x + 18, y)]
    off = [(x - 1, y + 6), (x - 4, y + 6), (x + 12, y - 1), (x + w / 2 + 10, y - 5)]
    return on, off


def background(capture):
    """The most common colour of the window: its canvas."""
    counts = collections.Counter(capture.data[i:i + 3] for i in range(0, len(capture.data), 3 * 7))
    return tuple(counts.most_common(1)[0][0])


def box_matches(capture, origin, bg, rect):
    on, off = corner_marks(rect)
    ox, oy = origin
    return (all(capture.differs(ox + x, oy + y, bg) for x, y in on) and
            not any(capture.differs(ox + x, oy + y, bg) for x, y in off))


def find_origin(capture, bg, rects):
    """Where the canvas's (0, 0) lies in the window: the one offset at which every box's corner
    is drawn and the points just outside it are canvas."""
    first = rects[0]
    best = None
    for oy in range(0, min(capture.height - int(first[1]), 200)):
        for ox in range(0, min(capture.width - int(first[0]), 60)):
            if box_matches(capture, (ox, oy), bg, first) and all(box_matches(capture, (ox, oy), bg, r) for r in rects):
                check(best is None, "two canvas origins fit the boxes: %s and %s" % (best, (ox, oy)))
                best = (ox, oy)
    check(best is not None, "no canvas origin puts every box at its rectangle")
    return best


def drawn_rect(capture, origin, bg, rect):
    """The box's rectangle as drawn: its outline followed from the top-left corner along the top
    and the left edge."""
    ox, oy = origin
    x, y = rect[0], rect[1]
    right = x + 1
    while capture.differs(ox + right + 1, oy + y, bg):
        right += 1
    bottom = y + 1
    while capture.differs(ox + x, oy + bottom + 1, bg):
        bottom += 1
    return [x, y, right - x + 1, bottom - y + 1]


def drawn_boxes(capture, origin, bg, patcher):
    """Each box's file entry with its rectangle as drawn, by id."""
    boxes = {}
    for id, box in boxes_by_id(patcher).items():
        boxes[id] = dict(box, patching_rect=drawn_rect(capture, origin, bg, box["patching_rect"]))
    return boxes


def cord_ends(boxes, line):
    src, outlet = line["source"]
    dst, inlet = line["destination"]
    s, d = boxes[src], boxes[dst]
    sx = ports(s["patching_rect"], s["numoutlets"], outlet)
    dx = ports(d["patching_rect"], d["numinlets"], inlet)
    return (sx, s["patching_rect"][1] + s["patching_rect"][3]), (dx, d["patching_rect"][1])


def check_cords_drawn(capture, origin, bg, patcher):
    """Each downward cord passes through the middle between its outlet and its inlet, in a
    colour that stands out from the canvas."""
    boxes = drawn_boxes(capture, origin, bg, patcher)
    checked = 0
    for entry in patcher["lines"]:
        start, end = cord_ends(boxes, entry["patchline"])
        ox, oy = origin
        if end[1] - start[1] < 12:
            # A cord going up leaves its outlet downwards, then loops around its boxes: look
            # just under the outlet.
            drawn = any(capture.row_differs(oy + start[1] + dy, ox + start[0] - 12, ox + start[0] + 4, bg, CONTRAST)
                        for dy in range(2, 7))
        else:
            mx, my = (start[0] + end[0]) / 2, (start[1] + end[1]) / 2
            drawn = capture.row_differs(oy + my, ox + mx - 8, ox + mx + 12, bg, CONTRAST)
        check(drawn, "no cord stands out from the canvas between %s and %s" %
              (entry["patchline"]["source"], entry["patchline"]["destination"]))
        checked += 1
    return checked


def text_lines(capture, origin, rect):
    """The rows of text ink inside a box, grouped into lines: (top, bottom, ink width) each."""
    ox, oy = origin
    x, y, w, h = rect
    rows = []
    for py in range(int(y) + 2, int(y + h) - 2):
        inked = [px for px in range(int(x) + 2, int(x + w) - 2)
                 if max(capture.at(ox + px, oy + py) or (255, 255, 255)) < INK]
        rows.append((py, min(inked), max(inked)) if inked else None)
    lines, current = [], None
    for row in rows + [None]:
        if row and current:
            current = (current[0], row[0], min(current[2], row[1]), max(current[3], row[2]))
        elif row:
            current = (row[0], row[0], row[1], row[2])
        elif current:
            lines.append((current[0], current[1], current[3] - current[2] + 1))
            current = None
    return lines


def check_texts_whole(capture, origin, bg, patcher, widths):
    """Every object box shows its whole text: its lines of ink together are as wide as the same
    text drawn on one line in a wide box (widths, by id), less a space and the side bearings of
    the glyphs beside it where a line wraps, and
    the last line ends above the box's bottom edge."""
    boxes = drawn_boxes(capture, origin, bg, patcher)
    for id, box in boxes.items():
        if box["kivclass"] != "newobj" or id not in widths:
            continue
        lines = text_lines(capture, origin, box["patching_rect"])
        check(lines, "box %s (%r) shows no text" % (id, box["text"]))
        shown = sum(width for _, _, width in lines)
        check(shown >= widths[id] - 8 * (len(lines) - 1) - 1,
              "box %s shows %d of the %d pixels of %r in %s" % (id, shown, widths[id], box["text"], box["patching_rect"]))
        _, y, _, h = box["patching_rect"]
        check(lines[-1][1] < y + h - 3, "the text of box %s (%r) reaches the bottom edge" % (id, box["text"]))


def settled_capture(kiv, rects):
    """A capture once the window has painted its boxes; on a time-out the last capture is kept
    as unsettled.png in the output folder."""
    def painted():
        c = kiv.capture()
        bg = background(c)
        try:
            return c, bg, find_origin(c, bg, rects)
        except Failure:
            return None
    try:
        return wait_for(painted, "the boxes to be painted", seconds=30, step=0.5)
    except Failure:
        kiv.save_png(os.path.join(OUTPUT, "unsettled.png"))
        raise


def rects_of(patcher):
    return [b["patching_rect"] for b in boxes_by_id(patcher).values()]


def one_line_widths(program, fixture):
    """The ink width of each object box's text drawn on one line: the fixture's top-level boxes
    made 1000 wide, one under the other, without cords, in a window of their own."""
    folder = temp_folder()
    with open(fixture) as f:
        top = json.load(f)
    for row, entry in enumerate(top["patcher"]["boxes"]):
        entry["box"]["patching_rect"] = [20.0, 20.0 + 40 * row, 1000.0, 22.0]
    top["patcher"]["lines"] = []
    top["patcher"]["rect"] = [0.0, 0.0, 1200.0, 600.0]
    wide = os.path.join(folder, "wide.kivpat")
    with open(wide, "w") as f:
        json.dump(top, f)
    kiv = Kiv(program, wide, folder).start()
    try:
        patcher = load_patcher(kiv.file)
        capture, bg, origin = settled_capture(kiv, rects_of(patcher))
        widths = {}
        for id, box in drawn_boxes(capture, origin, bg, patcher).items():
            if box["kivclass"] == "newobj":
                lines = text_lines(capture, origin, box["patching_rect"])
                check(len(lines) == 1, "box %s (%r) does not fit one line 1000 wide: %s" % (id, box["text"], lines))
                widths[id] = lines[0][2]
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)
    return widths


def case_texts(program, examples, output):
    """The boxes of the examples and of a patcher of long texts show their texts whole: a box
    narrower than its text grows as the size rules say, never cutting a line."""
    here = os.path.dirname(os.path.abspath(__file__))
    fixtures = [os.path.join(examples, name) for name in sorted(os.listdir(examples)) if name.endswith(".kivpat")]
    for fixture in fixtures + [os.path.join(here, "long_texts.kivpat")]:
        widths = one_line_widths(program, fixture)
        folder = temp_folder()
        kiv = Kiv(program, fixture, folder).start()
        try:
            patcher = load_patcher(kiv.file)
            capture, bg, origin = settled_capture(kiv, rects_of(patcher))
            try:
                check_texts_whole(capture, origin, bg, patcher, widths)
            except Failure as f:
                kiv.save_png(os.path.join(output, "texts-failed.png"))
                raise Failure("%s: %s" % (os.path.basename(fixture), f))
            if fixture.endswith("long_texts.kivpat"):
                kiv.save_png(os.path.join(output, "long-texts.png"))
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        shutil.rmtree(folder)


def check_port_drawn(capture, origin, bg, box):
    """An inlet or outlet box shows its triangle (a point inside it stands out from the box's
    fill beside it), in its own colour when it has one, and its number (ink of another colour
    than the fill in the number's place)."""
    ox, oy = origin
    x, y, w, h = box["patching_rect"]
    inlet = box["kivclass"] == "inlet"
    tip_y = y + (0.75 if inlet else 0.25) * h
    fill = capture.at(ox + x + 0.1 * w, oy + tip_y)
    check(capture.differs(ox + x + 0.5 * w, oy + tip_y, fill, CONTRAST),
          "the %s box at %s shows no triangle" % (box["kivclass"], box["patching_rect"]))
    if "tricolor" in box:
        given = tuple(round(255 * c) for c in box["tricolor"][:3])
        check(same(capture.at(ox + x + 0.5 * w, oy + tip_y), given),
              "the %s box at %s paints its triangle in %s, not in its own colour %s"
              % (box["kivclass"], box["patching_rect"], capture.at(ox + x + 0.5 * w, oy + tip_y), given))
    top = y + (0.05 if inlet else 0.45) * w
    number = [(px, py) for px in range(int(x + 0.2 * w), int(x + 0.8 * w))
              for py in range(int(top), int(top + 0.5 * w)) if capture.differs(ox + px, oy + py, fill, CONTRAST)]
    check(number, "the %s box at %s shows no number" % (box["kivclass"], box["patching_rect"]))


def case_ports(program, examples, output):
    """A subpatcher's inlet and outlet boxes show their triangles and numbers in its window: in
    the style's colour, or in a colour of their own from the file."""
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ports.kivpat")
    folder = temp_folder()
    kiv = Kiv(program, fixture, folder).start()
    try:
        top = load_patcher(kiv.file)
        kiv.window = open_subpatcher(kiv, top)
        inner = next(b for b in boxes_by_id(top).values() if b["text"].startswith("p "))["patcher"]
        capture, bg, origin = settled_capture(kiv, rects_of(inner))
        kiv.save_png(os.path.join(output, "ports.png"))
        for box in boxes_by_id(inner).values():
            check_port_drawn(capture, origin, bg, box)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_openparent(program, examples, output):
    """A double click on an inlet box in a subpatcher's window shows the parent patcher with the
    subpatcher's box highlighted."""
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ports.kivpat")
    folder = temp_folder()
    kiv = Kiv(program, fixture, folder).start()
    try:
        top = load_patcher(kiv.file)
        parent = kiv.window
        holder = next(b for b in boxes_by_id(top).values() if b["text"].startswith("p "))
        sub = open_subpatcher(kiv, top)
        # The subpatcher's window goes beside its parent's, so both show.
        subprocess.run(["xdotool", "windowmove", "--sync", sub, str(screen_size()[0] // 2), "0"], check=True)
        kiv.window = sub
        inner = holder["patcher"]
        _, _, inner_origin = settled_capture(kiv, rects_of(inner))
        inlet = next(b for b in boxes_by_id(inner).values() if b["kivclass"] == "inlet")
        ix, iy, iw, ih = inlet["patching_rect"]
        kiv.window = parent
        _, _, origin = settled_capture(kiv, rects_of(top))
        x, y, w, h = holder["patching_rect"]

        def holder_fill(capture):
            # Points inside the holder's box, clear of its text.
            return [capture.at(origin[0] + x + w - 6, origin[1] + y + dy) for dy in (3, h / 2, h - 3)]
        plain = holder_fill(kiv.capture())
        kiv.window = sub
        kiv.double_click(inner_origin[0] + ix + iw / 2, inner_origin[1] + iy + ih / 2)
        kiv.window = parent
        wait_for(lambda: all(not same(a, b) for a, b in zip(plain, holder_fill(kiv.capture()))),
                 "the holder's box to be highlighted in the parent's window", seconds=20, step=0.2)
        kiv.save_png(os.path.join(output, "open-parent.png"))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_load(program, examples, output):
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start()
    try:
        patcher = load_patcher(kiv.file)
        capture, bg, origin = settled_capture(kiv, rects_of(patcher))
        check(not capture.differs(origin[0] + EMPTY[0], origin[1] + EMPTY[1], bg), "the empty canvas is drawn on")
        kiv.save_png(os.path.join(output, "patcher-window.png"))
        check(check_cords_drawn(capture, origin, bg, patcher) == len(patcher["lines"]), "a cord was not checked")
        # The patch runs in its window as it does without one.
        wait_for(lambda: "done: bang" in kiv.output(), "the patch to count to its end", seconds=20)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


# On load: prints "looping: bang", then sends a bang round a cord loop that overflows the stack.
LOOPING = {"patcher": {"fileversion": 1, "rect": [40.0, 40.0, 400.0, 240.0], "boxes": [
    {"box": {"id": "obj-%d" % (i + 1), "kivclass": "newobj", "text": text, "patching_rect": [40.0, 40.0 + 40 * i, 80.0, 22.0]}}
    for i, text in enumerate(["loadbang", "t b b", "t b", "t b", "print looping"])], "lines": [
    {"patchline": {"source": ["obj-%d" % a, o], "destination": ["obj-%d" % b, 0]}}
    for a, o, b in [(1, 0, 2), (2, 1, 5), (2, 0, 3), (3, 0, 4), (4, 0, 3)]]}}


def case_headless(program, examples, output):
    """A headless run opens no window, also when the patch asks for one (a "pcontrol" told
    "open" on load opens the subpatcher's window in a run with windows). A patch whose cord loop
    overflows on load, its error never shown, ends cleanly too."""
    here = os.path.dirname(os.path.abspath(__file__))
    made = temp_folder()
    looping = os.path.join(made, "looping.kivpat")
    with open(looping, "w") as f:
        json.dump(LOOPING, f)
    for fixture, done in [(os.path.join(examples, "count.kivpat"), "done: bang"),
                          (os.path.join(here, "open_on_load.kivpat"), "asked: open"), (looping, "looping: bang")]:
        folder = temp_folder()
        kiv = Kiv(program, fixture, folder)
        kiv.start_headless()
        try:
            wait_for(lambda: done in kiv.output(), "%s to print %r" % (fixture, done), seconds=30)
            # A window asked for would open a moment later, from the main thread's queue: once
            # the program waits for events again, it has.
            wait_for(kiv.waits_for_events, "%s to wait for events" % fixture, seconds=20)
            r = subprocess.run(["xdotool", "search", "--pid", str(kiv.process.pid)], capture_output=True, text=True)
            check(r.stdout.strip() == "", "a headless run of %s opened windows: %s" % (fixture, r.stdout))
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        shutil.rmtree(folder)
    shutil.rmtree(made)


def case_reopen(program, examples, output):
    """A run in a window ends cleanly on SIGTERM and, as the runtime, leaves the patcher file as
    it was; the file reopens with its boxes and cords at their places."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start()
    with open(kiv.file, "rb") as f:
        before = f.read()
    patcher = load_patcher(kiv.file)
    try:
        settled_capture(kiv, rects_of(patcher))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    with open(kiv.file, "rb") as f:
        check(f.read() == before, "the runtime changed the patcher file")

    again = Kiv(program, kiv.file, folder).start()
    try:
        capture, bg, origin = settled_capture(again, rects_of(patcher))
        check(check_cords_drawn(capture, origin, bg, patcher) == len(patcher["lines"]), "a cord was not checked")
    finally:
        status = again.stop()
    check(status == 0, "the reopened kiv ended with %s:\n%s" % (status, again.output()))
    shutil.rmtree(folder)


def open_subpatcher(kiv, patcher):
    """Double-clicks the "p" box of the patcher and waits for the subpatcher's window."""
    _, _, origin = settled_capture(kiv, rects_of(patcher))
    box = next(b for b in boxes_by_id(patcher).values() if b["text"].startswith("p "))
    x, y, w, h = box["patching_rect"]
    before = set(kiv.windows())
    check(before == {kiv.window}, "another window shows before the subpatcher is asked for")
    kiv.double_click(origin[0] + x + w / 2, origin[1] + y + h / 2)
    return wait_for(lambda: next(iter(set(kiv.windows()) - before), None), "the subpatcher's window", seconds=20)


def case_subpatcher(program, examples, output):
    """A double click on a subpatcher's box in the locked window opens the subpatcher in a
    window of its own, titled with the name its box gives it ("p inner": "[inner]")."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "subpatcher.kivpat"), folder).start()
    try:
        inner = open_subpatcher(kiv, load_patcher(kiv.file))
        title = subprocess.run(["xdotool", "getwindowname", inner], capture_output=True, text=True).stdout.strip()
        check(title == "[inner]", "the subpatcher's window is titled %r, not \"[inner]\"" % title)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def printed(kiv, name):
    """How many times the print box of that name printed a bang."""
    return kiv.output().splitlines().count(name + ": bang")


def case_close(program, examples, output):
    """A close request from outside (WM_DELETE_WINDOW, as a window manager sends it) closes a
    window with no window manager running: the subpatcher's window closes alone; the top
    patcher's window closes and its patcher is freed, and the program runs on."""
    folder = temp_folder()
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "closing.kivpat")
    kiv = Kiv(program, fixture, folder).start()
    try:
        main_window = kiv.window
        check("WM_DELETE_WINDOW" in kiv.protocols(main_window),
              "the window does not take close requests: WM_PROTOCOLS is %s" % kiv.protocols(main_window))
        inner = open_subpatcher(kiv, load_patcher(kiv.file))

        kiv.request_close(inner)
        wait_for(lambda: not kiv.shown(inner), "the subpatcher's window to close", seconds=20)
        wait_for(lambda: printed(kiv, "innerclosed"), "the subpatcher's closebang", seconds=20)
        check(kiv.shown(main_window), "closing the subpatcher's window closed its parent's")
        check(printed(kiv, "closed") == 0, "closing the subpatcher's window told the top patcher it closed")

        kiv.request_close(main_window)
        wait_for(lambda: not kiv.shown(main_window), "the patcher's window to close", seconds=20)
        wait_for(lambda: printed(kiv, "closed"), "the patcher's closebang", seconds=20)
        # The program runs on until told to quit: it goes back to waiting for events.
        wait_for(kiv.waits_for_events, "the program to wait for events after the close", seconds=20)
        check(kiv.process.poll() is None, "kiv ended when its last window closed:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    check(printed(kiv, "closed") == 1 and printed(kiv, "innerclosed") == 1, "a closebang fired twice:\n" + kiv.output())
    shutil.rmtree(folder)


def case_deleted(program, examples, output):
    """A subpatcher's window shown for the first time makes its patch delete the subpatcher's
    box (the "active" box reports the window active, the parent scripts the box away): the
    subpatcher goes once the showing ends, and the program runs on with the parent's window."""
    folder = temp_folder()
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "deleted_while_shown.kivpat")
    kiv = Kiv(program, fixture, folder).start()
    try:
        patcher = load_patcher(kiv.file)
        _, _, origin = settled_capture(kiv, rects_of(patcher))
        box = next(b for b in boxes_by_id(patcher).values() if b["text"] == "p sub")
        x, y, w, h = box["patching_rect"]
        kiv.double_click(origin[0] + x + w / 2, origin[1] + y + h / 2)
        wait_for(lambda: printed(kiv, "freed") or kiv.process.poll() is not None, "the subpatcher to go", seconds=20)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
        wait_for(lambda: set(kiv.windows()) == {kiv.window}, "the parent's window to show alone", seconds=20)
        check(kiv.shown(kiv.window), "the parent's window went")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    check(printed(kiv, "freed") == 1, "the subpatcher was not freed once:\n" + kiv.output())
    shutil.rmtree(folder)


def screen_size():
    r = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True)
    width, height = r.stdout.split()
    return int(width), int(height)


def window_geometry(window):
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                       check=True)
    values = dict(line.split("=", 1) for line in r.stdout.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def case_huge(program, examples, output):
    """A patcher whose window rectangle is larger than the screen, or far off it, opens in a
    window that fits the screen and paints its boxes; the file keeps its own rectangle."""
    width, height = screen_size()
    for rect in ([0.0, 0.0, 100000.0, 100000.0], [30.0, 40.0, 16000.0, 16000.0], [-50000.0, 90000.0, 640.0, 480.0]):
        folder = temp_folder()
        with open(os.path.join(examples, "count.kivpat")) as f:
            text = f.read()
        text = text.replace('"rect" : [ 0.0, 0.0, 640.0, 480.0 ]', '"rect" : [ %s ]' % ", ".join(map(str, rect)), 1)
        check(str(rect[2]) in text, "the example's rectangle was not replaced")
        fixture = os.path.join(folder, "huge.kivpat")
        with open(fixture, "w") as f:
            f.write(text)
        kiv = Kiv(program, fixture, folder).start()
        try:
            try:
                settled_capture(kiv, rects_of(load_patcher(kiv.file)))
            except Failure as f:
                check(kiv.process.poll() is None, "kiv ended with the window of %s:\n%s" % (rect, kiv.output()))
                raise Failure("%s: %s" % (rect, f))
            x, y, w, h = window_geometry(kiv.window)
            check(0 <= x and 0 <= y and x + w <= width and y + h <= height,
                  "the window of %s lies at %s outside the %dx%d screen" % (rect, (x, y, w, h), width, height))
            check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        check(load_patcher(kiv.file)["rect"] == rect, "the patcher's own rectangle changed")
        shutil.rmtree(folder)


BLACK = (0, 0, 0)
TAB_BAR = 26  # depth of a tabbed patcher's tab bar, under the menu bar
TAB_ROW = MENU_BAR + 4  # a row through the tabs


def click(kiv, x, y):
    """A click of the left button at a point of the window; the pointer is parked in the
    screen's corner afterwards."""
    subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(int(x)), str(int(y)), "sleep", "0.3",
                    "click", "1", "sleep", "0.3", "mousemove", "0", "0"], check=True)


def same(a, b, tolerance=6):
    return a is not None and b is not None and max(abs(p - q) for p, q in zip(a, b)) <= tolerance


def front_tab_end(capture):
    """Where the front tab (the first) ends along the bar: its colour is the one at the left."""
    front = capture.at(3, TAB_ROW)
    x = 3
    while x < capture.width and same(capture.at(x, TAB_ROW), front):
        x += 1
    return x


def case_tabs(program, examples, output):
    """A patcher whose subpatchers ask for tabs opens with a painted tab bar over the root
    patcher's canvas; a click on a tab shows that subpatcher, a click on the first tab the root
    again."""
    here = os.path.dirname(os.path.abspath(__file__))
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(here, "tabs.kivpat"), folder).start()
    try:
        patcher = load_patcher(kiv.file)
        rects = rects_of(patcher)
        capture, bg, origin = settled_capture(kiv, rects)
        kiv.save_png(os.path.join(output, "tabs-root.png"))
        check(origin[1] == MENU_BAR + TAB_BAR,
              "the root canvas starts at %s, not under a %d-pixel tab bar" % (origin, TAB_BAR))
        bar = [capture.at(x, y) for y in range(MENU_BAR + 2, MENU_BAR + TAB_BAR - 2) for x in range(0, capture.width, 5)]
        check(any(not same(p, BLACK) for p in bar), "the tab bar is not painted: all black")
        front = capture.at(3, TAB_ROW)
        end = front_tab_end(capture)
        check(end < capture.width - 20, "the tab bar shows one colour: no front tab to tell from the others")
        back = capture.at(end + 10, TAB_ROW)
        check(not same(front, back), "the front tab looks as the others")

        # The second tab: the subpatcher's empty canvas, and that tab in front.
        click(kiv, end + 20, MENU_BAR + TAB_BAR / 2)

        def switched():
            c = kiv.capture()
            return c if same(c.at(end + 10, TAB_ROW), front) and not same(c.at(3, TAB_ROW), front) else None
        capture = wait_for(switched, "the second tab to come to the front", seconds=20, step=0.3)
        kiv.save_png(os.path.join(output, "tabs-second.png"))
        for x, y, w, h in rects:
            check(not capture.differs(origin[0] + x + w / 2, origin[1] + y + 1, bg),
                  "the root patcher's box at %s still shows on the second tab" % ((x, y),))

        click(kiv, 10, MENU_BAR + TAB_BAR / 2)
        settled_capture(kiv, rects)
        check(same(kiv.capture().at(3, TAB_ROW), front), "the first tab is not in front again")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_interfaceboxes(program, examples, output):
    """The interface boxes paint in a window: an "svgcolor" its drawing from the program's own
    resources and one from the patcher's folder; a click on a toggling icon turns its "on"
    colours on; a click on a "toolbarsnapshotmenu" without a snapshot object opens nothing; a double
    click on a "palettepopup" box opens its palette window, empty without categories (560 wide),
    and a second double click opens no other window."""
    here = os.path.dirname(os.path.abspath(__file__))
    folder = temp_folder()
    shutil.copyfile(os.path.join(here, "toggle_square.svg"), os.path.join(folder, "toggle_square.svg"))
    kiv = Kiv(program, os.path.join(here, "interface_boxes.kivpat"), folder).start()
    try:
        boxes = boxes_by_id(load_patcher(kiv.file))
        # Window coordinates: the canvas starts under the menu bar.
        power, toggle, menu = ((x, y + MENU_BAR, w, h) for x, y, w, h in
                               (boxes[i]["patching_rect"] for i in ("obj-1", "obj-2", "obj-3")))

        def drawn(c, rect, colour):
            x, y, w, h = rect
            return sum(1 for dx in range(0, int(w), 2) for dy in range(0, int(h), 2) if same(c.at(x + dx, y + dy), colour))

        # The power icon (resources/interfaces) has black strokes; the toggle icon a black dot.
        capture = wait_for(lambda: (lambda c: c if drawn(c, power, BLACK) > 10 and drawn(c, toggle, BLACK) > 2 else None)(
            kiv.capture()), "both icons to be painted", seconds=30, step=0.5)
        check(drawn(capture, toggle, (255, 0, 0)) == 0, "the toggle icon shows its on colour before a click")

        click(kiv, toggle[0] + toggle[2] / 2, toggle[1] + toggle[3] / 2)
        wait_for(lambda: drawn(kiv.capture(), toggle, (255, 0, 0)) > 50, "the clicked icon to turn on", seconds=20)
        kiv.save_png(os.path.join(output, "interface-boxes.png"))

        windows = set(kiv.windows())
        click(kiv, menu[0] + menu[2] / 2, menu[1] + menu[3] / 2)
        # A second click on the toggle, handled after the first: once it turns off, the menu's
        # click has been handled too (an opened menu would have taken this click).
        click(kiv, toggle[0] + toggle[2] / 2, toggle[1] + toggle[3] / 2)
        wait_for(lambda: drawn(kiv.capture(), toggle, (255, 0, 0)) == 0, "the clicked icon to turn off", seconds=20)
        check(set(kiv.windows()) == windows, "a snapshot menu without a snapshot object opened a window")
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())

        px, py, pw, ph = boxes["obj-5"]["patching_rect"]
        kiv.double_click(px + pw / 2, py + MENU_BAR + ph / 2)
        palette = wait_for(lambda: next(iter(kiv.windows_named("Palette")), None), "the palette window", seconds=20)
        _, _, width, _ = window_geometry(palette)
        check(width == 560, "the empty palette window is %d wide, not 560" % width)
        patcher_window, kiv.window = kiv.window, palette
        kiv.save_png(os.path.join(output, "palette-popup.png"))
        kiv.window = patcher_window
        shown = set(kiv.windows())
        kiv.double_click(px + pw / 2, py + MENU_BAR + ph / 2)
        wait_for(kiv.waits_for_events, "kiv to handle the second double click", seconds=20)
        check(set(kiv.windows()) == shown, "a second double click opened another window")
        # Closing the window frees its patcher; the popup forgets it and opens a new one.
        kiv.request_close(palette)
        wait_for(lambda: not kiv.shown(palette), "the palette window to close", seconds=60)
        wait_for(kiv.waits_for_events, "kiv to handle the close", seconds=60)
        kiv.double_click(px + pw / 2, py + MENU_BAR + ph / 2)
        wait_for(lambda: [w for w in kiv.windows_named("Palette") if w != palette], "a new palette window",
                 seconds=60)
        check(kiv.process.poll() is None, "kiv ended after the palette was opened again:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    check("corrupt object" not in kiv.output(), "a click reached a freed or wrong object:\n" + kiv.output())
    shutil.rmtree(folder)


PROJECT_TOOLBAR_DEPTH = 34  # the project window's toolbar along its bottom


def project_toolbar_icons(capture):
    """The centres of the icons left of the search field on the project window's toolbar: runs
    of columns holding pixels unlike the bar's colour (the Inspector's "i" is one column wide), gaps under
    8 pixels inside one icon."""
    y = capture.height - PROJECT_TOOLBAR_DEPTH // 2
    bar = capture.at(capture.width - 2, y)
    runs = []
    for x in range(capture.width - 104):  # the search field takes the last 104 pixels or more
        if any(capture.differs(x, y + dy, bar, 60) for dy in range(-6, 7)):
            if runs and x - runs[-1][1] < 8:
                runs[-1][1] = x
            else:
                runs.append([x, x])
    return [((a + b) // 2, y) for a, b in runs]


def project_menu_choose(kiv, at, downs):
    """Opens the toolbar's Project menu with a click and picks the entry so many Down keys away."""
    shown = len(kiv.windows())
    click(kiv, *at)
    wait_for(lambda: len(kiv.windows()) > shown, "the Project menu", seconds=60)
    subprocess.run(["xdotool", "key", *(["Down"] * downs), "Return"], check=True)
    wait_for(lambda: len(kiv.windows()) == shown, "the Project menu to close", seconds=60)
    wait_for(kiv.waits_for_events, "the program to handle the choice", seconds=60)


def check_project_toolbar(kiv, piece, output, inked_lines):
    """The project window's toolbar with real clicks: Details shows the selected item's details
    below the tree, the search field filters the tree, the Project menu consolidates, says that
    no collective is built and reloads the project (its window made anew), and Duplicate copies
    the project through the bar it shows; Archive writes the archive named in its save panel."""
    # Add, Project, List All Items, Details, Inspector, Folder, Duplicate.
    icons = wait_for(lambda: (lambda i: i if len(i) == 7 else None)(project_toolbar_icons(kiv.capture())),
                     "the project toolbar's seven buttons", seconds=60, step=0.2)
    _, project, _, details, _, _, duplicate = icons
    height = kiv.capture().height
    pane_top = height - PROJECT_TOOLBAR_DEPTH - 117
    click(kiv, 80, MENU_BAR + 36)
    click(kiv, *details)

    def pane_text():
        c = kiv.capture()
        bg = c.at(c.width - 6, pane_top + 100)
        return [y for y in range(pane_top + 2, pane_top + 30) if c.row_differs(y, 6, 120, bg, 60)]

    wait_for(lambda: len(pane_text()) > 5, "the selected patcher's details below the tree", seconds=60)
    kiv.save_png(os.path.join(output, "project-window-details.png"))
    click(kiv, *details)
    wait_for(lambda: not pane_text(), "the details pane to close", seconds=60)

    # The search field: a text matching nothing empties the tree; cleared, the row is back.
    click(kiv, kiv.capture().width - 60, height - PROJECT_TOOLBAR_DEPTH // 2)
    subprocess.run(["xdotool", "type", "--delay", "60", "zzz"], check=True)
    wait_for(lambda: not inked_lines(kiv.capture(), MENU_BAR + 24, 48), "the filter to hide the patcher's row",
             seconds=60)
    kiv.save_png(os.path.join(output, "project-window-filtered.png"))
    subprocess.run(["xdotool", "key", "BackSpace", "BackSpace", "BackSpace"], check=True)
    wait_for(lambda: len(inked_lines(kiv.capture(), MENU_BAR + 24, 48)) > 5, "the patcher's row back", seconds=60)

    # Consolidate (the menu's first entry) gathers the items and leaves no file behind.
    project_menu_choose(kiv, project, 1)
    wait_for(lambda: not os.path.exists(os.path.join(piece, "_ConsolidateTemp")), "consolidation to end", seconds=60)
    check(os.path.exists(os.path.join(piece, "patchers", "count.kivpat")), "consolidation lost the patcher")
    check(any(os.path.exists(os.path.join(piece, f, "notes.txt")) for f in ("data", "_DeletedItems/data")),
          "consolidation lost notes.txt: %s" % sorted(os.listdir(piece)))
    # Archive (the third entry) offers a save panel; the archive named there holds the project.
    shown = len(kiv.windows())
    click(kiv, *project)
    wait_for(lambda: len(kiv.windows()) > shown, "the Project menu", seconds=60)
    subprocess.run(["xdotool", "key", "Down", "Down", "Down", "Return"], check=True)
    panel = wait_for(lambda: (kiv.windows_named("Save") or [None])[0], "the archive's save panel", seconds=60)
    focus_window(panel)
    project_window, kiv.window = kiv.window, panel
    kiv.save_png(os.path.join(output, "project-archive-panel.png"))
    kiv.window = project_window
    archive = os.path.join(os.path.dirname(piece), "Piece archive")
    type_name(kiv, panel, archive)
    wait_for(lambda: not kiv.shown(panel), "the archive's save panel to close", seconds=60)

    def archived():
        try:
            with zipfile.ZipFile(archive + ".kivzip") as z:
                return z.namelist()
        except (OSError, zipfile.BadZipFile):
            return None
    names = wait_for(archived, "the archive Piece archive.kivzip", seconds=60)
    check(any(n.endswith("/patchers/count.kivpat") for n in names), "the archive lacks the patcher: %s" % names)
    check(os.path.exists(os.path.join(piece, "patchers", "count.kivpat")), "archiving moved the patcher")
    wait_for(kiv.waits_for_events, "the program to be idle after archiving", seconds=60)
    # Past Deconsolidate, Archive and the dimmed Export: Build Collective.
    project_menu_choose(kiv, project, 4)
    wait_for(lambda: "Building a collective from project Piece is not supported." in kiv.output(),
             "the word that no collective is built", seconds=60)
    # Reload Project, the menu's last entry, makes the project and its window anew.
    former = kiv.window
    project_menu_choose(kiv, project, 8)
    kiv.window = wait_for(lambda: next((w for w in kiv.windows_named("Piece") if w != former), None),
                          "the reloaded project's window", seconds=60)
    wait_for(lambda: not kiv.shown(former), "the former project window to go", seconds=60)
    wait_for(lambda: len(inked_lines(kiv.capture(), MENU_BAR + 24, 48)) > 5, "the reloaded project's patcher row",
             seconds=60)
    icons = wait_for(lambda: (lambda i: i if len(i) == 7 else None)(project_toolbar_icons(kiv.capture())),
                     "the reloaded window's toolbar", seconds=60, step=0.2)
    details, duplicate = icons[3], icons[6]
    # Duplicate shows its bar over the toolbar, the proposed name chosen; Return makes the copy.
    click(kiv, 80, MENU_BAR + 36)
    wait_for(kiv.waits_for_events, "the program to select the patcher's row", seconds=60)
    before = kiv.capture()
    click(kiv, *duplicate)

    def bar_shown():
        c = kiv.capture()
        # The bar, wider than this window, covers the toolbar's buttons left of Duplicate too.
        return sum(c.differs(x, y, before.at(x, y), 30) for x in range(0, duplicate[0] - 16, 2)
                   for y in range(c.height - PROJECT_TOOLBAR_DEPTH, c.height, 2)) > 60

    wait_for(bar_shown, "the Duplicate Project bar", seconds=60)
    kiv.save_png(os.path.join(output, "project-window-duplicate-bar.png"))
    subprocess.run(["xdotool", "key", "Return"], check=True)

    def copied():
        for top, _, files in os.walk(os.environ.get("HOME", "/")):
            if "Piece Copy.kivproj" in files:
                return top
        return None

    wait_for(copied, "the project's copy Piece Copy", seconds=60)
    # The bar's outcome, over the toolbar, leaves the buttons under it their clicks.
    click(kiv, *details)
    wait_for(lambda: len(pane_text()) > 5, "the details pane opened through the finished bar", seconds=60)
    kiv.save_png(os.path.join(output, "project-window-after-duplicate.png"))
    click(kiv, *details)
    wait_for(lambda: not pane_text(), "the details pane to close again", seconds=60)


def case_project(program, examples, output):
    """The editing environment opens a project file's window: its tree shows the Patchers header
    over the project's patcher (the folder organised on loading), a double click on the patcher's
    row opens it, the toolbar's buttons, menus and search field work (check_project_toolbar), and
    the row's menu removes the patcher, leaving the empty project's large "+"."""
    folder = temp_folder()
    piece = os.path.join(folder, "Piece")
    os.makedirs(os.path.join(piece, "patchers"))
    shutil.copyfile(os.path.join(examples, "count.kivpat"), os.path.join(piece, "patchers", "count.kivpat"))
    # Loading organises the folder: a loose file goes to its category's folder, a different
    # root copy of the patcher to a dated folder under "duplicates".
    with open(os.path.join(piece, "notes.txt"), "w") as f:
        f.write("notes")
    with open(os.path.join(piece, "count.kivpat"), "w") as f:
        f.write("{}")
    project = os.path.join(piece, "Piece.kivproj")
    with open(project, "w") as f:
        json.dump({"name": "Piece", "version": 1,
                   "contents": {"patchers": {"count.kivpat": {"kind": "patcher", "local": 1, "toplevel": 0}}}}, f)
    kiv = Kiv(program, project, folder)
    # The program opens the project file in its own folder, not the session's copy.
    os.remove(kiv.file)
    kiv.file = project
    try:
        kiv.start("--edit")
        # Rows of 24 pixels under the menu bar: the header's name from x 29, the item's from 48.
        def inked_lines(capture, top, x0):
            bg = capture.at(250, top + 12)
            return [y for y in range(top + 2, top + 22) if capture.row_differs(y, x0, x0 + 60, bg, 60)]

        def drawn():
            capture = kiv.capture()
            return capture if len(inked_lines(capture, MENU_BAR, 29)) > 5 else None

        wait_for(drawn, "the Patchers header of the project window to be drawn", seconds=90)
        wait_for(kiv.waits_for_events, "the program to be idle", seconds=90)
        capture = kiv.capture()
        kiv.save_png(os.path.join(output, "project-window.png"))
        check(sorted(os.listdir(piece)) == ["Piece.kivproj", "data", "duplicates", "patchers"],
              "the project folder was not organised: %s" % sorted(os.listdir(piece)))
        check(os.path.exists(os.path.join(piece, "data", "notes.txt")), "the loose file was not moved to data")
        dated = os.listdir(os.path.join(piece, "duplicates"))
        check(len(dated) == 1 and os.listdir(os.path.join(piece, "duplicates", dated[0])) == ["count.kivpat"],
              "the root copy is not in a dated duplicates folder: %s" % dated)
        # The log writes on a thread of its own.
        wait_for(lambda: "The copy in the root was disabled to %s." % dated[0] in kiv.output(),
                 "the warning about the root copy", seconds=60)
        with open(os.path.join(piece, "patchers", "count.kivpat")) as f:
            check(f.read() != "{}", "the root copy replaced the project's patcher")
        check(len(inked_lines(capture, MENU_BAR, 29)) > 5, "the Patchers header shows no name")
        check(len(inked_lines(capture, MENU_BAR + 24, 48)) > 5, "the patcher's row shows no name")
        check(not inked_lines(capture, MENU_BAR + 48, 48), "a row below the project's only item is drawn on")
        check(not kiv.windows_named("count"), "the patcher opened before it was asked for")
        check_project_toolbar(kiv, piece, output, inked_lines)
        kiv.double_click(80, MENU_BAR + 36)
        wait_for(lambda: kiv.windows_named("count"), "the patcher's window after a double click", seconds=60)
        # The patcher's window, which covers the project's, closes; the project's stays.
        patcher_window = kiv.windows_named("count")[0]
        kiv.request_close(patcher_window)
        wait_for(lambda: not kiv.shown(patcher_window), "the patcher's window to close", seconds=60)
        check(kiv.shown(kiv.window), "the project's window closed with its patcher's")
        # The row's menu, opened with the right button at the row; its first entry lies under
        # the pointer once it is moved into the menu, and "Remove From Project" two entries down
        # (past the separator) empties the project, which then shows its large "+".
        shown = len(kiv.windows())
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, "80", str(MENU_BAR + 36), "sleep", "0.3",
                        "click", "3"], check=True)
        wait_for(lambda: len(kiv.windows()) > shown, "the row's menu after a right click", seconds=60)
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, "110", str(MENU_BAR + 46), "sleep", "0.5",
                        "key", "Down", "Down", "Return", "mousemove", "0", "0"], check=True)

        def plus_drawn():
            capture = kiv.capture()
            bg = capture.at(20, 480)
            # The "+" is drawn in a light grey.
            return sum(capture.differs(x, y, bg, 15) for x in range(140, 166, 2) for y in range(200, 320, 4)) > 10

        wait_for(plus_drawn, "the large + of the emptied project", seconds=60)
        kiv.save_png(os.path.join(output, "project-window-emptied.png"))
        check(not inked_lines(kiv.capture(), MENU_BAR + 24, 48), "the removed patcher's row is still drawn")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def desktop_opener(folder):
    """A folder holding xdg-open, the desktop's opener for the tests: it writes what it is given
    into opened.txt beside itself."""
    tools = os.path.join(folder, "tools")
    os.makedirs(tools)
    opener = os.path.join(tools, "xdg-open")
    with open(opener, "w") as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$1" > "$(dirname "$0")/opened.txt.part"\n'
                'mv "$(dirname "$0")/opened.txt.part" "$(dirname "$0")/opened.txt"\n')
    os.chmod(opener, 0o755)
    return tools


def save_in_typed_panel(kiv, panel, text):
    """A save panel with a file type list under its name field: the name typed into the field
    (found left of the list, in the column at x 155, past the proposed name) and Save, the left button, clicked."""
    c = window_capture(kiv, panel)
    y = c.height - 1
    while y > 0 and c.at(155, y) != (255, 255, 255):
        y -= 1
    bottom = y
    while y > 0 and c.at(155, y) == (255, 255, 255):
        y -= 1
    check(10 < bottom - y < 40, "no name field in the save panel")
    subprocess.run(["xdotool", "mousemove", "--window", panel, "300", str((y + bottom) // 2), "click", "1"],
                   check=True)
    subprocess.run(["xdotool", "key", "ctrl+a", "type", "--delay", "40", text], check=True)
    last = [None]

    def steady():
        now = window_capture(kiv, panel).data
        same = now == last[0]
        last[0] = now
        return same
    wait_for(steady, "the typed name to be shown", seconds=30, step=0.3)
    subprocess.run(["xdotool", "mousemove", "--window", panel, str(c.width - 8 - 90 - 8 - 45), str(c.height - 28),
                    "click", "1"], check=True)


def case_projectcommands(program, examples, output):
    """A project of one top-level patcher, through its window's toolbar and menus with real
    clicks: Show Project Folder hands the project's folder to the desktop's opener, the Inspector
    opens the Project Inspector, Add Existing File adds the file picked in the open panel, Add New
    File makes the patcher named in the save panel in the patchers folder and opens it, Export as
    Device writes the device named in its save panel (as an Audio Effect, no type being set), and
    Deconsolidate leaves the project's files in place."""
    folder = temp_folder()
    tools = desktop_opener(folder)
    solo = os.path.join(folder, "Solo")
    os.makedirs(os.path.join(solo, "patchers"))
    shutil.copyfile(os.path.join(examples, "count.kivpat"), os.path.join(solo, "patchers", "count.kivpat"))
    outside = os.path.join(folder, "cues.txt")
    with open(outside, "w") as f:
        f.write("cues")
    project = os.path.join(solo, "Solo.kivproj")
    with open(project, "w") as f:
        json.dump({"name": "Solo", "version": 1,
                   "contents": {"patchers": {"count.kivpat": {"kind": "patcher", "local": 1, "toplevel": 1}}}}, f)
    saved_path = os.environ.get("PATH", "")
    os.environ["PATH"] = tools + os.pathsep + saved_path
    kiv = Kiv(program, project, folder)
    os.remove(kiv.file)
    kiv.file = project
    try:
        kiv.start("--edit")
        os.environ["PATH"] = saved_path

        def inked_rows(capture):
            """The tree's rows of 24 pixels under the menu bar that hold text."""
            bg = capture.at(250, MENU_BAR + 12)
            return [r for r in range(8) if any(capture.row_differs(MENU_BAR + 24 * r + y, 29, 109, bg, 60)
                                               for y in range(4, 20))]

        # The top-level patcher opens with the project; its window goes, the project's stays.
        patcher_window = wait_for(lambda: (kiv.windows_named("count") or [None])[0], "the top-level patcher's window",
                                  seconds=90)
        kiv.window = wait_for(lambda: (kiv.windows_named("Solo") or [None])[0], "the project window", seconds=90)
        kiv.request_close(patcher_window)
        wait_for(lambda: not kiv.shown(patcher_window), "the top-level patcher's window to close", seconds=60)
        wait_for(lambda: len(inked_rows(kiv.capture())) == 2, "the project's Patchers header and patcher", seconds=90)
        kiv.save_png(os.path.join(output, "project-solo.png"))
        # With no window manager here, the project window takes the focus (and draws its toolbar's
        # buttons) once given it.
        focus_window(kiv.window)
        wait_for(kiv.waits_for_events, "the program to be idle", seconds=90)
        # Add, Project, List All Items, Details, Inspector, Folder, Duplicate.
        icons = wait_for(lambda: (lambda i: i if len(i) == 7 else None)(project_toolbar_icons(kiv.capture())),
                         "the project toolbar's seven buttons", seconds=60, step=0.2)
        add, actions, _, _, inspector, show_folder, _ = icons

        click(kiv, *show_folder)
        opened = os.path.join(tools, "opened.txt")
        wait_for(lambda: os.path.exists(opened), "the desktop's opener to be started", seconds=60)
        with open(opened) as f:
            handed = f.read().strip()
        check(os.path.realpath(handed.replace("file://", "", 1)) == os.path.realpath(solo),
              "Show Project Folder handed %r, not the project's folder" % handed)

        click(kiv, *inspector)
        window = wait_for(lambda: (kiv.windows_named("Project Inspector") or [None])[0], "the Project Inspector",
                          seconds=60)
        wait_for(kiv.waits_for_events, "the program to be idle with the inspector", seconds=60)
        project_window, kiv.window = kiv.window, window
        kiv.save_png(os.path.join(output, "project-inspector.png"))
        kiv.window = project_window
        kiv.request_close(window)
        wait_for(lambda: not kiv.shown(window), "the Project Inspector to close", seconds=60)
        wait_for(kiv.waits_for_events, "the program to be idle after the inspector", seconds=60)
        focus_window(kiv.window)

        # Add Existing File, the Add menu's second entry: the open panel's pick joins the project.
        before = set(kiv.windows())
        click(kiv, *add)
        menu = wait_for(lambda: (list(set(kiv.windows()) - before) or [None])[0], "the Add menu", seconds=60)
        subprocess.run(["xdotool", "key", "Down", "Down", "Return"], check=True)
        wait_for(lambda: not kiv.shown(menu), "the Add menu to close", seconds=60)

        def open_panel():
            """The untitled open panel: the new window that shows a name field."""
            for w in set(kiv.windows()) - before:
                try:
                    if drawn_name_field(window_capture(kiv, w)):
                        return w
                except (Failure, subprocess.CalledProcessError):
                    pass  # a window gone meanwhile
            return None
        panel = wait_for(open_panel, "the open panel drawn", seconds=60, step=0.2)
        focus_window(panel)
        save_window_png(kiv, panel, os.path.join(output, "project-add-existing-panel.png"))
        # The panel starts in the session's folder, whose first entry is the file: a double click
        # on its row opens it.
        subprocess.run(["xdotool", "mousemove", "--window", panel, "75", "50", "click", "--repeat", "2", "--delay",
                        "80", "1"], check=True)
        wait_for(lambda: not kiv.shown(panel), "the open panel to close", seconds=60)
        wait_for(lambda: len(inked_rows(kiv.capture())) == 4, "the added file's header and row", seconds=60)
        wait_for(kiv.waits_for_events, "the program to be idle after adding", seconds=60)
        kiv.save_png(os.path.join(output, "project-added-existing.png"))

        # Add New File, the Add menu's first entry: a patcher named in the save panel.
        shown = len(kiv.windows())
        click(kiv, *add)
        wait_for(lambda: len(kiv.windows()) > shown, "the Add menu", seconds=60)
        subprocess.run(["xdotool", "key", "Down", "Return"], check=True)
        panel = wait_for(lambda: (kiv.windows_named("Save") or [None])[0], "the new file's save panel", seconds=60)
        focus_window(panel)
        wait_for(lambda: drawn_name_field(window_capture(kiv, panel)), "the save panel drawn", seconds=60, step=0.2)
        save_window_png(kiv, panel, os.path.join(output, "project-add-new-panel.png"))
        save_in_typed_panel(kiv, panel, "Fresh")
        wait_for(lambda: not kiv.shown(panel), "the new file's save panel to close", seconds=60)
        fresh = wait_for(lambda: (kiv.windows_named("Fresh") or [None])[0], "the new patcher's window", seconds=60)
        check(os.path.exists(os.path.join(solo, "patchers", "Fresh.kivpat")),
              "the new patcher is not in the patchers folder: %s" % sorted(os.listdir(solo)))
        kiv.request_close(fresh)
        wait_for(lambda: not kiv.shown(fresh), "the new patcher's window to close", seconds=60)
        focus_window(kiv.window)
        wait_for(lambda: len(inked_rows(kiv.capture())) == 5, "the new patcher's row", seconds=60)
        wait_for(kiv.waits_for_events, "the program to be idle after the new file", seconds=60)

        # Export as Device, the Project menu's fourth entry, enabled by the one top-level patcher.
        shown = len(kiv.windows())
        click(kiv, *actions)
        wait_for(lambda: len(kiv.windows()) > shown, "the Project menu", seconds=60)
        subprocess.run(["xdotool", "key", "Down", "Down", "Down", "Down", "Return"], check=True)
        panel = wait_for(lambda: (kiv.windows_named("Save") or [None])[0], "the export's save panel", seconds=60)
        focus_window(panel)
        wait_for(lambda: drawn_name_field(window_capture(kiv, panel)), "the export panel drawn", seconds=60, step=0.2)
        save_window_png(kiv, panel, os.path.join(output, "project-export-panel.png"))
        # The field offers the project's name, though a folder beside the project bears it.
        check(name_field_inked(window_capture(kiv, panel)), "the export panel's name field is empty")
        device = os.path.join(folder, "Solo device")
        save_in_typed_panel(kiv, panel, device)
        wait_for(lambda: not kiv.shown(panel), "the export's save panel to close", seconds=60)
        wait_for(lambda: os.path.exists(device + ".aqvd") and os.path.getsize(device + ".aqvd") > 0,
                 "the exported device Solo device.aqvd", seconds=60)
        wait_for(lambda: "exporting as Audio Effect" in kiv.output(), "the word that no device type is set",
                 seconds=60)
        wait_for(kiv.waits_for_events, "the program to be idle after the export", seconds=60)

        # Deconsolidate, the menu's second entry: items found nowhere else stay in their folders.
        project_menu_choose(kiv, actions, 2)
        wait_for(lambda: not os.path.exists(os.path.join(solo, "_ConsolidateTemp")), "deconsolidation to end",
                 seconds=60)
        for name in ("count.kivpat", "Fresh.kivpat"):
            check(os.path.exists(os.path.join(solo, "patchers", name)), "deconsolidation lost %s" % name)
        check(os.path.exists(outside), "deconsolidation lost the added file")
        check(len(inked_rows(kiv.capture())) == 5, "deconsolidation changed the tree's rows")
        check(kiv.process.poll() is None, "kiv ended with the project's commands:\n" + kiv.output())
    finally:
        os.environ["PATH"] = saved_path
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_lesson(program, examples, output):
    """A patch sends the application "openlesson" with a lesson file beside it: the lesson's start
    patcher opens as the untitled work patcher "lesson Wires" in a window of its own, with the
    lesson window in its sidebar; without a movie player box class that window says so; its first
    update records the one-step lesson as completed in the calendar file; a lesson file that does
    not read is reported."""
    folder = temp_folder()
    with open(os.path.join(folder, "wires_start.kivpat"), "w") as f:
        f.write(open(os.path.join(examples, "count.kivpat")).read())
    with open(os.path.join(folder, "wires.kivlesson"), "w") as f:
        json.dump({"metadata": {"title": "Wires", "id": "wires", "description": "Join two boxes"},
                   "files": {"start_patcher": "wires_start.kivpat", "movie": "wires.mov"},
                   "steps": [{"start": "0:01", "description": "Join two boxes"}]}, f)
    with open(os.path.join(folder, "broken.kivlesson"), "w") as f:
        f.write("{ not a lesson")
    boxes = []
    for i, name in enumerate(("wires", "broken")):
        boxes += [{"box": {"id": "obj-%d" % (3 * i + 1), "kivclass": "newobj", "text": "loadbang",
                           "patching_rect": [20.0, 40.0 + 40 * i, 70.0, 22.0]}},
                  {"box": {"id": "obj-%d" % (3 * i + 2), "kivclass": "newobj", "text": "t 1",
                           "patching_rect": [100.0, 40.0 + 40 * i, 40.0, 22.0]}},
                  {"box": {"id": "obj-%d" % (3 * i + 3), "kivclass": "newobj",
                           "text": "if $i1 == 1 then send kiv openlesson %s.kivlesson" % name,
                           "patching_rect": [150.0, 40.0 + 40 * i, 300.0, 22.0]}}]
    lines = [{"patchline": {"source": ["obj-%d" % (a + k), 0], "destination": ["obj-%d" % (a + k + 1), 0]}}
             for a in (1, 4) for k in (0, 1)]
    opener = os.path.join(folder, "opener.kivpat")
    with open(opener, "w") as f:
        json.dump({"patcher": {"fileversion": 1, "rect": [40.0, 40.0, 480.0, 200.0], "boxes": boxes, "lines": lines}}, f)
    kiv = Kiv(program, opener, folder).start()
    try:
        wait_for(lambda: kiv.windows_named("lesson Wires"), "the lesson's work patcher window", seconds=60)
        wait_for(lambda: "lesson broken.kivlesson: can't open" in kiv.output(), "the broken lesson reported",
                 seconds=30)
        wait_for(lambda: "lesson wires.kivlesson: no movie player" in kiv.output(), "the missing movie player said",
                 seconds=30)

        def recorded(word):
            """The calendar file under the run's home names the lesson file and the word."""
            for root, _, files in os.walk(os.environ["HOME"]):
                if "kivcalendar.json" in files:
                    with open(os.path.join(root, "kivcalendar.json")) as f:
                        text = f.read()
                        if "wires.kivlesson" in text and word in text:
                            return True
            return False
        wait_for(lambda: recorded("lesson"), "the calendar to record the lesson", seconds=30)
        wait_for(lambda: recorded("completed_lesson"), "the calendar to record the completion", seconds=30)
        wait_for(kiv.waits_for_events, "the program to settle", seconds=60)
        save_png(kiv.windows_named("lesson Wires")[0], os.path.join(output, "lesson_window.png"))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def calendar_text():
    """The text of the calendar file under the run's home ("" without one)."""
    for root, _, files in os.walk(os.environ["HOME"]):
        if "kivcalendar.json" in files:
            with open(os.path.join(root, "kivcalendar.json")) as f:
                return f.read()
    return ""


def case_lessonwindow(program, examples, output):
    """A movie lesson opened with the movie player, text and button box classes of a package: its
    lesson window in the work patcher's sidebar shows the heading, the start prompt and the time;
    a real click on its play button starts the movie and the counter shows the first step; autostop
    pauses at the step's stop, play goes on to the last step (the completion recorded), the movie's
    end shows the completion popup, which follows a drag of its title bar, and its "Close" button
    closes the work patcher."""
    folder = temp_folder()
    linked = program_with_package(program, folder, os.path.join(output, "outside"), "Outside")
    with open(os.path.join(folder, "film_start.kivpat"), "w") as f:
        f.write(open(os.path.join(examples, "count.kivpat")).read())
    with open(os.path.join(folder, "film.kivlesson"), "w") as f:
        json.dump({"metadata": {"title": "Film", "id": "film", "description": "Watch and join"},
                   "files": {"start_patcher": "film_start.kivpat", "movie": "film.mov"},
                   "steps": [{"start": 0, "stop": "0:03", "description": "Watch", "comment": "Look first"},
                             {"start": "0:04", "description": "Join two boxes", "comment": "Now join"}]}, f)
    boxes = [{"box": {"id": "obj-1", "kivclass": "newobj", "text": "loadbang", "patching_rect": [20.0, 40.0, 70.0, 22.0]}},
             {"box": {"id": "obj-2", "kivclass": "newobj", "text": "t 1", "patching_rect": [100.0, 40.0, 40.0, 22.0]}},
             {"box": {"id": "obj-3", "kivclass": "newobj", "text": "if $i1 == 1 then send kiv openlesson film.kivlesson",
                      "patching_rect": [150.0, 40.0, 300.0, 22.0]}}]
    lines = [{"patchline": {"source": ["obj-%d" % k, 0], "destination": ["obj-%d" % (k + 1), 0]}} for k in (1, 2)]
    opener = os.path.join(folder, "opener.kivpat")
    with open(opener, "w") as f:
        json.dump({"patcher": {"fileversion": 1, "rect": [40.0, 40.0, 480.0, 200.0], "boxes": boxes, "lines": lines}}, f)
    kiv = Kiv(linked, opener, folder).start()
    try:
        wait_for(lambda: kiv.windows_named("lesson Film"), "the lesson's work patcher window", seconds=60)
        for text in ("Watch and join", "Click the \u25b6 Buton to Start the Lesson", "00:00 / 00:08"):
            wait_for(lambda: "comment shows: " + text in kiv.output(), "the lesson window to show " + text, seconds=30)
        wait_for(kiv.waits_for_events, "the program to settle", seconds=60)
        window = kiv.windows_named("lesson Film")[0]
        places = []

        def settled():
            """The movie box's left and bottom edges, the same in two captures in a row (the
            sidebar may still be opening)."""
            picture = Capture(save_png(window, os.path.join(output, "lessonwindow.png")))
            movie = [(x, y) for y in range(0, picture.height, 2) for x in range(0, picture.width, 2)
                     if not picture.differs(x, y, (26, 51, 179), 12)]
            places.append((min(x for x, _ in movie), max(y for _, y in movie)) if movie else None)
            return len(places) >= 2 and places[-1] is not None and places[-1] == places[-2]
        wait_for(settled, "the movie box drawn in the sidebar, in place", seconds=60, step=0.5)
        # The play button: 50 from the movie's left edge, 24 below it, 42 across.
        left, bottom = places[-1]
        def click_play():
            subprocess.run(["xdotool", "mousemove", "--window", window, str(left + 50 + 21), str(bottom + 2 + 24 + 21),
                            "sleep", "0.3", "click", "1", "sleep", "0.3", "mousemove", "0", "0"], check=True)
        click_play()
        for text in ("imovie resume", "comment shows: Step 1 / 2", "comment shows: Look first"):
            wait_for(lambda: text in kiv.output(), "the lesson to start: " + text, seconds=30)
        # The movie (twice as fast as the clock) reaches the first step's stop: autostop pauses it there.
        wait_for(lambda: "imovie pause" in kiv.output(), "autostop at the first step's stop", seconds=30)
        check("Step 2 / 2" not in kiv.output(), "the lesson went on past a stop:\n" + kiv.output())
        wait_for(kiv.waits_for_events, "the program to settle", seconds=60)
        save_png(window, os.path.join(output, "lessonwindow_started.png"))
        # Play at the stop goes on to the next step, the last: its start, and the completion recorded.
        click_play()
        for text in ("imovie pos 0.500", "comment shows: Step 2 / 2", "comment shows: Now join"):
            wait_for(lambda: text in kiv.output(), "the next step: " + text, seconds=30)
        wait_for(lambda: "completed_lesson" in calendar_text(), "the calendar to record the completion", seconds=30)
        # At the movie's end autostop pauses it again and the completion popup shows.
        wait_for(lambda: kiv.output().count("imovie pause") >= 2, "autostop at the movie's end", seconds=30)
        wait_for(lambda: "comment shows: without saving your patcher" in kiv.output(), "the completion popup",
                 seconds=30)
        wait_for(kiv.waits_for_events, "the program to settle", seconds=60)
        save_png(window, os.path.join(output, "lessonwindow_completed.png"))
        # Its "Close" button (146, 42, 99 x 26 in the popup) closes the work patcher without asking.
        def popups():
            """The program's unnamed windows of the completion popup's size."""
            found = []
            for w in kiv.windows():
                shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], capture_output=True,
                                       text=True).stdout
                if "WIDTH=385\n" in shape and "HEIGHT=142\n" in shape:
                    found.append(w)
            return found
        popup = wait_for(lambda: popups()[0] if popups() else None, "the completion popup's window", seconds=30)

        def place(w):
            shape = dict(line.split("=", 1) for line in subprocess.run(
                ["xdotool", "getwindowgeometry", "--shell", w], capture_output=True, text=True).stdout.split())
            return int(shape["X"]), int(shape["Y"])
        # Dragged by its title bar, the popup follows the pointer.
        start = place(popup)
        subprocess.run(["xdotool", "mousemove", "--window", popup, "60", "10", "sleep", "0.3", "mousedown", "1",
                        "sleep", "0.2", "mousemove_relative", "--", "-50", "75", "sleep", "0.2",
                        "mousemove_relative", "--", "-50", "75", "sleep", "0.2", "mouseup", "1", "sleep", "0.3",
                        "mousemove", "0", "0"], check=True)
        wait_for(lambda: place(popup) == (start[0] - 100, start[1] + 150), "the popup dragged by 100 left and 150 down",
                 seconds=30)
        subprocess.run(["xdotool", "mousemove", "--window", popup, "195", "55", "sleep", "0.3", "click", "1",
                        "sleep", "0.3", "mousemove", "0", "0"], check=True)
        wait_for(lambda: not kiv.windows_named("lesson Film"), "the work patcher to close", seconds=30)
        wait_for(kiv.waits_for_events, "the program to settle", seconds=60)
        check(not popups(), "the completion popup outlived its lesson")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_plugineditor(program, examples, output):
    """A plug-in's editor window, opened by the audio engine (a stand-in hosting a real LV2 gain
    plug-in), closes on a close request from outside (WM_DELETE_WINDOW): the wrapper's clients
    hear "windowclosing" once, and then the wrapper gives no editor component. The patcher's
    window stays."""
    folder = temp_folder()
    linked = program_in(program, folder)
    os.makedirs(os.path.join(folder, "lib"))
    shutil.copyfile(os.environ["KIV_TEST_EDITOR_ENGINE"], os.path.join(folder, "lib", "KivAudioAPI.so"))
    kiv = Kiv(linked, os.path.join(examples, "count.kivpat"), folder).start()
    try:
        check("editor open" in kiv.output(), "the engine opened no editor:\n" + kiv.output())
        editor = wait_for(lambda: kiv.windows_named("Simple amplifier"), "the plug-in's editor window")[0]
        check("WM_DELETE_WINDOW" in kiv.protocols(editor),
              "the editor window does not take close requests: WM_PROTOCOLS is %s" % kiv.protocols(editor))
        kiv.request_close(editor)
        wait_for(lambda: not kiv.shown(editor), "the editor window to close", seconds=30)
        wait_for(lambda: "editor after the close: " in kiv.output(), "the client's check after the close", seconds=30)
        wait_for(kiv.waits_for_events, "the program to wait for events after the close", seconds=30)
        lines = kiv.output().splitlines()
        check(lines.count("windowclosing 1") == 1 and not any(l.startswith("windowclosing 2") for l in lines),
              "the clients did not hear windowclosing exactly once:\n" + kiv.output())
        check("editor after the close: none" in lines, "the wrapper still gives a component:\n" + kiv.output())
        check(kiv.shown(kiv.window), "closing the editor closed the patcher's window")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_tour(program, examples, output):
    """A patch sends the application "showtour" with a tour file beside it: the tour window opens
    at the tour's size and title; its opaque first stop shows the stop patcher in the middle of
    the tour's background dimmed by the overlay; a click on the stop's "next" button slides in the
    transparent second stop, whose background the window takes, dimmed but for the hole of the
    stop's mask; its "end" button closes the tour window while kiv runs on."""
    folder = temp_folder()
    # The first stop is all button; the second has its button on the left and a mask on the right.
    for name, boxes in (("tour_one.kivpat", [("tourbutton", "identifier", "next", 0.0, 200.0)]),
                        ("tour_two.kivpat", [("tourbutton", "identifier", "end", 0.0, 100.0),
                                             ("tourmask", "command", "", 100.0, 100.0)])):
        stop = [{"box": {"id": "obj-%d" % i, "kivclass": cls, key: value, "patching_rect": [x, 0.0, w, 100.0]}}
                for i, (cls, key, value, x, w) in enumerate(boxes, 1)]
        with open(os.path.join(folder, name), "w") as f:
            json.dump({"patcher": {"fileversion": 1, "classnamespace": "box", "rect": [0.0, 0.0, 200.0, 100.0],
                                   "boxes": stop, "lines": []}}, f)
    with open(os.path.join(folder, "demo.kivtour"), "w") as f:
        json.dump({"title": "Guided Demo", "size": [480, 360], "overlaycolor": [0.0, 0.0, 0.0, 0.5],
                   "bgcolor": [1.0, 0.0, 0.0, 1.0],
                   "stops": [{"id": "one", "patcher": "tour_one.kivpat", "opaque": 1},
                             {"id": "two", "patcher": "tour_two.kivpat"}]}, f)
    boxes = [{"box": {"id": "obj-1", "kivclass": "newobj", "text": "loadbang", "patching_rect": [20.0, 40.0, 70.0, 22.0]}},
             {"box": {"id": "obj-2", "kivclass": "newobj", "text": "t 1", "patching_rect": [100.0, 40.0, 40.0, 22.0]}},
             {"box": {"id": "obj-3", "kivclass": "newobj", "text": "if $i1 == 1 then send kiv showtour demo.kivtour",
                      "patching_rect": [150.0, 40.0, 300.0, 22.0]}}]
    lines = [{"patchline": {"source": ["obj-%d" % k, 0], "destination": ["obj-%d" % (k + 1), 0]}} for k in (1, 2)]
    opener = os.path.join(folder, "opener.kivpat")
    with open(opener, "w") as f:  # placed clear of the tour window, which opens at the screen's corner
        json.dump({"patcher": {"fileversion": 1, "rect": [700.0, 560.0, 480.0, 200.0], "boxes": boxes,
                               "lines": lines}}, f)
    kiv = Kiv(program, opener, folder).start()
    try:
        tour = wait_for(lambda: (kiv.windows_named("Guided Demo") or [None])[0], "the tour window", seconds=60)
        kiv.window = tour
        name = subprocess.run(["xdotool", "getwindowname", tour], capture_output=True, text=True).stdout.strip()
        check(name == "Guided Demo", "the tour window's title, as the tour file gives it: %r" % name)
        _, _, width, height = window_geometry(tour)
        check(width == 480, "the tour window is %dx%d" % (width, height))

        def corner():
            return capture_of(tour).at(4, height - 4)
        wait_for(lambda: same(corner(), (128, 0, 0), 12), "the tour's red background, dimmed", seconds=30)
        save_png(tour, os.path.join(output, "tour_first_stop.png"))
        middle = capture_of(tour).at(width // 2, height // 2)
        check(min(middle) > 180, "the first stop's patcher, not dimmed, in the middle: %s" % (middle,))
        wait_for(kiv.waits_for_events, "kiv idle at the first stop", seconds=30)
        click(kiv, width // 2, height // 2)

        def second_stop():
            """The window takes the transparent stop's background, not red: whole in the mask's
            hole, dimmed elsewhere, over the stop's button too."""
            c = capture_of(tour)
            hole, k, button = c.at(width // 2 + 50, height // 2), c.at(4, height - 4), c.at(width // 2 - 50, height // 2)
            return min(hole) > 180 and same(k, tuple(v // 2 for v in hole), 12) and same(button, k)
        try:
            wait_for(second_stop, "the second stop's background in the window", seconds=30)
        except Failure:
            save_png(tour, os.path.join(output, "tour_failed.png"))
            raise
        wait_for(kiv.waits_for_events, "kiv idle at the second stop", seconds=30)
        save_png(tour, os.path.join(output, "tour_second_stop.png"))
        click(kiv, width // 2 - 50, height // 2)
        wait_for(lambda: not kiv.windows_named("Guided Demo"), "the tour window to close", seconds=30)
        check(kiv.process.poll() is None, "kiv ended with the tour:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)

def main():
    global OUTPUT
    OUTPUT = sys.argv[3]
    return run_case({"load": case_load, "headless": case_headless, "reopen": case_reopen,
                     "subpatcher": case_subpatcher, "close": case_close, "huge": case_huge,
                     "deleted": case_deleted, "texts": case_texts, "ports": case_ports, "openparent": case_openparent,
                     "tabs": case_tabs, "project": case_project, "projectcommands": case_projectcommands,
                     "interfaceboxes": case_interfaceboxes, "lesson": case_lesson,
                     "plugineditor": case_plugineditor, "lessonwindow": case_lessonwindow, "tour": case_tour})


if __name__ == "__main__":
    sys.exit(main())
