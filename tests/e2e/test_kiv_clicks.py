"""Clicks that open or change something in a kiv window, with real X input (xdotool): a colour
well and its popup, the error bar's text and close button, a preset box's slots, and the links
of a markup box.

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


def other_windows(kiv):
    """The program's shown windows other than the patcher's: popups and bubbles."""
    return [p for p in kiv.windows() if p != kiv.window]


def capture_window(window, path):
    """A window's pixels (PPM), kept as a PNG at the path."""
    xwd = subprocess.run(["xwd", "-silent", "-id", window], check=True, capture_output=True).stdout
    ppm = subprocess.run(["xwdtopnm"], input=xwd, check=True, capture_output=True).stdout
    png = subprocess.run(["pnmtopng"], input=ppm, check=True, capture_output=True).stdout
    with open(path, "wb") as f:
        f.write(png)
    return ppm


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
        ppm = capture_window(popup, os.path.join(output, "print-popup.png"))
        kiv.save_png(os.path.join(output, "print-popup-window.png"))
        # Beside the print box (its screen rectangle), not over it, and close to it.
        box = (wx + x, wy + MENU_BAR + y, w, h)
        overlaps = bx < box[0] + box[2] and box[0] < bx + bw and by < box[1] + box[3] and box[1] < by + bh
        check(not overlaps, "the bubble %s covers the print box %s" % ((bx, by, bw, bh), box))
        near = bx < box[0] + box[2] + 30 and box[0] - 30 < bx + bw and by < box[1] + box[3] + 30 and box[1] - 30 < by + bh
        check(near, "the bubble %s is not beside the print box %s" % ((bx, by, bw, bh), box))
        # The light at the text's start, lit or not, and the number's ink after it (the theme's
        # text colour is close to its background: a small difference).
        capture = Capture(ppm)
        background = capture.at(bw // 2, 6)
        light = [(px, py) for px in range(0, 24) for py in range(0, bh)
                 if same(capture.at(px, py), (255, 230, 128), 8) or same(capture.at(px, py), (153, 153, 153), 8)]
        check(len(light) > 20, "the bubble shows no light (%d pixels)" % len(light))
        drawn = [(px, py) for px in range(24, bw - 5) for py in range(6, bh - 6)
                 if capture.differs(px, py, background, 6)]
        check(len(drawn) > 10, "the bubble shows no text (%d pixels drawn)" % len(drawn))
        wait_for(lambda: not popups(), "the bubble to go after its lifetime", seconds=30, step=0.2)
        check(kiv.process.poll() is None, "kiv ended after the key:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def main():
    return run_case({"colourwell": case_colourwell, "errorbar": case_errorbar, "preset": case_preset,
                     "markup": case_markup, "printpopup": case_printpopup})


if __name__ == "__main__":
    sys.exit(main())
