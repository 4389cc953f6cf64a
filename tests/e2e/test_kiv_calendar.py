"""The calendar panel in a kiv window, with real X input (xdotool), over a calendar file written
in the run's preferences folder: the toolbar's calendar button opens the panel on the month grid,
the previous-month button steps back a month, the stream tab lists the recent files under their
day ranges, and the button closes the panel again. In the editing environment a day's menu and a
stream row open their files, the chosen view is kept for the next panel, and locking the patcher
or a click beside the panel closes it.

    test_kiv_calendar.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import datetime
import json
import os
import shutil
import subprocess
import time

from kiv_session import Capture, Kiv, capture_of, check, run_case, save_png, temp_folder, wait_for
from test_kiv_menus import focus, press
from test_kiv_windows import click, same

HERE = os.path.dirname(os.path.abspath(__file__))
SUCCESS = (153, 209, 128)   # calendar_success: a day with a completed lesson
ACTIVITY = (171, 204, 230)  # calendar_activity: a day with files
ENABLED = (184, 186, 189)   # toolbar_enabled_off: a month button that steps
DISABLED = (115, 117, 120)  # toolbar_disabled_active: one that does not
HEADER = (217, 217, 214)    # inspector_header_background
ROW, STRIPE = (235, 235, 232), (222, 222, 219)  # inspector_background, refbar_stripe2


EMPTY_PATCHER = '{"patcher": {"fileversion": 1, "rect": [650.0, 500.0, 200.0, 120.0], "boxes": [], "lines": []}}'


def write_calendar(folder, events, user="kiv"):
    """The calendar file of the run's preferences folder (in the user folder named, "Kiv 8" for
    the editing environment), with files that exist: each event is (days ago, file name, kind),
    recorded near noon of its day, a minute apart; a ".kivpat" file is an empty patcher."""
    settings = os.path.join(folder, "Norwend", user, "Settings")
    os.makedirs(settings, exist_ok=True)
    days = {}
    for i, (ago, name, kind) in enumerate(events):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(EMPTY_PATCHER if name.endswith(".kivpat") else "{}")
        day = datetime.date.today() - datetime.timedelta(days=ago)
        wall = datetime.datetime(day.year, day.month, day.day, 12, i) - datetime.datetime(1904, 1, 1)
        days.setdefault("%d-%02d-%02d" % (day.year, day.month, day.day), []).append(
            {"timestring": str(int(wall.total_seconds())), "pathname": path, "name": name, "kind": kind,
             "type": "lesson" if "lesson" in kind else "document"})
    with open(os.path.join(settings, "kivcalendar.json"), "w") as f:
        json.dump(days, f)


def panel_window(kiv):
    """The one shown window of the program, beside its patcher's, that has no title."""
    others = [w for w in kiv.windows() if w != kiv.window and not window_name(w)]
    return others[0] if len(others) == 1 else None


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True).stdout.strip()


def geometry(window):
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in r.stdout.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def click_panel(panel, x, y):
    """A click of the left button at a point of the panel (screen coordinates from its place)."""
    px, py, _, _ = geometry(panel)
    subprocess.run(["xdotool", "mousemove", str(int(px + x)), str(int(py + y)), "sleep", "0.3", "click", "1",
                    "sleep", "0.3", "mousemove", "0", "0"], check=True)


def count(capture, colour, y0=0):
    return sum(1 for y in range(y0, capture.height) for x in range(capture.width)
               if same(capture.at(x, y), colour, 3))


PREVIOUS, NEXT = range(45, 52), range(186, 193)  # the buttons' columns, either side of the title


def month_button(capture, columns, colour):
    """Whether the month button in the columns is drawn in the colour."""
    return any(same(capture.at(x, y), colour, 3) for y in range(36, 60) for x in columns)


def bands(capture, x):
    """The runs of the column below the tabs, as (colour name, height) of header, row and stripe."""
    names = {HEADER: "header", ROW: "row", STRIPE: "stripe"}
    runs = []
    for y in range(32, capture.height):
        p = capture.at(x, y)
        name = next((n for c, n in names.items() if same(p, c, 3)), None)
        if name is None:
            continue
        if runs and runs[-1][0] == name:
            runs[-1][1] += 1
        else:
            runs.append([name, 1])
    return [(n, h) for n, h in runs if h > 4]


def open_panel(kiv, bottom):
    """Presses the toolbar's calendar button and waits for the panel at its full size."""
    click(kiv, 14, bottom)
    panel = wait_for(lambda: panel_window(kiv), "the calendar panel", seconds=30)
    wait_for(lambda: geometry(panel)[2:] == (240, 270), "the panel to open to its size", seconds=30, step=0.2)
    return panel


def headers_shown(panel, n):
    return (lambda c: c if [name for name, _ in bands(c, 4)].count("header") == n else None)(capture_of(panel))


def today_filled(panel):
    """The panel's capture once today's cell is filled as a success, else None."""
    return (lambda c: c if count(c, SUCCESS) > 400 else None)(capture_of(panel))


def case_panel(program, examples, output):
    """The calendar button on the toolbar opens the panel (240 by 270) on the month grid: today
    holds a completed lesson and is filled as a success; the next-month button cannot step. A click
    a pixel or two outside the previous-month button shows the month before (the next button then
    steps); the files of 20 days ago fill their day in one of the two months. The stream tab shows
    two ranges, today with three files and the last thirty days with one. The panel follows the
    window's top right corner when the window moves or grows. A second press of the button closes
    the panel; opened again, a click on the patcher's canvas beside it closes it."""
    folder = temp_folder()
    write_calendar(folder, [(0, "intro.kivpat", "completed_lesson"), (0, "notes.txt", "document"),
                            (0, "song.kivpat", "document"), (20, "older.kivpat", "document")])
    kiv = Kiv(program, os.path.join(HERE, "calendar.kivpat"), folder).start()
    try:
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        bottom = kiv.capture().height - 17
        panel = open_panel(kiv, bottom)
        grid = wait_for(lambda: today_filled(panel), "today's cell filled as a success", seconds=30, step=0.3)
        save_png(panel, os.path.join(output, "calendar-grid.png"))
        check(month_button(grid, NEXT, DISABLED) and month_button(grid, PREVIOUS, ENABLED),
              "this month shows no disabled next button beside an enabled previous one")
        twenty = datetime.date.today() - datetime.timedelta(days=20)
        same_month = twenty.month == datetime.date.today().month
        check((count(grid, ACTIVITY) > 400) == same_month, "the day of 20 days ago is wrongly marked this month")

        # The previous button lies left of the centred title: 52.5 + 22 pixels left of the middle,
        # 6 wide; clicked 2 pixels left of it.
        click_panel(panel, 120 - 52.5 - 22 - 2, 30 + 17)
        before = wait_for(lambda: (lambda c: c if month_button(c, NEXT, ENABLED) else None)(capture_of(panel)),
                          "the next button to be enabled a month back", seconds=30, step=0.3)
        save_png(panel, os.path.join(output, "calendar-month-before.png"))
        check(count(before, SUCCESS) == 0, "today's cell is still shown a month back")
        check((count(before, ACTIVITY) > 400) != same_month, "the day of 20 days ago is wrongly marked a month back")

        click_panel(panel, 180, 15)
        stream = wait_for(lambda: headers_shown(panel, 2), "two ranges in the stream", seconds=30, step=0.3)
        save_png(panel, os.path.join(output, "calendar-stream.png"))
        # Below the rows the tree's own background follows.
        shown = bands(stream, 4)[:6]
        check([n for n, _ in shown] == ["header", "row", "stripe", "row", "header", "row"],
              "the stream does not show today's three files and one older: %s" % shown)
        check(all(h == 24 for n, h in shown if n != "header"), "rows are not 24 high: %s" % shown)

        # The panel keeps its distance to the window's right and top edges: it goes with the
        # window moved, and with the window made wider it moves right by as much.
        def distance():
            wx, wy, ww, _ = geometry(kiv.window)
            px, py, _, _ = geometry(panel)
            return px - (wx + ww), py - wy
        kept = distance()
        wx, wy, ww, wh = geometry(kiv.window)
        for move in (["windowmove", kiv.window, str(wx + 60), str(wy + 40)],
                     ["windowsize", kiv.window, str(ww + 50), str(wh)]):
            subprocess.run(["xdotool", *move], check=True)
            wait_for(lambda: geometry(kiv.window)[2] == ww + (50 if move[0] == "windowsize" else 0) and
                     geometry(kiv.window)[0] == wx + 60, "the window to take its new place and size", seconds=30)
            wait_for(lambda: distance() == kept, "the panel to keep %s from the window's top right corner after %s"
                     % (kept, move[0]), seconds=30, step=0.2)
        save_png(panel, os.path.join(output, "calendar-followed.png"))

        click(kiv, 14, bottom)
        wait_for(lambda: panel_window(kiv) is None, "the panel to close", seconds=30, step=0.3)
        # Shown again, the panel lays a click screen over its patcher window: a click on the
        # canvas left of it (the panel takes the window's right 240 pixels) closes it.
        open_panel(kiv, bottom)
        wait_for(kiv.waits_for_events, "the panel to settle", seconds=30)
        click(kiv, 150, 200)
        wait_for(lambda: panel_window(kiv) is None, "a click beside the panel to close it", seconds=30, step=0.3)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_edit(program, examples, output):
    """In the editing environment: a click on today's cell, filled as a success, pops up the day's
    menu (a window of its own); its last item, the document, opens its file in a window. A
    double-click on the stream's row of the lesson opens that file. The stream view chosen stays
    for the panel opened next. Locking the patcher (Ctrl-E) closes the panel, and so does a click
    on the patcher beside it."""
    folder = temp_folder()
    write_calendar(folder, [(0, "intro.kivpat", "completed_lesson"), (0, "song.kivpat", "document")], "Kiv 8")
    kiv = Kiv(program, os.path.join(HERE, "calendar.kivpat"), folder).start("--edit")
    try:
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        bottom = kiv.capture().height - 17
        panel = open_panel(kiv, bottom)
        grid = wait_for(lambda: today_filled(panel), "today's cell filled as a success", seconds=30, step=0.3)
        cells = [(x, y) for y in range(30, grid.height) for x in range(grid.width) if same(grid.at(x, y), SUCCESS, 3)]
        cx, cy = sum(x for x, _ in cells) / len(cells), sum(y for _, y in cells) / len(cells)
        before = set(kiv.windows())
        click_panel(panel, cx, cy - 8)
        menu = wait_for(lambda: (list(set(kiv.windows()) - before) or [None])[0], "the day's menu", seconds=30)
        # Its items are drawn, the completed lesson's in the success colour.
        wait_for(lambda: count(capture_of(menu), SUCCESS) > 0, "the menu to be drawn", seconds=30, step=0.3)
        save_png(menu, os.path.join(output, "calendar-day-menu.png"))
        mx, my, mw, mh = geometry(menu)
        check(mh > 60, "the day's menu has no room for two headers and two files: %d high" % mh)
        subprocess.run(["xdotool", "mousemove", str(mx + mw // 2), str(my + mh - 12), "sleep", "0.3", "click", "1",
                        "sleep", "0.3", "mousemove", "0", "0"], check=True)
        wait_for(lambda: kiv.windows_named("song"), "the document chosen from the day's menu to open", seconds=30)
        check(not kiv.windows_named("intro"), "the lesson opened too")

        click_panel(panel, 180, 15)
        wait_for(lambda: headers_shown(panel, 1), "today's range in the stream", seconds=30, step=0.3)
        px, py, _, _ = geometry(panel)
        # The first row under the header, the lesson's.
        subprocess.run(["xdotool", "mousemove", str(px + 120), str(py + 30 + 24 + 12), "sleep", "0.3", "click",
                        "--repeat", "2", "--delay", "120", "1", "sleep", "0.3", "mousemove", "0", "0"], check=True)
        wait_for(lambda: kiv.windows_named("intro"), "the lesson double-clicked in the stream to open", seconds=30)

        click(kiv, 14, bottom)
        wait_for(lambda: panel_window(kiv) is None, "the panel to close", seconds=30, step=0.3)
        panel = open_panel(kiv, bottom)
        wait_for(lambda: headers_shown(panel, 1), "the stream view kept for the next panel", seconds=30, step=0.3)
        focus(kiv)
        press("ctrl+e")
        wait_for(lambda: panel_window(kiv) is None, "the panel to close as the patcher is unlocked", seconds=30,
                 step=0.3)

        panel = open_panel(kiv, bottom)
        click(kiv, 100, 200)
        wait_for(lambda: panel_window(kiv) is None, "the panel to close on a click beside it", seconds=30, step=0.3)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


if __name__ == "__main__":
    os.environ["TZ"] = "America/New_York"
    time.tzset()
    raise SystemExit(run_case({"panel": case_panel, "edit": case_edit}))
