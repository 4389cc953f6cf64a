"""Clicks that open or change something in a kiv window, with real X input (xdotool): a box's
circle button and circle menu and an embedded patcher box's context menu, a colour
well and its popup, the error bar's text and close button, a preset box's slots, the links
of a markup box, the inspector's check boxes and hint bubbles, the rows of chooser boxes, a
close-button box, the toolbar search field of an edited patcher, a print box's popup, the
error bar's link after a save that added the file to the search path, and the sections of a
reference sidebar box.

    test_kiv_clicks.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import collections
import json
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Capture, Failure, Kiv, check, load_patcher, boxes_by_id, save_png, temp_folder, unlocked_copy, wait_for
from test_kiv_menus import inspector_drawn, press, ready_for_keys
from test_kiv_windows import click, same

HERE = os.path.dirname(os.path.abspath(__file__))
# The error bar's gradient runs between these two colours; it is 26 pixels deep.
BAR_TOP, BAR_BOTTOM = (255, 242, 182), (250, 231, 147)
BAR = 26
INK = 90  # text ink is darker than this in every channel


# The colour popup with its caption line: 204 wide, 247 + 39 high, 4 pixels under its well.
POPUP_WIDTH, POPUP_HEIGHT, POPUP_OFFSET = 204, 286, 4
GRID_TOP = 39 + 164  # the palette grid's top in the popup with its caption line


def geometry(window):
    """A window's place and size on the screen (x, y, width, height)."""
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in r.stdout.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def other_windows(kiv):
    """The program's shown windows other than the patcher's: popups and bubbles."""
    return [p for p in kiv.windows() if p != kiv.window]


def capture_window(window, path):
    """A window's pixels (PPM), kept as a PNG at the path."""
    return save_png(window, path)


def box_menus_patcher(folder):
    """An unlocked patcher with an object box and an embedded patcher box: its path and rects."""
    document = {"patcher": {"fileversion": 1, "classnamespace": "box", "rect": [40.0, 40.0, 500.0, 360.0],
                            "locked": 0, "boxes": [
        {"box": {"id": "obj-1", "kivclass": "newobj", "numinlets": 1, "numoutlets": 2,
                 "patching_rect": [40.0, 150.0, 80.0, 22.0], "text": "trigger b b"}},
        {"box": {"id": "obj-2", "kivclass": "bpatcher", "embed": 1, "numinlets": 0, "numoutlets": 0,
                 "patching_rect": [240.0, 150.0, 120.0, 80.0],
                 "patcher": {"fileversion": 1, "rect": [0, 0, 120, 80], "boxes": [], "lines": []}}}],
        "lines": []}}
    path = os.path.join(folder, "box_menus.kivpat")
    with open(path, "w") as f:
        json.dump(document, f)
    return path


def case_boxmenus(program, examples, output):
    """In an unlocked patcher of the editing environment the pointer resting on a box's left edge
    shows the box's circle button; a click on it opens the circle menu, whose Inspector item opens
    the box's inspector. Locked (Ctrl-E), a right click on an embedded patcher box opens its
    context menu, whose "New View" item opens a window of the embedded patcher."""
    folder = temp_folder()
    kiv = Kiv(program, box_menus_patcher(folder), folder).start("--edit")
    try:
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        x, y, w, h = boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"]
        edge = (x + 3, MENU_BAR + y + h / 2)
        away = kiv.capture()
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(int(edge[0])), str(int(edge[1]))],
                       check=True)
        # The button is a dark circle over the box's left edge, left of the box.
        wait_for(lambda: kiv.capture().differs(x - 3, edge[1], away.at(x - 3, edge[1])),
                 "the circle button beside the box", seconds=30)
        kiv.save_png(os.path.join(output, "circle-button.png"))
        before = set(kiv.windows())
        subprocess.run(["xdotool", "click", "1"], check=True)
        menu = wait_for(lambda: list(set(kiv.windows()) - before), "the circle menu", seconds=30)[0]
        capture_window(menu, os.path.join(output, "circle-menu.png"))
        # Its items under the header: Inspector first.
        subprocess.run(["xdotool", "mousemove", "--window", menu, "30", "42", "sleep", "0.3", "click", "1",
                        "mousemove", "0", "0"], check=True)
        inspector = wait_for(lambda: kiv.windows_named("nspector"), "Inspector in the circle menu to open it",
                             seconds=30)[0]
        check(menu not in kiv.windows(), "the circle menu stayed open")
        subprocess.run(["xdotool", "windowclose", inspector], check=False)
        wait_for(lambda: inspector not in kiv.windows(), "the inspector to close", seconds=30)

        bx, by, bw, bh = boxes_by_id(load_patcher(kiv.file))["obj-2"]["patching_rect"]
        subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window, "key", "ctrl+e"], check=True)
        wait_for(kiv.waits_for_events, "Ctrl-E to be handled", seconds=30)
        before = set(kiv.windows())
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(int(bx + bw / 2)),
                        str(int(MENU_BAR + by + bh / 2)), "sleep", "0.3", "click", "3"], check=True)
        menu = wait_for(lambda: list(set(kiv.windows()) - before), "the embedded patcher's context menu",
                        seconds=30)[0]
        capture_window(menu, os.path.join(output, "box-context-menu.png"))
        _, _, _, mh = geometry(menu)
        # Two items: the second, "New View", in the lower half.
        subprocess.run(["xdotool", "mousemove", "--window", menu, "30", str(mh * 3 // 4), "sleep", "0.3", "click",
                        "1", "mousemove", "0", "0"], check=True)
        wait_for(lambda: set(kiv.windows_named("[bpatcher]")) - before,
                 "New View in the context menu to open a window of the embedded patcher", seconds=30)
        check(menu not in kiv.windows(), "the context menu stayed open")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_colourwell(program, examples, output):
    """A click on a colour well shows its popup in a window of its own under the well, without a
    console error (its hidden cords all reach an inlet); a second click on the well closes it."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "colour_well.kivpat"), folder).start()
    try:
        x, y, w, h = boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"]
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        wx, wy, _, _ = geometry(kiv.window)

        def popups():
            return other_windows(kiv)
        click(kiv, x + w / 2, MENU_BAR + y + h / 2)
        popup = wait_for(popups, "the popup's window", seconds=30)[0]
        wait_for(kiv.waits_for_events, "the click to be handled", seconds=30)
        kiv.save_png(os.path.join(output, "colour-well-clicked.png"))
        shown = geometry(popup)
        # Centred under the well, kept on the screen.
        expected = (max(0, int(wx + x + w / 2 - POPUP_WIDTH / 2)), int(wy + MENU_BAR + y + h + POPUP_OFFSET),
                    POPUP_WIDTH, POPUP_HEIGHT)
        check(shown == expected, "the popup's window is at %s, not %s" % (shown, expected))
        ppm = capture_window(popup, os.path.join(output, "colour-popup.png"))
        # The palette grid's swatches show in its lower part (30 cells under the opacity slider).
        capture = Capture(ppm)
        background = capture.at(POPUP_WIDTH - 1, 1)
        drawn = [(px, py) for px in range(3, 201) for py in range(GRID_TOP, GRID_TOP + 58)
                 if capture.differs(px, py, background, 20)]
        check(len(drawn) > 300, "the popup shows no palette grid (%d pixels drawn)" % len(drawn))
        check(popups() == [popup], "more than one popup window: %s" % popups())

        click(kiv, x + w / 2, MENU_BAR + y + h / 2)
        wait_for(lambda: not popups(), "the popup's window to close on a second click", seconds=30)
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    check("out of range" not in kiv.output(), "the click reported errors:\n" + kiv.output())
    shutil.rmtree(folder)


def shift_click(kiv, x, y):
    """A click of the left button with shift held."""
    subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(int(x)), str(int(y)), "sleep", "0.3",
                    "keydown", "shift", "click", "1", "keyup", "shift", "sleep", "0.3", "mousemove", "0", "0"],
                   check=True)


def case_preset(program, examples, output):
    """In the locked window a click on a preset box's stored slot recalls it; a click on an empty
    slot does nothing; a shift-click stores the slot and sends its number."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "preset_slots.kivpat"), folder).start()
    try:
        x, y, _, _ = boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"]
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)

        # Slot n's square starts at 4 + 12 (n - 1) from the box's corner, 8 pixels wide.
        def slot(n):
            return x + 8 + 12 * (n - 1), MENU_BAR + y + 8
        click(kiv, *slot(5))
        click(kiv, *slot(2))
        wait_for(lambda: "recalled: 2" in kiv.output(), "slot 2 to be recalled:\n" + kiv.output(), seconds=30)
        check("a: 1 2" in kiv.output(), "slot 2's record was not sent:\n" + kiv.output())
        check("recalled: 5" not in kiv.output(), "a click on an empty slot recalled it:\n" + kiv.output())
        shift_click(kiv, *slot(3))
        wait_for(lambda: "stored: 3" in kiv.output(), "slot 3 to be stored:\n" + kiv.output(), seconds=30)
        click(kiv, *slot(3))
        wait_for(lambda: "recalled: 3" in kiv.output(), "slot 3 to be recalled:\n" + kiv.output(), seconds=30)
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def in_bar(p):
    """Whether a pixel has a colour of the bar's gradient."""
    return p is not None and all(min(a, b) - 3 <= c <= max(a, b) + 3 for c, a, b in zip(p, BAR_TOP, BAR_BOTTOM))


def bar_rows(capture):
    """The window rows the error bar takes (its gradient at the left edge), or None."""
    rows = [y for y in range(MENU_BAR, min(capture.height, MENU_BAR + 120)) if in_bar(capture.at(2, y))]
    return rows if len(rows) >= BAR - 4 else None


def ink_columns(capture, rows, x0, x1):
    return [x for x in range(int(x0), int(x1)) for y in rows if all(c < INK for c in capture.at(x, y))]


def case_errorbar(program, examples, output):
    """A cord loop overflows the stack: its error shows in the bar over the canvas, the text
    ending before the close button. A click on the text highlights the box that reported it; a
    click on the close button takes the error away."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "stack_overflow.kivpat"), folder).start()
    try:
        def bar_shown():
            c = kiv.capture()
            return c if bar_rows(c) else None
        wait_for(bar_shown, "the error bar", seconds=30, step=0.3)
        wait_for(kiv.waits_for_events, "the bar to settle", seconds=30)
        # On a loaded machine a capture can come while the window repaints: the bar is read from
        # one that shows it.
        capture = wait_for(bar_shown, "the error bar once settled", seconds=30, step=0.3)
        rows = bar_rows(capture)
        kiv.save_png(os.path.join(output, "error-bar.png"))
        # The gradient, then a grey line along the bar's bottom row.
        top, bottom = rows[0], rows[-1] + 1
        check(bottom - top + 1 == BAR, "the bar is %d rows deep, not %d" % (bottom - top + 1, BAR))
        width = capture.width
        text = ink_columns(capture, rows, 0, width)
        check(text, "the bar shows no text")
        # The message fills the bar and is cut with an ellipsis before the close button, whose
        # square holds no text ink.
        check(max(text) > width - 2 * BAR - 40, "the message ends at %d, far from the bar's end" % max(text))
        check(not ink_columns(capture, rows, width - BAR, width), "text ink under the close button")

        boxes = [b["patching_rect"] for b in boxes_by_id(load_patcher(kiv.file)).values()]
        canvas_top = bottom + 1

        def box_pixels(c):
            return [c.at(x + dx, canvas_top + y + dy) for x, y, w, h in boxes
                    for dx in range(-3, int(w) + 3, 3) for dy in range(-3, int(h) + 3, 3)]
        plain = box_pixels(capture)
        click(kiv, 60, (top + bottom) / 2)

        def highlighted():
            now = box_pixels(kiv.capture())
            return sum(1 for a, b in zip(plain, now) if not same(a, b, 10)) > 20
        wait_for(highlighted, "the erring box to be highlighted", seconds=10, step=0.05)
        check(bar_rows(kiv.capture()), "a click on the text took the error away")

        click(kiv, width - BAR / 2, (top + bottom) / 2)
        wait_for(lambda: not bar_rows(kiv.capture()), "the error bar to go", seconds=20, step=0.3)
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def write_preferences(folder, preferences, user="Kiv 8"):
    """The preferences file of the run's Settings folder (of the editing environment's user folder)."""
    settings = os.path.join(folder, "Norwend", user, "Settings")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "kivpreferences.kivpref"), "w") as f:
        json.dump({"preferences": preferences}, f)


def selected_bands(capture):
    """The spans of window rows, under the menu bar, where the middle of the window is bluish (a
    selected row)."""
    def bluish(y):
        p = capture.at(capture.width * 3 // 5, y)
        return p is not None and p[2] - p[0] > 12
    rows = [y for y in range(MENU_BAR, capture.height) if bluish(y)]
    bands = []
    for y in rows:
        if bands and y == bands[-1][1] + 1:
            bands[-1][1] = y
        else:
            bands.append([y, y])
    return bands


def case_savesingletons(program, examples, output):
    """With "Add Patchers to Search Path on Save" on, Ctrl-S in the editing environment adds the
    file to the search path and the error bar says so with a link and a "Don't show again" box,
    which, ticked, keeps the choice in the simple preferences; a click on the link opens the
    Preferences window with that setting's row selected. At the next start that error is not
    shown."""
    folder = temp_folder()
    write_preferences(folder, {"savesingletons": 1})
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start("--edit")
    patcher_window = kiv.window
    try:
        ready_for_keys(kiv)
        press("ctrl+s")

        def bar_shown():
            c = kiv.capture()
            return c if bar_rows(c) else None
        wait_for(bar_shown, "the error bar after Ctrl-S:\n" + kiv.output(), seconds=30, step=0.3)
        wait_for(kiv.waits_for_events, "the bar to settle", seconds=30)
        capture = wait_for(bar_shown, "the error bar once settled", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "savesingletons-bar.png"))
        rows = bar_rows(capture)
        spans, row = link_spans(capture, (0, rows[0] - MENU_BAR, capture.width, len(rows)))
        # The link's words, left of the close button.
        check(spans and spans[-1][1] < capture.width - BAR, "no link in the bar: %s" % spans)

        # The error has a key: its "Don't show again" box lies between the link and the close
        # button. Ticked, it draws its cross, and the choice is kept under the key.
        def marks(c):
            return [(x, y) for x in range(spans[-1][1] + 8, c.width - BAR) for y in rows if not in_bar(c.at(x, y))]
        unticked = marks(capture)
        check(unticked, "no check box in the bar")
        click(kiv, min(x for x, _ in unticked) + 6, (rows[0] + rows[-1]) / 2)
        wait_for(lambda: len(marks(kiv.capture())) > len(unticked) + 6, "the check box's cross", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "savesingletons-ticked.png"))
        stored = os.path.join(folder, "Norwend", "Kiv 8", "Settings", "kivsimplepreferences.json")
        wait_for(lambda: (read_json(stored) or {}).get("savesingletons_noshow") == 1,
                 "the choice stored in %s" % stored, seconds=30, step=0.3)
        click(kiv, (spans[0][0] + spans[-1][1]) / 2, row)
        kiv.window = wait_for(lambda: [w for w in kiv.windows() if w != patcher_window],
                              "the link to open the Preferences window", seconds=30)[0]
        wait_for(kiv.waits_for_events, "the window to settle", seconds=30)
        # The setting's row, far down the list of preferences, is selected and scrolled into view:
        # one band of the selection's bluish colour a row deep, with the row's text in it.
        bands = wait_for(lambda: (lambda b: b if len(b) == 1 else None)(selected_bands(kiv.capture())),
                         "one selected row in the Preferences window", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "savesingletons-preferences.png"))
        top, bottom = bands[0]
        check(14 <= bottom - top + 1 <= 30, "the selected band is %d rows deep" % (bottom - top + 1))
        shot = kiv.capture()
        ink = sum(1 for x in range(4, shot.width // 2) for y in range(top, bottom + 1) if max(shot.at(x, y)) < INK)
        check(ink > 20, "the selected row shows no text")
        check(kiv.process.poll() is None, "kiv ended after the click:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))

    # At the next start the choice holds. The next start reads the settings kept at quit, here in
    # a data folder of its own whose file is not on the search path yet. A cord loop's error is in
    # the bar; a save adds the file to the search path behind it, and when the loop's error is
    # closed the bar goes, as the search-path error (which a save without the choice shows, above)
    # is not to be shown.
    settings = os.path.join("Norwend", "Kiv 8", "Settings")
    again = temp_folder()
    os.makedirs(os.path.join(again, settings))
    for kept in ("kivsimplepreferences.json", "kivpreferences.kivpref"):
        shutil.copy(os.path.join(folder, settings, kept), os.path.join(again, settings, kept))
    shutil.rmtree(folder)
    loop = os.path.join(again, "stack_overflow.kivpat")
    shutil.copy(os.path.join(HERE, "stack_overflow.kivpat"), loop)
    kiv = Kiv(program, loop, again).start("--edit")
    try:
        ready_for_keys(kiv)
        rows = wait_for(lambda: bar_rows(kiv.capture()), "the loop's error in the bar", seconds=30, step=0.3)
        saved = os.stat(loop).st_mtime_ns
        press("ctrl+s")
        wait_for(lambda: os.path.exists(loop) and os.stat(loop).st_mtime_ns != saved, "the loop saved", seconds=30)
        wait_for(kiv.waits_for_events, "the save to be handled", seconds=30)
        check(bar_rows(kiv.capture()), "the loop's error went with the save")
        click(kiv, kiv.capture().width - BAR / 2, (rows[0] + rows[-1]) / 2)
        try:
            wait_for(lambda: not bar_rows(kiv.capture()), "the bar to go, with the search-path error not shown",
                     seconds=30, step=0.3)
        finally:
            kiv.save_png(os.path.join(output, "savesingletons-suppressed.png"))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(again)


def read_json(path):
    """The JSON value in a file, or None while the file is missing or not whole."""
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def link_spans(capture, rect):
    """The column spans of link ink (blue) in a box's rectangle, left to right, and the row
    through their middle."""
    x, y, w, h = (int(v) for v in rect)
    blue = [(px, py) for px in range(x, x + w) for py in range(MENU_BAR + y, MENU_BAR + y + h)
            if (lambda p: p is not None and p[2] > 180 and p[0] < 90 and p[1] < 90)(capture.at(px, py))]
    if not blue:
        return [], 0
    columns = sorted({px for px, _ in blue})
    spans = [[columns[0], columns[0]]]
    for px in columns[1:]:
        if px - spans[-1][1] > 6:
            spans.append([px, px])
        else:
            spans[-1][1] = px
    rows = sorted(py for _, py in blue)
    return spans, rows[len(rows) // 2]


def blank_of_link(capture, rect):
    """The columns of the widest gap without ink inside the one link of a box, and the row through
    the link; ink is looked for above that row, clear of the link's underline."""
    spans, row = link_spans(capture, rect)
    check(len(spans) == 1, "not one link in the box: %s" % spans)
    x, y, w, h = (int(v) for v in rect)
    inked = {px for px in range(spans[0][0], spans[0][1] + 1) for py in range(MENU_BAR + y, row + 1)
             if (lambda p: p is not None and p[2] > 180 and p[0] < 90 and p[1] < 90)(capture.at(px, py))}
    gaps, start = [], None
    for px in range(spans[0][0], spans[0][1] + 1):
        if px not in inked and start is None:
            start = px
        elif px in inked and start is not None:
            gaps.append((start, px - 1))
            start = None
    check(gaps, "no blank inside the link")
    return max(gaps, key=lambda g: g[1] - g[0]), row


def case_markup(program, examples, output):
    """A markup box shows its text with three links in the link colour. A click on the first sends
    its target out of the box's outlet to a print box; one on the second sends its message to the
    receiver it names; one on the third sets another markup box's text, which then shows bold. A
    click on the blank between the words of a link is a click on that link."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "markup_links.kivpat"), folder).start()
    try:
        boxes = boxes_by_id(load_patcher(kiv.file))
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        spans, row = wait_for(lambda: (lambda s: s if len(s[0]) == 3 else None)(link_spans(kiv.capture(),
                              boxes["obj-1"]["patching_rect"])), "three links in the link colour", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "markup-links.png"))
        x, y, w, h = (int(v) for v in boxes["obj-6"]["patching_rect"])
        before = kiv.capture()
        lower = [before.at(px, MENU_BAR + py) for px in range(x, x + w) for py in range(y, y + h)]

        click(kiv, (spans[0][0] + spans[0][1]) / 2, row)
        wait_for(lambda: "link: open foo" in kiv.output(), "the first link's message:\n" + kiv.output(), seconds=30)
        click(kiv, (spans[1][0] + spans[1][1]) / 2, row)
        wait_for(lambda: "heard: hello 7" in kiv.output(), "the second link's message:\n" + kiv.output(), seconds=30)
        check(kiv.output().count("link:") == 1, "the second link also went out of the outlet:\n" + kiv.output())
        # Plain text between the links is not a link.
        click(kiv, (spans[0][1] + spans[1][0]) / 2, row)
        click(kiv, (spans[2][0] + spans[2][1]) / 2, row)

        def changed():
            now = kiv.capture()
            after = [now.at(px, MENU_BAR + py) for px in range(x, x + w) for py in range(y, y + h)]
            return sum(1 for a, b in zip(lower, after) if not same(a, b, 30)) > 100
        wait_for(changed, "the second markup box to show its new text", seconds=30, step=0.2)
        wait_for(kiv.waits_for_events, "the window to settle", seconds=30)
        kiv.save_png(os.path.join(output, "markup-set.png"))
        check(kiv.output().count("link:") == 1 and kiv.output().count("heard:") == 1,
              "a click between links sent something:\n" + kiv.output())
        check("parsing error" not in kiv.output(), "the text did not parse:\n" + kiv.output())

        (left, right), row = blank_of_link(kiv.capture(), boxes["obj-7"]["patching_rect"])
        click(kiv, (left + right) / 2, row)
        wait_for(lambda: "heard: spaced" in kiv.output(), "the message of a link clicked between its words:\n"
                 + kiv.output(), seconds=30)
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)

def check_boxes(capture):
    """The check boxes of a window's right two thirds, top to bottom: (centre x, centre y, ticked)
    of each, found by the top edge of its rounded outline (a grey run of 10 to 16 pixels under a
    light row) and its ink inside."""
    def grey(x, y):
        p = capture.at(x, y)
        return p is not None and max(p) < 200
    found = []
    for y in range(MENU_BAR + 1, capture.height - 16):
        x = capture.width // 3
        while x < capture.width - 30:
            run = 0
            while grey(x + run, y) and not grey(x + run, y - 1):
                run += 1
            sides = (any(grey(x - d, y + 5) for d in range(1, 4)) and
                     any(grey(x + run - 1 + d, y + 5) for d in range(1, 4)))
            if 10 <= run <= 16 and sides:
                cx, cy = x + run // 2, y + 8
                ink = sum(1 for px in range(cx - 4, cx + 5) for py in range(cy - 4, cy + 5)
                          if capture.at(px, py) is not None and max(capture.at(px, py)) < 120)
                found.append((cx, cy, ink > 4))
            x += max(run, 1)
    return found


def process_windows(kiv, width, height):
    """The program's shown windows of a size at most width by height (its temporary windows)."""
    small = []
    for w in kiv.windows():
        try:
            g = geometry(w)
        except (KeyError, ValueError):  # the window went after it was listed
            continue
        if g[2] <= width and g[3] <= height:
            small.append((w, g))
    return small


def case_inspector(program, examples, output):
    """In the inspector of a patcher, a click on an unticked check box ticks it and sets the
    patcher's setting, which Ctrl-S saves; the Setting of that row, hovered, gets its "i" button,
    and the button, hovered, its hint in a bubble below it. Unlocked, a box clicked and Ctrl-I
    open the box's inspector, where a value typed into its font size row sets the box's size
    and grows the box, which Ctrl-S saves."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start("--edit")
    patcher_window = kiv.window
    try:
        check(load_patcher(kiv.file)["tallnewobj"] == 0, "the patcher starts with Tall Object Box on")
        ready_for_keys(kiv)
        press("ctrl+i")
        kiv.window = inspector = wait_for(lambda: kiv.windows_named("nspector"), "Ctrl-I to open the inspector",
                                          seconds=30)[0]
        wait_for(lambda: inspector_drawn(kiv.capture()) and check_boxes(kiv.capture()),
                 "the inspector's check boxes", seconds=30)
        wait_for(kiv.waits_for_events, "the inspector to settle", seconds=30)
        boxes = check_boxes(kiv.capture())
        # The Basic view's first row with a check box: Tall Object Box, in the Editing section.
        x, y, ticked = boxes[0]
        check(not ticked, "the first check box is ticked: %s" % boxes)
        subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window], check=True)
        click(kiv, x, y)
        wait_for(lambda: (x, y, True) in check_boxes(kiv.capture()), "the click to tick the box", seconds=30)
        wait_for(kiv.waits_for_events, "the click to be handled", seconds=30)
        kiv.save_png(os.path.join(output, "inspector-ticked.png"))

        # The Setting of the row: its "i" button 200 ms after the pointer came, then the bubble.
        before = set(w for w, _ in process_windows(kiv, 400, 200))
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, "60", str(y)], check=True)
        button = wait_for(lambda: [g for w, g in process_windows(kiv, 20, 20) if w not in before],
                          "the info button", seconds=30)[0]
        bx, by, bw, bh = button
        subprocess.run(["xdotool", "mousemove", str(bx + bw // 2), str(by + bh // 2)], check=True)
        bubble_window, bubble = wait_for(
            lambda: [(w, g) for w, g in process_windows(kiv, 400, 200) if w not in before and g[2] > 40],
            "the hint bubble", seconds=30)[0]
        # Its arrow's tip, 3 pixels of margin under its window's top, at the button's bottom.
        check(abs(bubble[1] + 3 - (by + bh)) <= 1 and bubble[0] <= bx + bw // 2 <= bubble[0] + bubble[2],
              "the bubble %s is not below the button %s" % (bubble, button))
        wait_for(kiv.waits_for_events, "the bubble to be drawn", seconds=30)
        kiv.window = bubble_window
        shot = kiv.capture()
        kiv.save_png(os.path.join(output, "inspector-hint.png"))
        kiv.window = patcher_window
        # Text in the body, below the arrow: ink darker than the fill in its middle.
        body = [shot.at(px, py) for px in range(12, bubble[2] - 12) for py in range(16, bubble[3] - 6)]
        fill = collections.Counter(body).most_common(1)[0][0]
        ink = sum(1 for p in body if p is not None and sum(p) < sum(fill) - 150)
        check(ink > 30, "the bubble shows no text on its fill %s (%d darker pixels)" % (fill, ink))
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)

        subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window], check=True)
        press("ctrl+s")

        def saved_setting():
            try:
                return load_patcher(kiv.file).get("tallnewobj")
            except (OSError, ValueError, KeyError):
                return None
        wait_for(lambda: saved_setting() == 1, "Ctrl-S to save the setting", seconds=30)

        # The box's inspector: its attributes in one category by name, under the strip of the view
        # tabs, the font size fifth (background, color, fontface, fontname, fontsize).
        kiv.request_close(inspector)
        wait_for(lambda: not kiv.shown(inspector), "the patcher's inspector to close", seconds=30)
        box_id, box = next((i, b) for i, b in boxes_by_id(load_patcher(kiv.file)).items() if b["text"] == "print count")
        press("ctrl+e")
        x, y, w, h = box["patching_rect"]
        click(kiv, x + w / 2, MENU_BAR + y + h / 2)
        wait_for(kiv.waits_for_events, "the click on the box to be handled", seconds=30)
        press("ctrl+i")
        kiv.window = wait_for(lambda: kiv.windows_named("print inspector"), "Ctrl-I to open the box's inspector",
                              seconds=30)[0]
        wait_for(lambda: inspector_drawn(kiv.capture()), "the box's inspector to show its attributes", seconds=30)
        wait_for(kiv.waits_for_events, "the box's inspector to settle", seconds=30)
        subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window], check=True)
        kiv.double_click(300, MENU_BAR + 30 + 24 + 4 * 24 + 12)
        for key in ("ctrl+a", "2", "0", "Return"):
            press(key)
        wait_for(kiv.waits_for_events, "the typed value to be handled", seconds=30)
        kiv.save_png(os.path.join(output, "inspector-box.png"))
        kiv.window = patcher_window
        subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window], check=True)
        press("ctrl+s")

        def saved_box():
            try:
                return boxes_by_id(load_patcher(kiv.file))[box_id]
            except (OSError, ValueError, KeyError):
                return None
        saved = wait_for(lambda: (lambda b: b if b and b.get("fontsize") == 20 else None)(saved_box()),
                         "Ctrl-S to save the font size typed in the inspector", seconds=30)
        check(saved["patching_rect"][2] > w and saved["patching_rect"][3] > h,
              "the box did not grow with its font size: %s" % saved["patching_rect"])
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def row_bounds(capture, rect):
    """The window rows where a chooser's stripes change colour, down a column inside the box."""
    x, y, w, h = (int(v) for v in rect)
    px = x + w - 6
    top = MENU_BAR + y
    edges = [top]
    for py in range(top + 1, top + h):
        if not same(capture.at(px, py), capture.at(px, py - 1), 6):
            edges.append(py)
    return edges


def case_chooser(program, examples, output):
    """Two chooser boxes load four items from the file and show them in stripes. A click on a
    row sends the item then its index; with multiple selection, a click and a shift-click select
    three rows and send "selecteditems" then "selectedindices". A third box lists a file kind
    that no file of the search path is of: it finds nothing and announces 0."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "chooser_rows.kivpat"), folder).start()
    try:
        boxes = boxes_by_id(load_patcher(kiv.file))
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        single, multiple = boxes["obj-3"]["patching_rect"], boxes["obj-4"]["patching_rect"]
        # Four rows of alternating colour, then the box's background below them.
        edges = wait_for(lambda: (lambda e: e if len(e) >= 4 else None)(row_bounds(kiv.capture(), single)),
                         "the rows' stripes", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "chooser-rows.png"))
        wait_for(lambda: "kinds: populate 0" in kiv.output(), "the file kind's count:\n" + kiv.output(), seconds=30)
        row = edges[2] - edges[1]
        top = edges[0] if edges[1] - edges[0] == row else edges[1] - row
        x = single[0] + 30

        def row_y(i):
            return top + row * i + row / 2
        click(kiv, x, row_y(1))
        wait_for(lambda: "index: 1" in kiv.output(), "row 1's index:\n" + kiv.output(), seconds=30)
        out = kiv.output()
        check("item: Zebra" in out and out.index("item: Zebra") < out.index("index: 1"),
              "the item did not come before its index:\n" + out)
        click(kiv, x, row_y(3))
        wait_for(lambda: "item: kiwi" in kiv.output(), "row 3's item:\n" + kiv.output(), seconds=30)
        wait_for(kiv.waits_for_events, "the window to settle", seconds=30)
        kiv.save_png(os.path.join(output, "chooser-clicked.png"))

        mx = multiple[0] + 30
        click(kiv, mx, row_y(0))
        shift_click(kiv, mx, row_y(2))
        wait_for(lambda: "items: selecteditems apple Zebra mango" in kiv.output(),
                 "three selected items:\n" + kiv.output(), seconds=30)
        out = kiv.output()
        check("indices: selectedindices 0 1 2" in out, "no selected indices:\n" + out)
        check(out.rindex("items: selecteditems apple Zebra mango") < out.rindex("indices: selectedindices 0 1 2"),
              "the indices came before the items:\n" + out)
        wait_for(kiv.waits_for_events, "the window to settle", seconds=30)
        kiv.save_png(os.path.join(output, "chooser-multiple.png"))
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def preview_patcher(folder, gone):
    """Three choosers with the preview control: one whose player stays at its start (its poll
    never bangs it), one whose player is banged frame by frame, and one without a player, whose
    index sets autopopulate of a fourth chooser listing a folder."""
    def box(i, cls, rect, **keys):
        return {"box": dict({"id": "obj-%d" % i, "kivclass": cls, "patching_rect": rect}, **keys)}

    def chooser(i, x, names):
        items = []
        for name in names:
            items += ([","] if items else []) + [name]
        return box(i, "chooser", [x, 20.0, 200.0, 180.0], preview=1, fontsize=40.0, margin=4, items=items)

    def cord(a, outlet, b, inlet=0):
        return {"patchline": {"source": ["obj-%d" % a, outlet], "destination": ["obj-%d" % b, inlet]}}
    patcher = {"patcher": {"fileversion": 1, "rect": [40.0, 40.0, 700.0, 420.0], "boxes": [
        chooser(1, 20.0, ["one.mov", "two.mov"]),
        box(2, "newobj", [20.0, 220.0, 180.0, 22.0], text="zyt.movie 200 @automatic 1"),
        box(3, "newobj", [20.0, 260.0, 80.0, 22.0], text="print p0"),
        chooser(4, 240.0, ["a.mov", "b.mov"]),
        box(5, "newobj", [240.0, 220.0, 120.0, 22.0], text="zyt.movie 200"),
        box(6, "newobj", [240.0, 260.0, 80.0, 22.0], text="print p1"),
        chooser(7, 460.0, ["x.mov", "y.mov"]),
        box(8, "newobj", [460.0, 220.0, 50.0, 22.0], text="t b i"),
        box(9, "newobj", [460.0, 260.0, 130.0, 22.0], text="pack autopopulate 1"),
        box(10, "chooser", [460.0, 300.0, 200.0, 40.0], prefix=gone),
        box(11, "newobj", [460.0, 360.0, 80.0, 22.0], text="print listed"),
        box(12, "newobj", [600.0, 220.0, 60.0, 22.0], text="print n")],
        "lines": [cord(1, 4, 2), cord(2, 0, 3), cord(4, 4, 5), cord(5, 0, 6), cord(7, 0, 8), cord(8, 0, 9), cord(8, 1, 9, 1),
                  cord(9, 0, 10), cord(10, 5, 11), cord(7, 0, 12)]}}
    path = os.path.join(folder, "chooser_preview.kivpat")
    with open(path, "w") as f:
        json.dump(patcher, f)
    return path


def preview_ink(capture, rect, top, row, i):
    """Along the middle of row i's preview control, the runs of pixels that differ from the row's
    background (the ring's two sides with a play triangle between them, or with two pause bars),
    and the strongest difference inside the ring."""
    x = int(rect[0])
    y = int(top + row * i + row / 2)
    background = capture.at(x + int(rect[2]) - 6, y)
    runs, strongest, inside = [], 0, False
    for px in range(x, x + 4 + row + 2):
        d = max(abs(p - q) for p, q in zip(capture.at(px, y), background))
        if d > 50:
            if not inside:
                runs.append(px)
            inside = True
        else:
            inside = False
        if x + 4 + 0.3 * row <= px <= x + 4 + 0.7 * row:
            strongest = max(strongest, d)
    return len(runs), strongest


def case_preview(program, examples, output):
    """Clicks on the choosers' preview controls with real input. A click on a row's control loads
    the row into the player on the preview outlet and plays it (pause bars). On a row whose player
    is still at its start (progress 0) the next click stops it, and a third plays it again from its
    start; on a row that has moved on, a click pauses it (the player's polls and bangs stop) and
    the next resumes it. A box without a player draws its control at half strength and a click on
    it only selects the row; the row's index turns autopopulate of a box listing a folder on and
    off: it lists the folder's file, and once the folder has gone, nothing, and says so."""
    folder = temp_folder()
    gone = os.path.join(folder, "gone")
    os.makedirs(gone)
    open(os.path.join(gone, "a.txt"), "w").close()
    shutil.copytree(os.path.join(output, "..", "app", "bundles", "zyt.movie.qvo"), os.path.join(folder, "zyt.movie.qvo"))
    kiv = Kiv(program, preview_patcher(folder, gone), folder).start()
    try:
        boxes = boxes_by_id(load_patcher(kiv.file))
        still, moving, alone = (boxes[i]["patching_rect"] for i in ("obj-1", "obj-4", "obj-7"))
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        edges = wait_for(lambda: (lambda e: e if len(e) >= 3 else None)(row_bounds(kiv.capture(), still)),
                         "the rows' stripes", seconds=30, step=0.3)
        row = edges[2] - edges[1]
        top = edges[0] if edges[1] - edges[0] == row else edges[1] - row
        check(row > 40, "rows of %d pixels" % row)

        def control(rect, i):
            return rect[0] + 4 + row / 2, top + row * i + row / 2

        def glyph(rect, i, runs):
            return wait_for(lambda: (lambda g: g if g[0] == runs else None)(preview_ink(kiv.capture(), rect, top, row, i)),
                            "%s at row %d of the box at %s: %s" % ("pause bars" if runs == 4 else "a play triangle", i,
                                                                    rect[:2], preview_ink(kiv.capture(), rect, top, row, i)),
                            seconds=30, step=0.3)

        def lines(name):
            return [line for line in kiv.output().splitlines() if line.startswith(name + ": ")]

        glyph(still, 0, 3)
        kiv.save_png(os.path.join(output, "preview-shown.png"))
        # The player still at its start: play, stop, play again from the start.
        click(kiv, *control(still, 0))
        wait_for(lambda: lines("p0")[-3:] == ["p0: read one.mov", "p0: loop 0", "p0: toggleplay"],
                 "row 0 to be loaded and played:\n" + kiv.output(), seconds=30)
        playing = glyph(still, 0, 4)
        kiv.save_png(os.path.join(output, "preview-playing.png"))
        click(kiv, *control(still, 0))
        wait_for(lambda: len(lines("p0")) == 4, "the click to reach the player:\n" + kiv.output(), seconds=30)
        check(lines("p0")[-1] == "p0: toggleplay", "the stop sent %s" % lines("p0"))
        glyph(still, 0, 3)
        click(kiv, *control(still, 0))
        wait_for(lambda: len(lines("p0")) == 7, "the third click to reach the player:\n" + kiv.output(), seconds=30)
        check(lines("p0")[4:] == ["p0: read one.mov", "p0: loop 0", "p0: toggleplay"],
              "a stopped row did not start again: %s" % lines("p0"))
        glyph(still, 0, 4)

        # The banged player: play, pause (no more bangs), resume (bangs again).
        click(kiv, *control(moving, 1))
        wait_for(lambda: lines("p1")[:3] == ["p1: read b.mov", "p1: loop 0", "p1: toggleplay"],
                 "row 1 to be loaded and played:\n" + kiv.output(), seconds=30)
        wait_for(lambda: lines("p1").count("p1: bang") >= 3, "the player to be banged:\n" + kiv.output(), seconds=30)
        glyph(moving, 1, 4)
        click(kiv, *control(moving, 1))
        wait_for(lambda: lines("p1")[-1] == "p1: toggleplay", "the pause to reach the player:\n" + kiv.output(),
                 seconds=30)
        glyph(moving, 1, 3)
        wait_for(kiv.waits_for_events, "the window to settle", seconds=30)
        kiv.save_png(os.path.join(output, "preview-paused.png"))
        paused = len(lines("p1"))
        check(lines("p1")[-1] == "p1: toggleplay", "the player was banged while paused: %s" % lines("p1")[-3:])
        click(kiv, *control(moving, 1))
        wait_for(lambda: len(lines("p1")) > paused + 2, "the player to be banged again:\n" + kiv.output(), seconds=30)
        heard = lines("p1")
        check(heard[paused] == "p1: toggleplay" and "p1: read b.mov" not in heard[3:],
              "the resume sent %s" % heard[paused - 2:paused + 3])

        # No player: half strength, and a click only selects the row. Its index turns autopopulate
        # on (1) and off (0) for the folder's box; a folder gone since lists nothing.
        click(kiv, *control(alone, 1))
        wait_for(lambda: "listed: populate 1" in kiv.output(), "the folder's count:\n" + kiv.output(), seconds=30)
        faint = glyph(alone, 1, 3)
        check(faint[1] + 50 < playing[1], "the control without a player is not fainter: %s, %s" % (faint, playing))
        click(kiv, *control(alone, 0))
        wait_for(lambda: "n: 0" in kiv.output(), "row 0's index:\n" + kiv.output(), seconds=30)
        shutil.rmtree(gone)
        click(kiv, *control(alone, 1))
        wait_for(lambda: "listed: populate 0" in kiv.output(), "the gone folder's count:\n" + kiv.output(), seconds=30)
        wait_for(lambda: "no folder" in kiv.output(), "the gone folder to be reported:\n" + kiv.output(), seconds=30)
        glyph(alone, 1, 3)
        wait_for(kiv.waits_for_events, "the window to settle", seconds=30)
        kiv.save_png(os.path.join(output, "preview-alone.png"))
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_closebutton(program, examples, output):
    """A close-button box draws its circle and cross in the colours its file gives; a message
    that changes its circle's colour repaints it; a click on it leaves the program running, and
    so does the box scripted away while it shows."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "close_button.kivpat"), folder).start()
    try:
        boxes = boxes_by_id(load_patcher(kiv.file))
        x, y, w, h = (int(v) for v in boxes["obj-1"]["patching_rect"])
        y += MENU_BAR
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)

        def count(capture, colour):
            return sum(1 for px in range(x, x + w) for py in range(y, y + h) if same(capture.at(px, py), colour, 30))
        capture = wait_for(lambda: (lambda c: c if count(c, (0, 0, 255)) > 400 else None)(kiv.capture()),
                           "the blue circle", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "close-button.png"))
        # The cross runs along both diagonals through the centre, and only there.
        cx, cy = x + w / 2, y + h / 2
        inside = [(px - cx, py - cy, px, py) for px in range(x, x + w) for py in range(y, y + h)
                  if (px - cx) ** 2 + (py - cy) ** 2 < (w / 2 - 5) ** 2]
        white = [(dx, dy) for dx, dy, px, py in inside if same(capture.at(px, py), (255, 255, 255), 80)]
        falling = [p for p in white if abs(p[0] - p[1]) <= 3]
        rising = [p for p in white if abs(p[0] + p[1]) <= 3]
        check(len(falling) > 8 and len(rising) > 8, "no cross on both diagonals: %d, %d" % (len(falling), len(rising)))
        check(len(falling) + len(rising) >= len(white), "white off the diagonals: %s" % white)
        check(max(abs(p[0]) for p in white) < w / 2 - 0.3 * w + 3, "the cross reaches too far out")
        check(same(capture.at(x + w // 2, y + 3), (0, 0, 255), 30), "the circle's top is not blue")

        spans, row = wait_for(lambda: (lambda s: s if len(s[0]) == 1 else None)(link_spans(kiv.capture(),
                              boxes["obj-2"]["patching_rect"])), "the link", seconds=30, step=0.3)
        click(kiv, (spans[0][0] + spans[0][1]) / 2, row)
        capture = wait_for(lambda: (lambda c: c if count(c, (255, 0, 0)) > 400 else None)(kiv.capture()),
                           "the circle to turn red", seconds=30, step=0.3)
        check(count(capture, (0, 0, 255)) == 0, "blue is left in the circle")
        kiv.save_png(os.path.join(output, "close-button-red.png"))

        click(kiv, x + w // 2, y + 4)
        wait_for(kiv.waits_for_events, "the click to be handled", seconds=30)
        check(kiv.process.poll() is None, "kiv ended after the click:\n" + kiv.output())
        check(count(kiv.capture(), (255, 0, 0)) > 400, "the button is gone after its click")

        # The box scripted away while shown takes its button with it.
        spans, row = wait_for(lambda: (lambda s: s if len(s[0]) == 1 else None)(link_spans(kiv.capture(),
                              boxes["obj-4"]["patching_rect"])), "the second link", seconds=30, step=0.3)
        click(kiv, (spans[0][0] + spans[0][1]) / 2, row)
        wait_for(lambda: kiv.process.poll() is not None or count(kiv.capture(), (255, 0, 0)) == 0,
                 "the button to go with its box", seconds=30, step=0.3)
        check(kiv.process.poll() is None, "kiv ended when the box was deleted:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    for complaint in ("closebutton", "understand", "corrupt object"):
        check(complaint not in kiv.output(), "the run reported a problem:\n" + kiv.output())
    shutil.rmtree(folder)


def search_field(capture):
    """The toolbar search field on the row through the middle of the bottom toolbar: the row,
    the field's first and last column of its fill colour, and that colour; None before it shows."""
    y = capture.height - 18
    row = [capture.at(x, y) for x in range(capture.width)]
    runs, start = [], 0
    for x in range(1, capture.width + 1):
        if x == capture.width or row[x] != row[start]:
            runs.append((x - start, start, x - 1))
            start = x
    canvas = capture.at(capture.width // 2, capture.height // 2)
    right_half = [r for r in runs if r[1] > capture.width // 2 and not same(row[r[1]], canvas, 6)]
    if not right_half:
        return None
    _, _, right = max(right_half)  # the fill right of the placeholder
    fill = row[right]
    left = next(x for x in range(capture.width // 2, right + 1) if row[x] == fill)
    return y, left, right, fill


def case_searchfield(program, examples, output):
    """The toolbar search field of an edited patcher takes the keys only after a click into it (typing
    over the canvas, or after Tab, leaves it empty); what is typed shows with the clear button, and
    a click on that button empties the field and hides the button again."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "search_field.kivpat"), folder).start("--edit")
    try:
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        y, left, right, fill = wait_for(lambda: (lambda f: f if f and f[2] - f[1] > 100 else None)(search_field(kiv.capture())),
                                        "the search field", seconds=30, step=0.3)
        button = right - 14  # the clear button's centre, on the same row

        def ink(capture):
            return sum(1 for px in range(left, right + 1) for py in range(y - 7, y + 8) if min(capture.at(px, py)) > 200)
        before = kiv.capture()
        check(same(before.at(button, y), fill, 6), "the empty field shows a clear button")
        empty = ink(before)

        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, "300", "200", "sleep", "0.3", "key", "Tab",
                        "type", "--delay", "60", "zq"], check=True)
        wait_for(kiv.waits_for_events, "the keys to be handled", seconds=30)
        now = kiv.capture()
        check(ink(now) == empty and same(now.at(button, y), fill, 6), "the field took keys without a click")

        click(kiv, left + 40, y)
        subprocess.run(["xdotool", "type", "--delay", "60", "abc"], check=True)
        typed = wait_for(lambda: (lambda c: c if not same(c.at(button, y), fill, 30) else None)(kiv.capture()),
                         "the clear button to show", seconds=30, step=0.3)
        check(ink(typed) > empty + 30, "the typed text does not show")
        kiv.save_png(os.path.join(output, "search-field-typed.png"))

        click(kiv, button, y)
        cleared = wait_for(lambda: (lambda c: c if same(c.at(button, y), fill, 6) else None)(kiv.capture()),
                           "the clear button to go", seconds=30, step=0.3)
        check(ink(cleared) < ink(typed) - 30, "the text is left after the clear button")
        kiv.save_png(os.path.join(output, "search-field-cleared.png"))
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_printpopup(program, examples, output):
    """A key pressed in the window reaches a key box, whose print box has its popup on: the
    printed number shows in a bubble window beside the print box, which goes by itself after its
    lifetime."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "print_popup.kivpat"), folder).start()
    try:
        x, y, w, h = boxes_by_id(load_patcher(kiv.file))["obj-2"]["patching_rect"]
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        wx, wy, _, _ = geometry(kiv.window)

        def popups():
            return other_windows(kiv)
        check(not popups(), "a bubble before any key: %s" % popups())
        click(kiv, 300, MENU_BAR + 200)
        subprocess.run(["xdotool", "key", "--window", kiv.window, "a"], check=True)
        wait_for(lambda: "pressed: 97" in kiv.output(), "the key to be printed:\n" + kiv.output(), seconds=30)
        popup = wait_for(popups, "the bubble's window", seconds=30)[0]
        bx, by, bw, bh = geometry(popup)
        # Beside the print box (its screen rectangle), not over it, and close to it.
        box = (wx + x, wy + MENU_BAR + y, w, h)
        overlaps = bx < box[0] + box[2] and box[0] < bx + bw and by < box[1] + box[3] and box[1] < by + bh
        check(not overlaps, "the bubble %s covers the print box %s" % ((bx, by, bw, bh), box))
        near = bx < box[0] + box[2] + 30 and box[0] - 30 < bx + bw and by < box[1] + box[3] + 30 and box[1] - 30 < by + bh
        check(near, "the bubble %s is not beside the print box %s" % ((bx, by, bw, bh), box))
        # The light at the text's start, lit or not, and the number's ink after it (the theme's
        # text colour is close to its background: a small difference), once the new window is drawn.
        found = {}

        def bubble_drawn():
            capture = Capture(capture_window(popup, os.path.join(output, "print-popup.png")))
            background = capture.at(bw // 2, 6)
            found["light"] = [(px, py) for px in range(0, 24) for py in range(0, bh)
                              if same(capture.at(px, py), (255, 230, 128), 8) or same(capture.at(px, py), (153, 153, 153), 8)]
            found["drawn"] = [(px, py) for px in range(24, bw - 5) for py in range(6, bh - 6)
                              if capture.differs(px, py, background, 6)]
            return len(found["light"]) > 20 and len(found["drawn"]) > 10
        try:
            wait_for(bubble_drawn, "the bubble to be drawn", seconds=10, step=0.1)
        except Failure:
            pass  # said below
        kiv.save_png(os.path.join(output, "print-popup-window.png"))
        check(len(found["light"]) > 20, "the bubble shows no light (%d pixels)" % len(found["light"]))
        check(len(found["drawn"]) > 10, "the bubble shows no text (%d pixels drawn)" % len(found["drawn"]))
        wait_for(lambda: not popups(), "the bubble to go after its lifetime", seconds=30, step=0.2)
        check(kiv.process.poll() is None, "kiv ended after the key:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


HEADER_LINE, SELECTED = (179, 179, 179), (168, 199, 227)  # inspector_headerline, inspector_selectedrow
STRIPES = ((222, 222, 219), (235, 235, 232))  # refbar_stripe2, inspector_background


def refbar_rows(capture, rect):
    """Down a column near a list box's right edge: the window rows of its header lines, and the
    rows painted as item stripes or as the selected row."""
    x, y, w, h = (int(v) for v in rect)
    px = x + w - 4
    headers, items, selected = [], 0, 0
    for py in range(MENU_BAR + y, MENU_BAR + y + h):
        p = capture.at(px, py)
        if same(p, HEADER_LINE, 4):
            headers.append(py)
        elif p in STRIPES:
            items += 1
        elif same(p, SELECTED, 6):
            selected += 1
    return headers, items, selected


def case_refbar(program, examples, output):
    """A reference sidebar box shows the sections of a class from the program's own class
    information, each header over its rows in stripes; a click on a header's triangle closes it
    and a click on a row selects it. A query list shows none of its thirteen (empty) categories."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "reference_sidebar.kivpat"), folder).start()
    try:
        boxes = boxes_by_id(load_patcher(kiv.file))
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        bar, query = boxes["obj-1"]["patching_rect"], boxes["obj-2"]["patching_rect"]
        shown = wait_for(lambda: (lambda r: r if r[0] and r[1] > 24 else None)(refbar_rows(kiv.capture(), bar)),
                         "the sections' headers and rows", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "refbar-sections.png"))
        headers, rows, _ = shown
        capture = kiv.capture()
        background = capture.at(int(query[0]) - 10, MENU_BAR + int(query[1]) + 10)
        drawn = [py for py in range(MENU_BAR + int(query[1]), MENU_BAR + int(query[1] + query[3]))
                 if not same(capture.at(int(query[0] + query[2]) - 4, py), background, 1)]
        check(not drawn, "the query list shows rows at %s" % drawn[:5])
        first = headers[0]
        # The first item row, under the first header, selected by a click.
        click(kiv, bar[0] + 60, first + 24 + 12)
        wait_for(lambda: refbar_rows(kiv.capture(), bar)[2] >= 20, "the clicked row to show selected", seconds=30,
                 step=0.3)
        kiv.save_png(os.path.join(output, "refbar-selected.png"))
        # The triangle of the first header closes its section: its rows go.
        click(kiv, bar[0] + 8, first + 12)
        closed = wait_for(lambda: (lambda r: r if r[1] + r[2] < rows - 24 else None)(refbar_rows(kiv.capture(), bar)),
                          "the first section to close", seconds=30, step=0.3)
        check(closed[0][0] == first, "the first header moved: %s, was at %d" % (closed[0], first))
        wait_for(kiv.waits_for_events, "the window to settle", seconds=30)
        kiv.save_png(os.path.join(output, "refbar-closed.png"))
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def host_launch_patcher(folder):
    """A patcher over a green background with three embedded patchers, blue inside, whose boxes
    are red, one in each background mode (0 transparent, 1 the patcher's, 2 the box's), and
    links that send the application "startuptour", a probe and "forcestartuptour"; beside it a
    start-up tour of one stop. Its path."""
    inner = {"fileversion": 1, "rect": [0.0, 0.0, 150.0, 100.0], "bgcolor": [0.0, 0.0, 1.0, 1.0],
             "boxes": [], "lines": []}
    boxes = [{"box": {"id": "obj-%d" % (mode + 1), "kivclass": "bpatcher", "embed": 1, "bgmode": mode,
                      "bgcolor": [1.0, 0.0, 0.0, 1.0], "numinlets": 0, "numoutlets": 0,
                      "patching_rect": [20.0 + 170 * mode, 20.0, 150.0, 100.0], "patcher": inner}}
             for mode in range(3)]
    links = "<a href='; kiv startuptour'>startup</a> <a href='; tourprobe done'>probe</a> " \
            "<a href='; kiv forcestartuptour'>forced</a>"
    boxes += [{"box": {"id": "obj-4", "kivclass": "markup", "patching_rect": [20.0, 150.0, 400.0, 30.0],
                       "fontsize": 16.0, "text": links}},
              {"box": {"id": "obj-5", "kivclass": "newobj", "text": "receive tourprobe",
                       "patching_rect": [20.0, 200.0, 120.0, 22.0]}},
              {"box": {"id": "obj-6", "kivclass": "newobj", "text": "print tourprobe",
                       "patching_rect": [20.0, 240.0, 120.0, 22.0]}}]
    document = {"patcher": {"fileversion": 1, "rect": [40.0, 40.0, 540.0, 300.0],
                            "bgcolor": [0.0, 0.6, 0.0, 1.0], "boxes": boxes,
                            "lines": [{"patchline": {"source": ["obj-5", 0], "destination": ["obj-6", 0]}}]}}
    with open(os.path.join(folder, "startup_stop.kivpat"), "w") as f:
        json.dump({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 200.0, 100.0], "boxes": [], "lines": []}}, f)
    with open(os.path.join(folder, "kiv_startuptour.kivtour"), "w") as f:
        json.dump({"title": "Startup Tour", "size": [300, 200],
                   "stops": [{"id": "one", "patcher": "startup_stop.kivpat"}]}, f)
    path = os.path.join(folder, "host_launch.kivpat")
    with open(path, "w") as f:
        json.dump(document, f)
    return path


def case_hostlaunch(program, examples, output):
    """A run launched by the host sequencer ("jqv_1" after the file). Its embedded patchers show
    their background modes: the parent's green through the transparent one, their own blue, the
    box's red. A click on the "startup" link (the application's "startuptour") opens no tour
    while launched by the host, though the preference is on; one on "forced"
    ("forcestartuptour") opens the start-up tour."""
    folder = temp_folder()
    kiv = Kiv(program, host_launch_patcher(folder), folder).start(after=("jqv_1",))
    try:
        boxes = boxes_by_id(load_patcher(kiv.file))
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)

        def centre(box_id):
            x, y, w, h = boxes[box_id]["patching_rect"]
            return kiv.capture().at(int(x + w / 2), int(MENU_BAR + y + h / 2))
        green, blue, red = (0, 153, 0), (0, 0, 255), (255, 0, 0)
        try:
            for box_id, colour, mode in (("obj-1", green, "transparent"), ("obj-2", blue, "the patcher's colour"),
                                         ("obj-3", red, "the box's colour")):
                wait_for(lambda: same(centre(box_id), colour, 12), "the embedded patcher %s in mode %s to show %s"
                         % (box_id, mode, colour), seconds=30, step=0.3)
        except Failure:
            kiv.save_png(os.path.join(output, "embedded-failed.png"))
            raise
        kiv.save_png(os.path.join(output, "embedded-bgmodes.png"))
        spans, row = wait_for(lambda: (lambda s: s if len(s[0]) == 3 else None)(link_spans(kiv.capture(),
                              boxes["obj-4"]["patching_rect"])), "three links", seconds=30, step=0.3)
        click(kiv, (spans[0][0] + spans[0][1]) / 2, row)
        click(kiv, (spans[1][0] + spans[1][1]) / 2, row)
        # The probe's message comes after "startuptour" has been handled.
        wait_for(lambda: "tourprobe: done" in kiv.output(), "the probe link's message:\n" + kiv.output(), seconds=30)
        wait_for(kiv.waits_for_events, "the clicks to be handled", seconds=30)
        check(not kiv.windows_named("Startup Tour"), "startuptour opened the tour in a run the host launched")
        click(kiv, (spans[2][0] + spans[2][1]) / 2, row)
        tour = wait_for(lambda: (kiv.windows_named("Startup Tour") or [None])[0], "forcestartuptour's tour window",
                        seconds=60)
        wait_for(kiv.waits_for_events, "the tour window to settle", seconds=30)
        save_png(tour, os.path.join(output, "forced-startup-tour.png"))
        check(kiv.process.poll() is None, "kiv ended after the clicks:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_patcherbrowser(program, examples, output):
    """View > File Browser (Ctrl-Shift-B) opens the patcher browser in the window's sidebar on the
    images category, its built-in images as a grid. A click on the view control's List half shows
    them as rows; a row clicked stays selected through a switch to the grid and back; text typed
    into the search field leaves the one matching row; that row dragged onto the canvas makes an
    image box for it ("fpic", a class this program lacks, kept as it is), saved with the patcher.
    The images chosen again after the snippets come back with their search.
    View > Search then shows the search pane, only its background without a web view."""
    folder = temp_folder()
    kiv = Kiv(program, unlocked_copy(examples, "count.kivpat", folder), folder).start("--edit")
    try:
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        width = geometry(kiv.window)[2]
        ready_for_keys(kiv)
        press("ctrl+shift+b")
        wait_for(lambda: geometry(kiv.window)[2] > width + 200, "the sidebar with the browser", seconds=30, step=0.3)
        wait_for(kiv.waits_for_events, "the browser to settle", seconds=30)
        x0 = geometry(kiv.window)[2] - 400  # the sidebar's left edge
        top = MENU_BAR + 83                  # the results' top below the owner's option row
        kiv.save_png(os.path.join(output, "patcher-browser-grid.png"))

        def ink(capture, row):
            """The dark pixels of a row's text."""
            return sum(1 for px in range(x0 + 125, x0 + 390, 2) for py in range(top + 22 * row + 4, top + 22 * row + 18)
                       if max(capture.at(px, py)) < INK)
        click(kiv, x0 + 180, MENU_BAR + 43)  # List
        rows = wait_for(lambda: (lambda c: c if ink(c, 0) > 10 and ink(c, 1) > 10 else None)(kiv.capture()),
                        "the images as rows", seconds=30, step=0.3)
        check(ink(rows, 2) == 0, "more rows than the built-in images")
        kiv.save_png(os.path.join(output, "patcher-browser-list.png"))

        def edge(capture):
            return capture.at(x0 + 121, top + 22 + 1)  # inside the second row's border
        plain = edge(rows)
        click(kiv, x0 + 300, top + 22 + 11)
        selected = wait_for(lambda: (lambda c: c if not same(edge(c), plain, 10) else None)(kiv.capture()),
                            "the clicked row's border", seconds=30, step=0.3)
        marked = edge(selected)
        kiv.save_png(os.path.join(output, "patcher-browser-selected.png"))
        click(kiv, x0 + 60, MENU_BAR + 43)  # Grid
        wait_for(lambda: ink(kiv.capture(), 1) == 0, "the grid", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "patcher-browser-grid-selected.png"))
        click(kiv, x0 + 180, MENU_BAR + 43)  # List again
        wait_for(lambda: same(edge(kiv.capture()), marked, 10), "the row still selected after the grid", seconds=30,
                 step=0.3)
        kiv.save_png(os.path.join(output, "patcher-browser-kept.png"))

        click(kiv, x0 + 200, MENU_BAR + 13)  # the search field
        subprocess.run(["xdotool", "type", "--delay", "60", "proto"], check=True)
        found = wait_for(lambda: (lambda c: c if ink(c, 1) == 0 else None)(kiv.capture()),
                         "the search to leave one row", seconds=30, step=0.3)
        check(ink(found, 0) > 10, "no row left after the search")
        kiv.save_png(os.path.join(output, "patcher-browser-search.png"))

        # The row dragged onto the canvas, in steps, as a hand would.
        start = (x0 + 200, top + 11)
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(start[0]), str(start[1]), "sleep", "0.3",
                        "mousedown", "1"], check=True)
        for i in range(1, 21):
            subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(start[0] - (start[0] - 300) * i // 20),
                            str(start[1] + (300 - start[1]) * i // 20), "sleep", "0.05"], check=True)
        subprocess.run(["xdotool", "sleep", "0.3", "mouseup", "1", "sleep", "0.3", "mousemove", "0", "0"], check=True)
        wait_for(kiv.waits_for_events, "the drop to be handled", seconds=30)
        kiv.save_png(os.path.join(output, "patcher-browser-dropped.png"))
        before = len(load_patcher(kiv.file).get("boxes", []))
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, "300", "450", "click", "1", "key", "ctrl+s"],
                       check=True)

        def dropped():
            boxes = load_patcher(kiv.file).get("boxes", [])
            pictures = [b["box"] for b in boxes if b["box"].get("kivclass") == "fpic"]
            return pictures if len(boxes) == before + 1 and len(pictures) == 1 else None
        picture = wait_for(dropped, "the dropped image's box in the saved file", seconds=30, step=0.3)[0]
        check(picture.get("pic") == "prototypes1.png", "the box shows another image: %s" % picture)

        # Another category from the chooser and the images again: the search comes back with them.
        def choose(downs, what):
            shown = set(kiv.windows())
            click(kiv, x0 + 40, MENU_BAR + 13)
            wait_for(lambda: set(kiv.windows()) - shown, "the category chooser's menu", seconds=30, step=0.3)
            subprocess.run(["xdotool", "key", "--delay", "100"] + ["Down"] * downs + ["Return"], check=True)
            wait_for(lambda: not (set(kiv.windows()) - shown), "the menu to close on " + what, seconds=30, step=0.3)
            wait_for(kiv.waits_for_events, "the browser to show " + what, seconds=30)
        choose(5, "the snippets")
        wait_for(lambda: ink(kiv.capture(), 0) == 0, "the snippets' empty list", seconds=30, step=0.3)
        choose(4, "the images")
        wait_for(lambda: (lambda c: ink(c, 0) > 10 and ink(c, 1) == 0)(kiv.capture()),
                 "the images with the search they had", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "patcher-browser-reopened.png"))

        # View > Search (Ctrl-Shift-F) puts the search pane in the sidebar: without a web view it
        # says so in the console and shows only its background.
        press("ctrl+shift+f")
        wait_for(lambda: "This version of Kiv does not support jweb" in kiv.output(), "the search pane's web view",
                 seconds=30, step=0.3)
        wait_for(kiv.waits_for_events, "the search pane to settle", seconds=30)
        pane = kiv.capture()
        kiv.save_png(os.path.join(output, "search-pane.png"))
        ink = sum(1 for px in range(x0 + 10, x0 + 390, 3) for py in range(MENU_BAR + 10, MENU_BAR + 400, 3)
                  if max(pane.at(px, py)) < INK)
        check(ink == 0, "the search pane shows more than its background: %d dark pixels" % ink)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def main():
    return run_case({"boxmenus": case_boxmenus, "colourwell": case_colourwell, "errorbar": case_errorbar, "preset": case_preset,
                     "markup": case_markup, "inspector": case_inspector, "chooser": case_chooser, "preview": case_preview,
                     "closebutton": case_closebutton, "searchfield": case_searchfield,
                     "printpopup": case_printpopup, "savesingletons": case_savesingletons,
                     "refbar": case_refbar, "hostlaunch": case_hostlaunch, "patcherbrowser": case_patcherbrowser})


if __name__ == "__main__":
    sys.exit(main())
