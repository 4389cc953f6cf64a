"""A "param_tester" box, an outside class built as a test external beside the patch, opens its
hub's Parameters window on a real double-click (xdotool), or reports that it has no hub.

    test_kiv_param_tester.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Failure, Kiv, capture_of, check, load_patcher, boxes_by_id, save_png, \
    temp_folder, wait_for
from test_kiv_clicks import bar_rows, geometry, ink_columns, process_windows
from test_kiv_edit_walk import WALK, type_new_box
from test_kiv_edit_walk import opened as opened_painted

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = "Parameter Objects in "


def opened(program, output, patch):
    """The program editing a copy of the patch, the tester external beside it."""
    folder = temp_folder()
    shutil.copytree(os.path.join(output, "bundles", "param_tester.qvo"), os.path.join(folder, "param_tester.qvo"))
    return folder, Kiv(program, os.path.join(HERE, patch), folder).start("--edit")


def drawn_tester(kiv):
    """The tester box's centre in window coordinates, once the window is idle and shows it."""
    x, y, w, h = boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"]
    wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
    rows = range(MENU_BAR + int(y) + 4, MENU_BAR + int(y + h) - 4)
    wait_for(lambda: ink_columns(kiv.capture(), rows, x + 2, x + w - 2), "the tester box to be drawn", seconds=30,
             step=0.2)
    return x + w / 2, MENU_BAR + y + h / 2


def case_summon(program, examples, output):
    """The tester box's double-click opens one window titled after the patcher, at its first
    run's place, listing the patch's parameter "Level" as a row; its header shows a column's hint
    in a caption above the column under the pointer; a second double-click raises it, opening no
    other."""
    folder, kiv = opened(program, output, "param_tester.kivpat")
    try:
        tester = drawn_tester(kiv)
        kiv.double_click(*tester)
        try:
            window = wait_for(lambda: (kiv.windows_named(TITLE) or [None])[0], "the Parameters window", seconds=30)
        except Failure as failure:
            raise Failure("%s; the program said:\n%s" % (failure, kiv.output()))
        wait_for(kiv.waits_for_events, "the window to be drawn", seconds=30)
        titles = [n for n in map(window_name, kiv.windows()) if TITLE in n]
        check(titles == [TITLE + "param_tester"], "the window titles: %s" % titles)
        gx, gy, gw, gh = geometry(window)
        check((gx, gy + MENU_BAR, gw, gh - MENU_BAR) == (50, 100, 1050, 300),
              "the window's view is at %s, not 1050x300 at 50, 100" % ((gx, gy + MENU_BAR, gw, gh - MENU_BAR),))
        main = kiv.window
        kiv.window = window
        # Under the header, one row holding text: the parameter "Level".
        capture = wait_for(lambda: (lambda c: c if row_ink(c, 1) else None)(kiv.capture()), "the parameter's row",
                           seconds=30, step=0.2)
        check(not row_ink(capture, 2), "a row below the only parameter's")
        kiv.save_png(os.path.join(output, "param-tester-window.png"))
        header_captions(kiv, window, gx, gy, output)
        kiv.window = main
        kiv.double_click(*tester)
        wait_for(kiv.waits_for_events, "the second double-click to be handled", seconds=30)
        check(kiv.windows_named(TITLE) == [window], "windows after a second double-click: %s" % kiv.windows_named(TITLE))
        check("missing parameter hub" not in kiv.output(), "the tester found no hub:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def lettered(capture, width):
    """The caption's pixels that stand out from its fill: its letters."""
    pixels = [capture.at(x, y) for x in range(8, width - 4) for y in range(4, 22)]
    fill = max(set(pixels), key=pixels.count)
    return sum(1 for p in pixels if p is not None and abs(sum(p) - sum(fill)) > 150)


def header_captions(kiv, window, gx, gy, output):
    """The pointer over the header's "Name" column shows that column's hint in a caption just
    above the header, centred on the column; moving on to "Short Name" puts that column's caption
    in its place; leaving the header takes it away."""
    header_y = MENU_BAR + 1 + ROW // 2
    before = set(w for w, _ in process_windows(kiv, 800, 60))

    def caption():
        shown = [(w, g) for w, g in process_windows(kiv, 800, 60) if w not in before and w != window]
        return shown[0] if len(shown) == 1 else None

    def hover(x):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x + 1), str(header_y), "sleep", "0.2",
                        "mousemove", "--window", window, str(x), str(header_y)], check=True)
        wait_for(kiv.waits_for_events, "the pointer to be handled", seconds=30)

    # The shown columns, widened to fill the window: the tool, "#", "Name" and "Short Name".
    shown = []
    for name, left, width in (("Name", 92, 140), ("Short Name", 232, 120)):
        hover(left + width // 2)
        w, (cx, cy, cw, ch) = wait_for(lambda: (lambda c: c if c and c[0] not in shown else None)(caption()),
                                       "the caption of %s" % name, seconds=30, step=0.2)
        shown.append(w)
        check(ch == 26 and abs(cy + ch - (gy + MENU_BAR + 1)) <= 2,
              "the caption of %s at %s is not just above the header at %d" % (name, (cx, cy, cw, ch), gy + MENU_BAR + 1))
        # Centred on the column, unless the screen's edge stops it.
        check(abs(cx + cw // 2 - (gx + left + width // 2)) <= 6 or (cx < 10 and cx + cw > gx + left + width // 2),
              "the caption of %s at %s is not over its column" % (name, (cx, cy, cw, ch)))
        wait_for(lambda: lettered(capture_of(w), cw) > 20, "the caption of %s to show its text" % name, seconds=30,
                 step=0.2)
        save_png(w, os.path.join(output, "param-tester-caption-%d.png" % len(shown)))
    check(caption() is not None and caption()[0] == shown[1], "the first caption stayed beside the second")
    subprocess.run(["xdotool", "mousemove", "--window", window, "300", str(MENU_BAR + 1 + 4 * ROW)], check=True)
    wait_for(lambda: caption() is None, "the caption to go with the pointer off the header", seconds=30, step=0.2)


def bar_with_message(kiv):
    """A capture whose error bar holds a line of text, or None (a capture taken while the window
    repaints may show the bar only in part)."""
    capture = kiv.capture()
    rows = bar_rows(capture)
    return capture if rows and len(ink_columns(capture, rows, 0, capture.width)) > 100 else None


def case_missing(program, examples, output):
    """In a patch without parameters there is no hub: the double-click shows its error in the
    patcher's error bar (a line of text: "param_tester: parameter: missing parameter hub.") and
    opens no window."""
    folder, kiv = opened(program, output, "param_tester_alone.kivpat")
    try:
        tester = drawn_tester(kiv)
        check(not bar_rows(kiv.capture()), "an error bar before the double-click")
        kiv.double_click(*tester)
        wait_for(lambda: bar_rows(kiv.capture()), "the error bar", seconds=30, step=0.2)
        wait_for(kiv.waits_for_events, "the bar to settle", seconds=30)
        wait_for(lambda: bar_with_message(kiv), "the error bar's message", seconds=30, step=0.2)
        kiv.save_png(os.path.join(output, "param-tester-missing.png"))
        check(not kiv.windows_named(TITLE), "a Parameters window opened: %s" % kiv.windows_named(TITLE))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_refused(program, examples, output):
    """The tester's external made writable by other users, its name typed into a new box of the
    editing environment's patcher: the security step refuses to load it, the console names it,
    and the patcher's error bar tells of the refusal."""
    folder = temp_folder()
    bundle = os.path.join(folder, "param_tester.qvo")
    shutil.copytree(os.path.join(output, "bundles", "param_tester.qvo"), bundle)
    for root, _, files in os.walk(bundle):
        for name in files:
            path = os.path.join(root, name)
            os.chmod(path, os.stat(path).st_mode | 0o002)
    path = os.path.join(folder, "walk.kivpat")
    shutil.copyfile(WALK, path)
    kiv, origin, _ = opened_painted(program, ("--edit",), path, folder)
    try:
        check(not bar_rows(kiv.capture()), "an error bar before the box was typed")
        type_new_box(kiv, origin, "param_tester")
        wait_for(lambda: bar_rows(kiv.capture()), "the error bar", seconds=30, step=0.2)
        wait_for(kiv.waits_for_events, "the bar to settle", seconds=30)
        wait_for(lambda: bar_with_message(kiv), "the error bar's message", seconds=30, step=0.2)
        kiv.save_png(os.path.join(output, "security-refused.png"))
        check("param_tester: cannot be loaded due to system security policy" in kiv.output(),
              "the console did not name the refused external:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


ROW = 18  # the table's row height; its header is as deep


def row_ink(capture, row):
    """Whether the table's row (0: the header) holds dark text on the row's light colour, under
    the window's menu bar and the separator line."""
    top = MENU_BAR + 1 + row * ROW
    return bool(ink_columns(capture, range(top + 4, top + ROW - 4), 4, min(capture.width, 600)))


def window_name(window):
    r = subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True)
    return r.stdout.strip()


if __name__ == "__main__":
    sys.exit(run_case({"summon": case_summon, "missing": case_missing, "refused": case_refused}))
