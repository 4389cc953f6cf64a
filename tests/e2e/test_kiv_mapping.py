"""Parameter mappings driven by real X input (xdotool) in a kiv window.

    test_kiv_mapping.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Kiv, boxes_by_id, check, load_patcher, temp_folder, wait_for
from test_kiv_clicks import geometry, ink_columns

HERE = os.path.dirname(os.path.abspath(__file__))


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


def case_window(program, examples, output):
    """A real double-click on the "mappings" box of the editing environment's patcher opens one
    window titled "Mappings in mappings_box.kivpat" at its default place (600 x 600 at 600, 100),
    listing the patch's only mapping, a key's, as a row under the table's header; a second
    double-click opens no other. Closing it and double-clicking again shows it anew."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "mappings_box.kivpat"), folder).start("--edit")
    title = "Mappings in mappings_box"
    try:
        x, y, w, h = boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"]
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        rows = range(MENU_BAR + int(y) + 4, MENU_BAR + int(y + h) - 4)
        wait_for(lambda: ink_columns(kiv.capture(), rows, x + 2, x + w - 2), "the mappings box to be drawn",
                 seconds=30, step=0.2)
        box = (x + w / 2, MENU_BAR + y + h / 2)

        def opened():
            kiv.double_click(*box)
            try:
                window = wait_for(lambda: (kiv.windows_named(title) or [None])[0], "the Mappings window", seconds=30)
            except Exception as failure:
                raise type(failure)("%s; the program said:\n%s" % (failure, kiv.output()))
            wait_for(kiv.waits_for_events, "the window to be drawn", seconds=30)
            return window

        window = opened()
        gx, gy, gw, gh = geometry(window)
        check((gx, gy + gh - 600, gw) == (600, 100, 600) and gh >= 600,
              "the window is %s, not a 600 x 600 view at 600, 100" % ((gx, gy, gw, gh),))
        main = kiv.window
        kiv.window = window
        # The table's header and one row of text below the empty tab strip (30 px): "Level".
        top = gh - 600 + 30

        def row_ink(capture, row):
            first = top + row * 18
            return bool(ink_columns(capture, range(first + 4, first + 14), 4, 590))

        capture = wait_for(lambda: (lambda c: c if row_ink(c, 0) and row_ink(c, 1) else None)(kiv.capture()),
                           "the table's header and row", seconds=30, step=0.2)
        check(not row_ink(capture, 2), "a row below the only mapping's")
        kiv.save_png(os.path.join(output, "mappings-box-window.png"))
        kiv.window = main
        kiv.double_click(*box)
        wait_for(kiv.waits_for_events, "the second double-click to be handled", seconds=30)
        check(kiv.windows_named(title) == [window], "windows after a second double-click: %s" % kiv.windows_named(title))
        kiv.request_close(window)
        wait_for(lambda: not kiv.windows_named(title), "the Mappings window to close", seconds=30)
        check(kiv.process.poll() is None, "kiv ended with the Mappings window:\n" + kiv.output())
        opened()
        check(len(kiv.windows_named(title)) == 1, "windows after reopening: %s" % kiv.windows_named(title))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(run_case({"keys": case_keys, "window": case_window}))
