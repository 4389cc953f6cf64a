"""The dictionary view box in a kiv window, with real X input (xdotool): a dict box's contents
shown as striped rows, and a dvwindow box opening its window on a double-click.

    test_kiv_dictview.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import json
import os
import shutil
import subprocess

from kiv_session import MENU_BAR, run_case, Failure, Kiv, check, load_patcher, boxes_by_id, temp_folder, wait_for
from test_kiv_menus import focus, press
from test_kiv_windows import click

HERE = os.path.dirname(os.path.abspath(__file__))
ROW = 20


def geometry(window):
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in r.stdout.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def ink_columns(capture, x0, x1, y0, y1):
    """The columns of a row's band where something is drawn over the row's own colour (read at its
    right end)."""
    background = capture.at(x1 - 2, y0)
    return [x for x in range(x0, x1 - 2) if any(capture.differs(x, y, background, 60) for y in range(y0, y1))]


def case_rows(program, examples, output):
    """The dict box's contents, sent by its bang at load, show as rows: 'a: 1', the open branches
    food, lunch and hockey, 'puck: 1', 'k: 1 2 3', the branch 'm (2)'. Even rows are striped, each
    row holds text, and a branch's row starts with its triangle, indented 24 pixels a level."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "dict_view.kivpat"), folder).start()
    try:
        x, y, w, h = boxes_by_id(load_patcher(kiv.file))["obj-3"]["patching_rect"]
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        top = MENU_BAR + int(y)
        left = int(x)

        def rows_drawn():
            c = kiv.capture()
            return all(ink_columns(c, left, left + int(w), top + r * ROW + 4, top + r * ROW + 16) for r in range(9))
        wait_for(rows_drawn, "nine rows of text in the dictionary view", seconds=30, step=0.2)
        kiv.save_png(os.path.join(output, "dict-view-rows.png"))
        c = kiv.capture()
        stripe, plain = c.at(left + int(w) - 3, top + 2), c.at(left + int(w) - 3, top + ROW + 2)
        check(stripe != plain, "even and odd rows share the colour %s" % (stripe,))
        for r in range(9):
            check(c.at(left + int(w) - 3, top + r * ROW + 2) == (stripe if r % 2 == 0 else plain),
                  "row %d is not striped as its number says" % r)
        # Rows: a: 1 | food | lunch | hockey | puck: 1 | k: 1 2 3 | m (2) | 1 | n: 4 ...: the first ink
        # of each row shows its indent.
        firsts = [ink_columns(c, left, left + int(w), top + r * ROW + 4, top + r * ROW + 16)[0] - left
                  for r in range(7)]
        # A branch's first ink is its triangle, 9 pixels into its level; a leaf's its text.
        check(firsts[1] < firsts[2] < firsts[3] < firsts[4], "the branches are not indented: %s" % firsts)
        check(firsts[2] - firsts[1] == 24 and firsts[3] - firsts[2] == 24,
              "a level is not 24 pixels deeper: %s" % firsts)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    check("unknown dictionary element" not in kiv.output(), "the rows reported errors:\n" + kiv.output())
    shutil.rmtree(folder)


def with_reader(folder, read):
    """dict_view.kivpat in the folder, with a loadbang box that prints "reading: bang" and then
    sends the dvwindow box "read" with the file's full path: its path."""
    patcher = load_patcher(os.path.join(HERE, "dict_view.kivpat"))
    boxes, lines = patcher["boxes"], patcher["lines"]
    for id, text, rect in (("obj-11", "loadbang", [440.0, 300.0, 70.0, 22.0]), ("obj-12", "t b b", [440.0, 325.0, 40.0, 22.0]),
                           ("obj-13", "if 1 then read %s" % read, [20.0, 325.0, 300.0, 22.0]),
                           ("obj-14", "print reading", [360.0, 300.0, 70.0, 22.0])):
        boxes.append({"box": {"id": id, "kivclass": "newobj", "text": text, "patching_rect": rect}})
    for source, destination in (("obj-11", 0), ("obj-12", 0)), (("obj-12", 1), ("obj-14", 0)), \
                               (("obj-12", 0), ("obj-13", 0)), (("obj-13", 0), ("obj-4", 0)):
        lines.append({"patchline": {"source": list(source), "destination": list(destination)}})
    path = os.path.join(folder, "dict_view.kivpat")
    with open(path, "w") as f:
        json.dump({"patcher": patcher}, f)
    return path


def case_window(program, examples, output):
    """A double-click on the dvwindow box opens a window titled "Dictionary", 600 by 400 at 200, 200,
    showing the demonstration dictionary's rows; a second double-click opens no other. Resized and
    closed, it opens again at its last size. A file read into the dvwindow box (absent when the
    patcher loaded) is what the next window shows."""
    folder = temp_folder()
    read = os.path.join(folder, "dvread.json")
    kiv = Kiv(program, with_reader(folder, read), folder).start()
    try:
        x, y, w, h = boxes_by_id(load_patcher(kiv.file))["obj-4"]["patching_rect"]
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        # On a loaded machine the program can wait for events before it has drawn the patcher:
        # the box is clicked once its text shows.
        wait_for(lambda: ink_columns(kiv.capture(), int(x) + 2, int(x + w) - 2, MENU_BAR + int(y) + 4,
                                     MENU_BAR + int(y + h) - 4), "the dvwindow box to be drawn", seconds=30, step=0.2)
        kiv.double_click(x + w / 2, MENU_BAR + y + h / 2)
        try:
            window = wait_for(lambda: (kiv.windows_named("Dictionary") or [None])[0], "the Dictionary window",
                              seconds=30)
        except Failure as failure:
            raise Failure("%s; the program said:\n%s" % (failure, kiv.output()))
        wait_for(kiv.waits_for_events, "the window to be drawn", seconds=30)
        gx, gy, gw, gh = geometry(window)
        check((gx, gy + MENU_BAR, gw, gh - MENU_BAR) == (200, 200, 600, 400),
              "the Dictionary window's view is at %s, not 600x400 at 200, 200" % ((gx, gy + MENU_BAR, gw, gh - MENU_BAR),))
        main = kiv.window
        kiv.window = window

        def rows_drawn():
            c = kiv.capture()
            top = gh - 400
            return all(ink_columns(c, 0, 600, top + r * ROW + 4, top + r * ROW + 16) for r in range(8))
        wait_for(rows_drawn, "the demonstration dictionary's rows", seconds=30, step=0.2)
        kiv.save_png(os.path.join(output, "dict-view-window.png"))
        kiv.window = main
        kiv.double_click(x + w / 2, MENU_BAR + y + h / 2)
        wait_for(kiv.waits_for_events, "the second double-click to be handled", seconds=30)
        check(len(kiv.windows_named("Dictionary")) == 1, "a second window opened: %s" % kiv.windows_named("Dictionary"))
        # A resized window's rectangle is remembered for the next one.
        subprocess.run(["xdotool", "windowsize", window, "500", str(300 + MENU_BAR)], check=True)
        wait_for(lambda: geometry(window)[2:] == (500, 300 + MENU_BAR), "the window to take its new size", seconds=30)
        wait_for(kiv.waits_for_events, "the resize to be handled", seconds=30)
        kiv.request_close(window)
        wait_for(lambda: not kiv.windows_named("Dictionary"), "the Dictionary window to close", seconds=30)
        kiv.double_click(x + w / 2, MENU_BAR + y + h / 2)
        again = wait_for(lambda: (kiv.windows_named("Dictionary") or [None])[0], "the Dictionary window again",
                         seconds=30)
        wait_for(kiv.waits_for_events, "the window to be drawn", seconds=30)
        check(geometry(again)[2:] == (500, 300 + MENU_BAR),
              "the window opened again at %s, not the remembered 500x300" % (geometry(again),))
        kiv.request_close(again)
        wait_for(lambda: not kiv.windows_named("Dictionary"), "the Dictionary window to close", seconds=30)
        with open(read, "w") as f:
            json.dump({"read": 1, "more": "two"}, f)
        rx, ry, rw, rh = boxes_by_id(load_patcher(kiv.file))["obj-11"]["patching_rect"]
        kiv.double_click_until(rx + rw / 2, MENU_BAR + ry + rh / 2, lambda: kiv.output().count("reading: bang") >= 2,
                               "the file to be read:\n" + kiv.output())
        wait_for(kiv.waits_for_events, "the read to be handled", seconds=30)
        shown = opened_by_double_click(kiv, (x + w / 2, MENU_BAR + y + h / 2))
        wait_for(kiv.waits_for_events, "the window to be drawn", seconds=30)
        kiv.window = shown
        top = geometry(shown)[3] - 300

        def rows_of_read():
            c = kiv.capture()
            drawn = [bool(ink_columns(c, 0, 500, top + r * ROW + 4, top + r * ROW + 16)) for r in range(4)]
            return drawn == [True, True, False, False]
        try:
            wait_for(rows_of_read, "the two rows of the file read", seconds=30, step=0.2)
        finally:
            kiv.save_png(os.path.join(output, "dict-view-read.png"))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def first_inks(kiv, left, width, top, count):
    """The first drawn column of each of the first rows, from the view's left edge (None for a
    row with nothing drawn)."""
    c = kiv.capture()
    found = [ink_columns(c, left, left + width, top + r * ROW + 4, top + r * ROW + 16) for r in range(count)]
    return [f[0] - left if f else None for f in found]


def case_toggle(program, examples, output):
    """A click on a branch's triangle closes and opens it again; a click on its text, or just right
    of the triangle's band, only selects it. Rows: a: 1 | food | lunch | hockey | puck: 1 | k ..."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "dict_view.kivpat"), folder).start()
    try:
        x, y, w, h = boxes_by_id(load_patcher(kiv.file))["obj-3"]["patching_rect"]
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        top, left, food = MENU_BAR + int(y), int(x), MENU_BAR + int(y) + ROW + ROW // 2
        opened = wait_for(lambda: (lambda f: f if None not in f else None)(first_inks(kiv, left, int(w), top, 7)),
                          "seven rows in the dictionary view", seconds=30, step=0.2)
        for what, dx in (("its text", 60), ("right of its triangle", 23)):
            click(kiv, left + dx, food)
            wait_for(kiv.waits_for_events, "the click on %s to be handled" % what, seconds=30)
            check(first_inks(kiv, left, int(w), top, 7) == opened, "a click on %s of 'food' changed the rows" % what)
        click(kiv, left + 13, food)
        # Closed, food hides lunch, hockey and puck: the next row is the leaf 'k: 1 2 3'.
        wait_for(lambda: first_inks(kiv, left, int(w), top, 3)[2] == opened[0], "the triangle's click to close food",
                 seconds=30, step=0.2)
        kiv.save_png(os.path.join(output, "dict-view-closed.png"))
        click(kiv, left + 13, food)
        wait_for(lambda: first_inks(kiv, left, int(w), top, 7) == opened, "a second click to open food again",
                 seconds=30, step=0.2)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_expand(program, examples, output):
    """Double-clicks on loadbang boxes send the dictionary view "expand 0" (only the top level's
    rows a, food, k and m (2) stay), "expand food::lunch::hockey" (food, lunch and hockey open
    again, m stays closed) and "expandall" (every row: a, food, lunch, hockey, puck, k, m (2), 1,
    n: 4, 2: 5). The loads' own bangs come before the first tree is built, which shows all."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "dict_view.kivpat"), folder).start()
    try:
        found = boxes_by_id(load_patcher(kiv.file))
        x, y, w, h = found["obj-3"]["patching_rect"]
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        top, left = MENU_BAR + int(y), int(x)

        def rows_shown():
            inks = first_inks(kiv, left, int(w), top, int(h) // ROW)
            return inks.index(None) if None in inks else len(inks)
        wait_for(lambda: rows_shown() == 10, "every row open after the load", seconds=30, step=0.2)
        for sender, message, rows in (("obj-5", "expand 0", 4), ("obj-7", "expand food::lunch::hockey", 7),
                                      ("obj-9", "expandall", 10)):
            bx, by, bw, bh = found[sender]["patching_rect"]
            kiv.double_click(bx + bw / 2, MENU_BAR + by + bh / 2)
            wait_for(lambda: rows_shown() == rows, "%d rows after \"%s\" (%d shown)" % (rows, message, rows_shown()),
                     seconds=30, step=0.2)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def saved_ids(path):
    """The ids of the boxes in the saved file, or None while it cannot be read whole."""
    try:
        return set(boxes_by_id(load_patcher(path)))
    except (OSError, ValueError):
        return None


def opened_by_double_click(kiv, point):
    """Double-clicks the dvwindow box until its window shows."""
    return kiv.double_click_until(*point, lambda: (kiv.windows_named("Dictionary") or [None])[0],
                                  "the Dictionary window")


def case_deleted(program, examples, output):
    """In the editing environment, the dvwindow box deleted while its window is open takes the
    window with it; deleted after its window was closed, it goes quietly. The dictionary view box
    is deleted too. The program runs on and ends cleanly."""
    for closed_first in (False, True):
        folder = temp_folder()
        kiv = Kiv(program, os.path.join(HERE, "dict_view.kivpat"), folder).start("--edit")
        try:
            found = boxes_by_id(load_patcher(kiv.file))
            wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
            x, y, w, h = found["obj-4"]["patching_rect"]
            dvwindow = (x + w / 2, MENU_BAR + y + h / 2)
            window = opened_by_double_click(kiv, dvwindow)
            wait_for(kiv.waits_for_events, "the window to be drawn", seconds=30)
            if closed_first:
                kiv.request_close(window)
                wait_for(lambda: not kiv.windows_named("Dictionary"), "the Dictionary window to close", seconds=30)
            focus(kiv)
            press("ctrl+e")
            vx, vy, vw, vh = found["obj-3"]["patching_rect"]
            for target in (dvwindow, (vx + vw / 2, MENU_BAR + vy + 5)):
                click(kiv, *target)
                press("Delete")
                wait_for(kiv.waits_for_events, "the delete to be handled", seconds=30)
            wait_for(lambda: not kiv.windows_named("Dictionary"), "the window to go with its box", seconds=30)
            press("ctrl+s")
            wait_for(lambda: (saved_ids(kiv.file) or set()).isdisjoint({"obj-3", "obj-4"}) and saved_ids(kiv.file),
                     "the file saved without the two boxes", seconds=30)
            check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
            check(kiv.shown(kiv.window), "the patcher's window went")
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        shutil.rmtree(folder)


def main():
    return run_case({"rows": case_rows, "window": case_window, "toggle": case_toggle, "deleted": case_deleted,
                    "expand": case_expand})


if __name__ == "__main__":
    raise SystemExit(main())
