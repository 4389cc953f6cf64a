"""Clicks that open or change something in a kiv window, with real X input (xdotool): a colour
well and its popup, the error bar's text and close button, a preset box's slots, the links of a
markup box, a close-button box, and the toolbar search field of an edited patcher.

    test_kiv_clicks.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Capture, Kiv, check, load_patcher, boxes_by_id, temp_folder, wait_for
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
            return [p for p in kiv.windows() if p != kiv.window]
        click(kiv, x + w / 2, MENU_BAR + y + h / 2)
        popup = wait_for(popups, "the popup's window", seconds=30)[0]
        wait_for(kiv.waits_for_events, "the click to be handled", seconds=30)
        kiv.save_png(os.path.join(output, "colour-well-clicked.png"))
        shown = geometry(popup)
        # Centred under the well, kept on the screen.
        expected = (max(0, int(wx + x + w / 2 - POPUP_WIDTH / 2)), int(wy + MENU_BAR + y + h + POPUP_OFFSET),
                    POPUP_WIDTH, POPUP_HEIGHT)
        check(shown == expected, "the popup's window is at %s, not %s" % (shown, expected))
        xwd = subprocess.run(["xwd", "-silent", "-id", popup], check=True, capture_output=True).stdout
        ppm = subprocess.run(["xwdtopnm"], input=xwd, check=True, capture_output=True).stdout
        png = subprocess.run(["pnmtopng"], input=ppm, check=True, capture_output=True).stdout
        with open(os.path.join(output, "colour-popup.png"), "wb") as f:
            f.write(png)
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
        capture = wait_for(lambda: (lambda c: c if bar_rows(c) else None)(kiv.capture()), "the error bar", seconds=30,
                           step=0.3)
        wait_for(kiv.waits_for_events, "the bar to settle", seconds=30)
        capture = kiv.capture()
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


def case_markup(program, examples, output):
    """A markup box shows its text with three links in the link colour. A click on the first sends
    its target out of the box's outlet to a print box; one on the second sends its message to the
    receiver it names; one on the third sets another markup box's text, which then shows bold."""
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


def main():
    return run_case({"colourwell": case_colourwell, "errorbar": case_errorbar, "preset": case_preset,
                     "markup": case_markup, "closebutton": case_closebutton,
                     "searchfield": case_searchfield})


if __name__ == "__main__":
    sys.exit(main())
