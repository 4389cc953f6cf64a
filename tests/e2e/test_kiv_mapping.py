"""Parameter mappings driven by real X input (xdotool) in a kiv window.

    test_kiv_mapping.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Kiv, boxes_by_id, capture_of, check, load_patcher, save_png, temp_folder, \
    wait_for
from test_kiv_clicks import geometry, ink_columns
from test_kiv_menus import focus, outside_program
from test_kiv_snapshots import view_snapshots

HERE = os.path.dirname(os.path.abspath(__file__))
# The Mappings window's toolbar buttons, left to right.
TOOLBAR_DEPTH = 34
TOOLBAR = ("removemap", "removeallmaps", "undo", "redo", "savemappings", "loadmappings", "closesidebar")


def press(kiv, key):
    """The key pressed and released in the window, which has the keyboard focus."""
    subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window], check=True)
    subprocess.run(["xdotool", "key", key], check=True)


def case_keys(program, examples, output):
    """The key "a" is mapped to the parameter "Level" (0 to 127) as a toggle: each press switches
    it between 0 and 127, a release changes nothing; a keyup box prints the value after each key,
    and an unmapped key leaves it."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "key_mapping.kivpat"), folder).start()
    try:
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        press(kiv, "a")
        wait_for(lambda: "level: 127." in kiv.output(), "the key to drive the parameter:\n" + kiv.output(), seconds=30)
        press(kiv, "b")
        wait_for(lambda: kiv.output().count("level:") >= 2, "the second key's print:\n" + kiv.output(), seconds=30)
        press(kiv, "a")
        wait_for(lambda: kiv.output().count("level:") >= 3, "the third key's print:\n" + kiv.output(), seconds=30)
        printed = [line for line in kiv.output().splitlines() if line.startswith("level:")]
        check(printed == ["level: 127.", "level: 127.", "level: 0."], "the values printed: %s" % printed)
        check(kiv.process.poll() is None, "kiv ended after the keys:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def drawn_box(kiv, box_id):
    """The box's centre in window coordinates, once the window is idle and shows the box."""
    x, y, w, h = boxes_by_id(load_patcher(kiv.file))[box_id]["patching_rect"]
    wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
    rows = range(MENU_BAR + int(y) + 4, MENU_BAR + int(y + h) - 4)
    wait_for(lambda: ink_columns(kiv.capture(), rows, x + 2, x + w - 2), "the box %s to be drawn" % box_id,
             seconds=30, step=0.2)
    return x + w / 2, MENU_BAR + y + h / 2


def open_mappings(kiv, box, title):
    """The Mappings window opened by a real double-click on the mappings box, once drawn."""
    kiv.double_click(*box)
    try:
        window = wait_for(lambda: (kiv.windows_named(title) or [None])[0], "the Mappings window", seconds=30)
    except Exception as failure:
        raise type(failure)("%s; the program said:\n%s" % (failure, kiv.output()))
    wait_for(kiv.waits_for_events, "the window to be drawn", seconds=30)
    return window


def table_row_ink(capture, top, row):
    """Whether the table's row (0: the header) below the window's top holds text."""
    first = top + row * 18
    return bool(ink_columns(capture, range(first + 4, first + 14), 4, 590))


def click_at(window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(int(x)), str(int(y)), "sleep", "0.3", "click", "1",
                    "sleep", "0.3", "mousemove", "0", "0"], check=True)


def toolbar_icons(capture):
    """The centres of the icons, enabled or dimmed, on the toolbar at the window's bottom: runs of
    columns holding pixels unlike the bar's own colour near its middle, gaps under 10 pixels
    inside one icon."""
    y = capture.height - TOOLBAR_DEPTH // 2
    bar = capture.at(capture.width - 4, y)
    runs = []
    for x in range(capture.width):
        if any((p := capture.at(x, y + dy)) is not None and sum(abs(a - b) for a, b in zip(p, bar)) > 90
               for dy in range(-7, 8)):
            if runs and x - runs[-1][1] < 10:
                runs[-1][1] = x
            else:
                runs.append([x, x])
    return [((a + b) // 2, y) for a, b in runs if b - a >= 4]


def check_toolbar(kiv, main, window, top, output):
    """The window's toolbar along its bottom: Remove All takes the row away, Undo brings it back,
    Redo takes it away again and a second Undo restores it; Close Sidebar closes the sidebar that
    View > Mappings opened in the patcher window and leaves this window and its row."""
    found = [None]

    def all_buttons():
        found[0] = toolbar_icons(kiv.capture())
        return found[0] if len(found[0]) == len(TOOLBAR) else None
    try:
        buttons = wait_for(all_buttons, "the toolbar's %d buttons" % len(TOOLBAR), seconds=30, step=0.2)
    except Exception as failure:
        raise type(failure)("%s; found %s" % (failure, found[0]))
    kiv.save_png(os.path.join(output, "mappings-box-toolbar.png"))
    at = dict(zip(TOOLBAR, buttons))
    for name, shown in (("removeallmaps", False), ("undo", True), ("redo", False), ("undo", True)):
        click_at(window, *at[name])
        wait_for(lambda: table_row_ink(kiv.capture(), top, 1) == shown,
                 "%s to %s the row" % (name, "show" if shown else "remove"), seconds=30, step=0.2)
    # View > Mappings opens the patcher window's sidebar; this window's Close Sidebar closes it.
    saved, kiv.window = kiv.window, main
    try:
        focus(kiv)
        width = capture_of(main).width
        view_snapshots(kiv, 4)
        wait_for(lambda: capture_of(main).width > width + 100, "the sidebar to open", seconds=30)
    finally:
        kiv.window = saved
    # A click on the empty tab strip makes this window active again, and its toolbar with it.
    click_at(window, 300, MENU_BAR + 15)
    wait_for(kiv.waits_for_events, "the click on the tab strip to be handled", seconds=30)
    click_at(window, *at["closesidebar"])
    wait_for(lambda: capture_of(main).width == width, "Close Sidebar to close the sidebar", seconds=30)
    check(kiv.windows_named("Mappings in mappings_box") == [window] and table_row_ink(kiv.capture(), top, 1),
          "Close Sidebar changed this window or its row")


def case_window(program, examples, output):
    """A real double-click on the "mappings" box of the editing environment's patcher opens one
    window titled "Mappings in mappings_box.kivpat" at its default place (600 x 600 at 600, 100),
    listing the patch's only mapping, a key's, as a row under the table's header; its Trigger Mode
    cell's menu changes the mapping's mode. A second double-click opens no other window. Closing
    it and double-clicking again shows it anew."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "mappings_box.kivpat"), folder).start("--edit")
    title = "Mappings in mappings_box"
    try:
        box = drawn_box(kiv, "obj-1")
        window = open_mappings(kiv, box, title)
        gx, gy, gw, gh = geometry(window)
        check((gx, gy + MENU_BAR, gw, gh) == (600, 100, 600, MENU_BAR + 600 + TOOLBAR_DEPTH),
              "the window is %s, not a 600 x 600 view at 600, 100 above a toolbar" % ((gx, gy, gw, gh),))
        main = kiv.window
        kiv.window = window
        # The table's header and one row of text below the empty tab strip (30 px): "Level".
        top = MENU_BAR + 30
        capture = wait_for(
            lambda: (lambda c: c if table_row_ink(c, top, 0) and table_row_ink(c, top, 1) else None)(kiv.capture()),
            "the table's header and row", seconds=30, step=0.2)
        check(not table_row_ink(capture, top, 2), "a row below the only mapping's")
        kiv.save_png(os.path.join(output, "mappings-box-window.png"))

        # The row's Trigger Mode cell is a menu cell: a click opens the four modes, and choosing
        # the second, "Momentary Switch", changes the mapping, whose new mode the cell shows.
        def trigger_cell(c):
            return tuple(c.at(px, py) for px in range(412, 478, 2) for py in range(top + 21, top + 33))
        toggle = trigger_cell(capture)
        before = set(kiv.windows())
        click_at(window, 445, top + 27)
        menu = wait_for(lambda: (list(set(kiv.windows()) - before) or [None])[0], "the trigger cell's menu", seconds=30)
        wait_for(kiv.waits_for_events, "the menu to be shown", seconds=30)
        _, _, _, mh = geometry(menu)
        subprocess.run(["xdotool", "mousemove", "--window", menu, "30", str(mh * 3 // 8), "sleep", "0.3", "click", "1",
                        "mousemove", "0", "0"], check=True)
        wait_for(lambda: menu not in kiv.windows(), "the menu to close", seconds=30)
        wait_for(lambda: trigger_cell(kiv.capture()) != toggle, "the cell to show the chosen mode", seconds=30, step=0.2)
        kiv.save_png(os.path.join(output, "mappings-box-trigger.png"))
        check_toolbar(kiv, main, window, top, output)
        kiv.window = main
        kiv.double_click(*box)
        wait_for(kiv.waits_for_events, "the second double-click to be handled", seconds=30)
        check(kiv.windows_named(title) == [window], "windows after a second double-click: %s" % kiv.windows_named(title))
        kiv.request_close(window)
        wait_for(lambda: not kiv.windows_named(title), "the Mappings window to close", seconds=30)
        check(kiv.process.poll() is None, "kiv ended with the Mappings window:\n" + kiv.output())
        open_mappings(kiv, box, title)
        check(len(kiv.windows_named(title)) == 1, "windows after reopening: %s" % kiv.windows_named(title))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_tab(program, examples, output):
    """With the tab box class found outside the program, the Mappings window of a patch with only
    a key mapping opens on its "Keyboard" tab, listing that mapping. A click on the patch's button
    starts key mapping mode (the patch veiled, its parameter box tinted); a real click on the tab's
    "MIDI" segment then shows no row and switches the mode to MIDI (the box tinted otherwise), and
    a click on "Keyboard" brings both back. Selecting the row frames the box as the learning focus,
    a click beside the boxes clears the focus and a click on the box sets it again; a Ctrl-click
    on a box that could be a parameter makes it one and the focus. A right-click on the first box
    opens its mapping menu, whose "Delete Mapping" removes the mapping and its row."""
    folder = temp_folder()
    outside = outside_program(program, output, folder)
    # The patch's "paramprobe", a class that could be a parameter, is the program tests' external.
    shutil.copytree(os.path.join(output, os.pardir, "app", "bundles", "paramprobe.qvo"),
                    os.path.join(folder, "packages", "Outside", "externals", "paramprobe.qvo"))
    kiv = Kiv(outside, os.path.join(HERE, "mappings_tab.kivpat"), folder).start()
    title = "Mappings in mappings_tab"
    try:
        box = drawn_box(kiv, "obj-1")
        button = drawn_box(kiv, "obj-3")
        x, y, w, h = boxes_by_id(load_patcher(kiv.file))["obj-2"]["patching_rect"]
        patcher = kiv.window
        window = open_mappings(kiv, box, title)
        strip = MENU_BAR
        top = strip + 30

        def tint():
            """The parameter box's pixels right of its text, in the patcher window."""
            c = capture_of(patcher)
            return tuple(c.at(int(x + w - 8 + dx), int(MENU_BAR + y + 4 + dy)) for dx in range(4) for dy in range(4))

        def settled(condition, what):
            """A tint the condition accepts, the same in two captures in a row (a fade has ended)."""
            last = [None]

            def steady():
                now, before = tint(), last[0]
                last[0] = now
                return now if condition(now) and now == before else None
            return wait_for(steady, what, seconds=30, step=0.2)

        def rows_shown():
            c = capture_of(window)
            return table_row_ink(c, top, 1)

        wait_for(rows_shown, "the key mapping's row on the Keyboard tab", seconds=30, step=0.2)
        plain = settled(lambda t: True, "the patch drawn")
        click_at(patcher, *button)
        keyed = settled(lambda t: t != plain, "key mapping mode to tint the parameter box")
        click_at(window, 150, strip + 15)
        wait_for(lambda: not rows_shown(), "the MIDI tab to show no row", seconds=30, step=0.2)
        midi = settled(lambda t: t not in (plain, keyed), "MIDI mapping mode to tint the box otherwise")
        save_png(window, os.path.join(output, "mappings-tab-midi.png"))
        click_at(window, 450, strip + 15)
        wait_for(rows_shown, "the Keyboard tab to show the row again", seconds=30, step=0.2)
        settled(lambda t: t == keyed, "key mapping mode's tint again")
        check(midi != keyed, "one tint for both types")
        save_png(patcher, os.path.join(output, "mappings-tab-patcher.png"))
        def ring(box_id="obj-2"):
            """The patcher's pixels along the box's top and bottom edges."""
            bx, by, bw, bh = boxes_by_id(load_patcher(kiv.file))[box_id]["patching_rect"]
            c = capture_of(patcher)
            return tuple(c.at(int(bx + dx), int(MENU_BAR + by + dy)) for dx in range(2, int(bw) - 8, 3)
                         for dy in (-2, -1, 0, 1, bh - 2, bh - 1, bh, bh + 1))

        def steady_ring(condition, what, box_id="obj-2"):
            last = [None]

            def steady():
                now, before = ring(box_id), last[0]
                last[0] = now
                return now if condition(now) and now == before else None
            return wait_for(steady, what, seconds=30, step=0.2)

        # Selecting the row makes its parameter the learning focus, which the overlay frames; a
        # click on the canvas beside the boxes clears the focus, a plain click on the box sets it.
        unfocused = steady_ring(lambda r: True, "the box drawn without the learning focus")
        click_at(window, 300, top + 18 + 9)
        focused = steady_ring(lambda r: r != unfocused, "the selected row's parameter framed as the learning focus")
        save_png(patcher, os.path.join(output, "mappings-tab-focus.png"))
        click_at(patcher, 300, 135)
        steady_ring(lambda r: r == unfocused, "a click beside the boxes to clear the learning focus")
        click_at(patcher, x + w / 2, MENU_BAR + y + h / 2)
        steady_ring(lambda r: r == focused, "a plain click on the box to make it the learning focus")
        # A Ctrl-click (the command click) on a box that could be a parameter turns its parameter
        # mode on and makes it the learning focus: its outline changes, the first box loses the frame.
        candidate = steady_ring(lambda r: True, "the candidate box outlined", "obj-6")
        cx, cy, cw, ch = boxes_by_id(load_patcher(kiv.file))["obj-6"]["patching_rect"]
        subprocess.run(["xdotool", "mousemove", "--window", patcher, str(int(cx + cw / 2)),
                        str(int(MENU_BAR + cy + ch / 2)), "sleep", "0.3", "keydown", "ctrl", "click", "1", "keyup", "ctrl",
                        "sleep", "0.3", "mousemove", "0", "0"], check=True)
        steady_ring(lambda r: r != candidate, "the Ctrl-click to make the box a parameter", "obj-6")
        steady_ring(lambda r: r == unfocused, "the first box to lose the learning focus")
        save_png(patcher, os.path.join(output, "mappings-tab-enabled.png"))
        # A right-click on the parameter box opens the mapping menu for that box: its second
        # item, "Delete Mapping", removes the box's key mapping, and the window's row goes.
        before = set(kiv.windows())
        subprocess.run(["xdotool", "mousemove", "--window", patcher, str(int(x + w / 2)), str(int(MENU_BAR + y + h / 2)),
                        "sleep", "0.3", "click", "3"], check=True)
        menu = wait_for(lambda: (list(set(kiv.windows()) - before) or [None])[0], "the mapping menu", seconds=30)
        wait_for(kiv.waits_for_events, "the mapping menu to be shown", seconds=30)
        save_png(menu, os.path.join(output, "mappings-tab-menu.png"))
        _, _, _, mh = geometry(menu)
        subprocess.run(["xdotool", "mousemove", "--window", menu, "30", str(mh * 3 // 4), "sleep", "0.3", "click", "1",
                        "mousemove", "0", "0"], check=True)
        wait_for(lambda: menu not in kiv.windows(), "the mapping menu to close", seconds=30)
        wait_for(lambda: not rows_shown(), "Delete Mapping to remove the key mapping's row", seconds=30, step=0.2)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(run_case({"keys": case_keys, "window": case_window, "tab": case_tab}))
