"""The developer test boxes in a kiv window, with real X input (xdotool): the drawing tester's
figure over its pattern, changed by messages; the data view test box's check box clicked and its
text cell edited; the number grid box's cells changed, read and selected by messages, grown by a
column, and a cell outside it refused; the window closed while the colour popup of a cell is up.

    test_kiv_dev_boxes.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Kiv, check, load_patcher, boxes_by_id, temp_folder, wait_for
from test_kiv_clicks import link_spans, other_windows
from test_kiv_windows import click, same

HERE = os.path.dirname(os.path.abspath(__file__))
YELLOW = (255, 255, 0)
BLUE = (0, 0, 255)
# The data view's rows are 18 pixels high.
ROW = 18


def rect_of(kiv, box_id):
    """A box's rectangle in window coordinates."""
    x, y, w, h = (int(v) for v in boxes_by_id(load_patcher(kiv.file))[box_id]["patching_rect"])
    return x, y + MENU_BAR, w, h


def count(capture, rect, colour, tolerance=30):
    x, y, w, h = rect
    return sum(1 for px in range(x, x + w) for py in range(y, y + h) if same(capture.at(px, py), colour, tolerance))


def click_link(kiv, box_id):
    """Clicks the one link of a markup box."""
    rect = boxes_by_id(load_patcher(kiv.file))[box_id]["patching_rect"]
    spans, row = wait_for(lambda: (lambda s: s if len(s[0]) == 1 else None)(link_spans(kiv.capture(), rect)),
                          "the link of " + box_id, seconds=30, step=0.3)
    click(kiv, (spans[0][0] + spans[0][1]) / 2, row)
    wait_for(kiv.waits_for_events, "the link's click to be handled", seconds=30)


def start(program):
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "dev_boxes.kivpat"), folder).start()
    wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
    return kiv, folder


def finish(kiv, folder):
    status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    for complaint in ("understand", "corrupt object", "no such object"):
        check(complaint not in kiv.output(), "the run reported a problem:\n" + kiv.output())
    shutil.rmtree(folder)


def case_tester(program, examples, output):
    """The drawing tester paints its yellow pattern over the box and the blue arrow with its black
    outline (figure 6) over it. "int 31" selects nothing new: the arrow stays; "setpattern image"
    removes the pattern: the arrow is drawn over the patcher's background."""
    kiv, folder = start(program)
    try:
        box = rect_of(kiv, "obj-1")
        capture = wait_for(lambda: (lambda c: c if count(c, box, YELLOW) > 4000 and count(c, box, BLUE) > 1500
                                    else None)(kiv.capture()), "the arrow over the yellow pattern", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "dev-boxes-tester.png"))
        x, y, w, h = box
        check(same(capture.at(x + 3, y + 3), YELLOW, 10), "the box's corner is not the pattern's yellow")
        check(same(capture.at(x + int(0.8 * w), y + int(0.85 * h)), BLUE, 30), "the arrow's foot is not blue")
        blue = count(capture, box, BLUE)

        click_link(kiv, "obj-16")
        capture = kiv.capture()
        check(abs(count(capture, box, BLUE) - blue) < 50, "int 31 changed the figure")
        check(count(capture, box, YELLOW) > 4000, "int 31 changed the pattern")

        click_link(kiv, "obj-17")
        capture = wait_for(lambda: (lambda c: c if count(c, box, YELLOW) == 0 else None)(kiv.capture()),
                           "the pattern to go", seconds=30, step=0.3)
        check(abs(count(capture, box, BLUE) - blue) < 50, "the arrow changed with the pattern")
        kiv.save_png(os.path.join(output, "dev-boxes-tester-no-pattern.png"))
    finally:
        finish(kiv, folder)


def tick(capture, cx, cy):
    """The tick's ink in the middle of a check box: pixels well darker than the row beside it."""
    beside = capture.at(cx + 14, cy)
    return sum(1 for dx in range(-2, 3) for dy in range(-2, 3) if sum(beside) - sum(capture.at(cx + dx, cy + dy)) > 60)


def case_datatest(program, examples, output):
    """Column four shows rows 1 and 3 ticked, as the check table starts. A click on row 2's check
    box ticks it and a second click clears it, while row 4's stays clear; a double-click on
    column five's text in row 2 opens its editor, and the edit reaches the box, which posts
    "some other value row 2"; a click on row 3's slider in column five sends its new value, which
    the box posts as "row three value5". Column five shows row 4 as a colour cell: a white swatch in a dark
    outline on the row's tint, whose click opens the colour popup in a window of its own; a click
    on another cell of the data view closes the popup without reaching that cell."""
    kiv, folder = start(program)
    try:
        x, y, w, h = rect_of(kiv, "obj-5")
        check_x, text_x = x + 161, x + 215
        rows = {1: y + 67, 2: y + 67 + ROW, 3: y + 67 + 3 * ROW + 2, 4: y + 67 + 4 * ROW + 2}
        before = wait_for(lambda: (lambda c: c if tick(c, check_x, rows[1]) and tick(c, check_x, rows[3]) else None)(
            kiv.capture()), "rows 1 and 3 ticked", seconds=30, step=0.3)
        check(not tick(before, check_x, rows[2]) and not tick(before, check_x, rows[4]), "rows 2 or 4 start ticked")
        # The swatch is about 13 pixels high, centred 3 above the row's click height.
        cy = rows[4] - 3
        check(count(before, (text_x - 6, cy - 3, 32, 7), (255, 255, 255), 4) == 32 * 7,
              "row 4 of column five shows no white swatch")
        for way in (-1, 1):
            edge = min(sum(before.at(text_x, cy + way * dy)) for dy in range(4, 9))
            check(edge < 450, "the swatch of row 4 has no dark outline %s it" % ("above" if way < 0 else "below"))
        kiv.save_png(os.path.join(output, "dev-boxes-datatest.png"))
        click(kiv, check_x, rows[2])
        wait_for(lambda: tick(kiv.capture(), check_x, rows[2]), "row 2's check box to be ticked", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "dev-boxes-datatest-ticked.png"))
        check(not tick(kiv.capture(), check_x, rows[4]), "row 4's check box changed")
        click(kiv, check_x, rows[2])
        wait_for(lambda: not tick(kiv.capture(), check_x, rows[2]), "row 2's check box to be cleared again",
                 seconds=30, step=0.3)

        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(text_x), str(rows[2]), "sleep", "0.3",
                        "click", "--repeat", "2", "--delay", "80", "1"], check=True)
        wait_for(kiv.waits_for_events, "the double-click to be handled", seconds=30)
        subprocess.run(["xdotool", "type", "--delay", "50", "hello"], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_for(lambda: "some other value row 2" in kiv.output(), "the edit to reach the box:\n" + kiv.output(),
                 seconds=30)
        kiv.save_png(os.path.join(output, "dev-boxes-datatest-edited.png"))

        # Row 3 of column five is a slider cell: a click on its track's right end moves it, and
        # the new value reaches the box.
        check("row three value5" not in kiv.output(), "row 3's value was sent before its slider moved")
        click(kiv, x + 245, rows[3])
        wait_for(lambda: "row three value5" in kiv.output(), "the slider's value to reach the box:\n" + kiv.output(),
                 seconds=30)
        wait_for(kiv.waits_for_events, "the slider's click to be handled", seconds=30)
        kiv.save_png(os.path.join(output, "dev-boxes-datatest-slider.png"))

        click(kiv, text_x + 10, cy)
        wait_for(lambda: other_windows(kiv), "the colour cell's popup", seconds=30)
        wait_for(kiv.waits_for_events, "the swatch's click to be handled", seconds=30)
        kiv.save_png(os.path.join(output, "dev-boxes-datatest-colour.png"))
        # The popup's click screen covers the data view: a click on row 2's check box closes the
        # popup and reaches no cell (the box stays clear).
        click(kiv, check_x, rows[2])
        wait_for(lambda: not other_windows(kiv), "the popup to close on a click in the data view", seconds=30)
        wait_for(kiv.waits_for_events, "the closing click to be handled", seconds=30)
        check(not tick(kiv.capture(), check_x, rows[2]), "the click that closed the popup ticked row 2")

        # "addrow" puts row 4 again in the data view's own first section, above the two.
        def text_above(capture):
            return sum(1 for px in range(x + 2, x + 45) for py in range(y + 42, y + 54) if sum(capture.at(px, py)) < 300)
        check(text_above(kiv.capture()) == 0, "text above the sections before addrow")
        click_link(kiv, "obj-15")
        wait_for(lambda: text_above(kiv.capture()) > 10, "the added row's text", seconds=30, step=0.3)
        kiv.save_png(os.path.join(output, "dev-boxes-datatest-added.png"))
    finally:
        finish(kiv, folder)


def case_fcb(program, examples, output):
    """At load the patch sends "setcell 2 4 1.", the list 2 4 and "setcell 10 0 5." to the number
    grid: the list comes back out as 2 4 1. and selects that cell, drawn in the selection grey;
    the cell outside the grid is refused. A click on a link sends "addcolumn": an eleventh column
    of zeros shows beside the ten and the selection stays."""
    kiv, folder = start(program)
    try:
        x, y, w, h = rect_of(kiv, "obj-6")
        # Cells are 50 pixels wide and 18 high below a 22-pixel header.

        def cell(row, column):
            return x + 50 * column + 3, y + 32 + ROW * (row - 1)
        wait_for(lambda: "fcbout: 2 4 1." in kiv.output(), "the cell's list:\n" + kiv.output(), seconds=30)
        check("no cell at row 10, column 0" in kiv.output(), "setcell outside the grid was not refused:\n"
              + kiv.output())
        wait_for(lambda: same(kiv.capture().at(*cell(3, 4)), (171, 171, 171), 4), "the cell to show selected",
                 seconds=30, step=0.3)
        capture = kiv.capture()
        check(same(capture.at(*cell(2, 0)), (204, 204, 204), 4), "row 2 is not grey 0.8")
        check(same(capture.at(*cell(3, 3)), (229, 255, 255), 4), "an odd column of an odd row is not cyan")
        check(not same(capture.at(*cell(2, 10)), (204, 204, 204), 4), "an eleventh column before addcolumn")
        kiv.save_png(os.path.join(output, "dev-boxes-fcb.png"))

        click_link(kiv, "obj-13")
        wait_for(lambda: same(kiv.capture().at(*cell(2, 10)), (204, 204, 204), 4), "the eleventh column", seconds=30,
                 step=0.3)
        check(same(kiv.capture().at(*cell(3, 4)), (171, 171, 171), 4), "the selection went with addcolumn")
        kiv.save_png(os.path.join(output, "dev-boxes-fcb-grown.png"))
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        finish(kiv, folder)


def case_popup_closing(program, examples, output):
    """The colour popup opened from row 4's swatch is still up when the patcher window is closed:
    the popup goes with the window and kiv ends cleanly."""
    kiv, folder = start(program)
    try:
        x, y, w, h = rect_of(kiv, "obj-5")
        cy = y + 67 + 4 * ROW + 2 - 3
        wait_for(lambda: (lambda c: c if count(c, (x + 209, cy - 3, 32, 7), (255, 255, 255), 4) == 32 * 7 else None)(
            kiv.capture()), "row 4's white swatch", seconds=30, step=0.3)
        click(kiv, x + 225, cy)
        wait_for(lambda: other_windows(kiv), "the colour cell's popup", seconds=30)
        wait_for(kiv.waits_for_events, "the swatch's click to be handled", seconds=30)
        kiv.request_close(kiv.window)
        wait_for(lambda: kiv.process.poll() is not None or not kiv.windows(), "the window and its popup to close",
                 seconds=30)
    finally:
        finish(kiv, folder)


if __name__ == "__main__":
    sys.exit(run_case({"tester": case_tester, "datatest": case_datatest, "fcb": case_fcb,
                       "popup_closing": case_popup_closing}))
