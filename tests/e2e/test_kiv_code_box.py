"""A code box in the kiv program's window, with real pointer and keys (xdotool): its code shown,
typed into in an unlocked patcher and saved, moved by its top band, and compiled by Ctrl-Return
and by its compile button, the "compile" reaching the receiver its host named; Return indents
after tabs and braces (never in plain text), Ctrl-V expands compressed patcher text from the
clipboard, and errors a host reports show on their lines, their messages hidden and shown by a
click on the marker, and follow the code as it scrolls; a double click selects a token by the
program's rule.

    test_kiv_code_box.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import json
import os
import shutil
import subprocess
import sys
import zlib

from kiv_session import MENU_BAR, run_case, Kiv, check, load_patcher, boxes_by_id, temp_folder, wait_for
from test_kiv_menus import focus, press
from test_kiv_text_window import clipboard_text

HERE = os.path.dirname(os.path.abspath(__file__))
BAND = 16  # the box's top and bottom bands


def window_point(box, x, y):
    """A point of the box (box coordinates) in the window."""
    bx, by, _, _ = box
    return int(bx + x), int(MENU_BAR + by + y)


def pointer(kiv, *steps):
    """xdotool steps with the pointer parked in the screen's corner afterwards."""
    subprocess.run(["xdotool", *steps, "sleep", "0.3", "mousemove", "0", "0"], check=True)


def click_at(kiv, box, x, y):
    wx, wy = window_point(box, x, y)
    pointer(kiv, "mousemove", "--window", kiv.window, str(wx), str(wy), "sleep", "0.3", "click", "1")


def press_and_release(kiv, box, frm, to):
    """A press at one box point, the pointer moved in three steps, the release at the other."""
    steps = []
    for i in (1, 2, 3):
        x = frm[0] + (to[0] - frm[0]) * i / 3
        y = frm[1] + (to[1] - frm[1]) * i / 3
        steps += ["mousemove", "--window", kiv.window, *map(str, window_point(box, x, y)), "sleep", "0.2"]
    pointer(kiv, "mousemove", "--window", kiv.window, *map(str, window_point(box, *frm)), "sleep", "0.3",
            "mousedown", "1", *steps, "mouseup", "1")


def heard(kiv):
    return kiv.output().count("heard: compile")


def settled(kiv):
    wait_for(kiv.waits_for_events, "the program to be idle", seconds=30)


def saved_box(path):
    try:
        return boxes_by_id(load_patcher(path))["obj-1"]
    except (OSError, ValueError, KeyError):
        return None


def ink_rows(capture, box, x0, x1, y0, y1):
    """The rows of a stretch of the box holding pixels darker than the editor's background."""
    bx, by, _, _ = box
    background = capture.at(int(bx + x1 - 4), int(MENU_BAR + by + y1 - 2))
    return [y for y in range(int(y0), int(y1))
            if any(capture.differs(int(bx + x), int(MENU_BAR + by + y), background, 60) for x in range(int(x0), int(x1)))]


def code_drawn(kiv, box):
    """Waits for the code to be drawn in the text area, under the top band (the editor may paint a
    moment after the window first shows), and answers the rows holding ink."""
    _, _, w, h = box

    def code_rows():
        rows = ink_rows(kiv.capture(), box, 30, w - 30, BAND + 1, h - BAND - 1)
        return rows if rows and min(rows) < BAND + 14 else None
    return wait_for(code_rows, "the code drawn at the top of the text area", seconds=30, step=0.2)


def case_edit(program, examples, output):
    """Unlocked: the saved code shows in the editor; a click in the text area puts the caret
    there and typed keys change the code, saved with the patcher under "code" (the out-of-range
    font size is saved as the default 12); Ctrl-Return and a click on the compile button send
    "compile" to the named receiver, a press on the button released outside it does not; a drag
    from the top band and then one from the side margin move the box."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "code_box.kivpat"), folder).start("--edit")
    try:
        box = tuple(boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"])
        _, _, w, h = box
        settled(kiv)
        rows = code_drawn(kiv, box)
        capture = kiv.capture()
        kiv.save_png(os.path.join(output, "code-box-shown.png"))
        check(len(rows) >= 12 and max(rows) > BAND + 30, "fewer than three lines of code drawn: %s" % rows)

        focus(kiv)
        click_at(kiv, box, w - 40, BAND + 6)  # the end of the first line
        settled(kiv)
        press("End")
        subprocess.run(["xdotool", "type", "--delay", "60", " typed"], check=True)
        settled(kiv)
        kiv.save_png(os.path.join(output, "code-box-typed.png"))

        press("ctrl+Return")
        wait_for(lambda: heard(kiv) == 1, "Ctrl-Return to compile:\n" + kiv.output(), seconds=30)
        click_at(kiv, box, 16, h - 7)
        wait_for(lambda: heard(kiv) == 2, "the compile button to compile:\n" + kiv.output(), seconds=30)
        press_and_release(kiv, box, (16, h - 7), (80, h - 7))
        settled(kiv)
        check(heard(kiv) == 2, "a press on the button released outside it compiled:\n" + kiv.output())

        press_and_release(kiv, box, (w / 2, 6), (w / 2 + 30, 6 + 20))
        settled(kiv)
        kiv.save_png(os.path.join(output, "code-box-moved.png"))
        # Then from the left margin (4 wide), beside the text, back 10 and down 10.
        moved_once = (box[0] + 30, box[1] + 20, w, h)
        press_and_release(kiv, moved_once, (2, h / 2), (2 - 10, h / 2 + 10))
        settled(kiv)

        focus(kiv)
        press("ctrl+s")
        saved = wait_for(lambda: (lambda b: b if b and b.get("code", "").startswith("first line typed") and
                                  b["patching_rect"][0] != box[0] else None)(saved_box(kiv.file)),
                         "the typed code and the moved box to be saved", seconds=30)
        check(saved["code"] == "first line typed\nsecond line\nthird line", "saved code: %r" % saved["code"])
        # 12 is the box's default size, which the file leaves out.
        check(saved.get("fontsize", 12) == 12, "saved font size: %r" % saved.get("fontsize"))
        moved = saved["patching_rect"]
        check((moved[0] - box[0], moved[1] - box[1]) == (20, 30), "the box moved to %s from %s" % (moved, box))
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    for wrong in ("understand", "takes an argument list"):
        check(wrong not in kiv.output(), "the program complained:\n" + kiv.output())
    shutil.rmtree(folder)


def case_locked(program, examples, output):
    """Locked (the file saved locked, run without --edit): the code cannot be typed into, but the
    compile button and Ctrl-Return in the code still compile."""
    folder = temp_folder()
    with open(os.path.join(HERE, "code_box.kivpat")) as f:
        document = json.load(f)
    document["patcher"]["locked"] = 1
    path = os.path.join(folder, "code_box.kivpat")
    with open(path, "w") as f:
        json.dump(document, f)
    kiv = Kiv(program, path, folder).start()
    try:
        box = tuple(boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"])
        _, _, w, h = box
        settled(kiv)
        code_drawn(kiv, box)
        before = kiv.capture()
        focus(kiv)
        click_at(kiv, box, w - 40, BAND + 6)
        settled(kiv)
        press("End")
        subprocess.run(["xdotool", "type", "--delay", "60", " typed"], check=True)
        settled(kiv)
        after = kiv.capture()
        kiv.save_png(os.path.join(output, "code-box-locked.png"))
        changed = [(x, y) for y in range(int(MENU_BAR + box[1] + BAND), int(MENU_BAR + box[1] + BAND + 14))
                   for x in range(int(box[0] + 40), int(box[0] + w - 10)) if after.differs(x, y, before.at(x, y), 60)]
        check(len(changed) < 20, "typing changed the locked code's first line (%d pixels)" % len(changed))
        press("ctrl+Return")
        wait_for(lambda: heard(kiv) == 1, "Ctrl-Return to compile:\n" + kiv.output(), seconds=30)
        click_at(kiv, box, 16, h - 7)
        wait_for(lambda: heard(kiv) == 2, "the compile button to compile:\n" + kiv.output(), seconds=30)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


TEXT64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
BEGIN = "----------begin_kiv5_patcher----------"
END = "-----------end_kiv5_patcher-----------"


def compressed(text):
    """The text as compressed patcher text: zlib, then six bits a character, lowest first, with
    the byte count in front, in lines of 60 between the marker lines."""
    packed = zlib.compress(text.encode(), 9)
    bits = int.from_bytes(packed, "little")
    payload = "%d.%s" % (len(packed), "".join(TEXT64[(bits >> (6 * i)) & 63] for i in range((8 * len(packed) + 5) // 6)))
    lines = [payload[i:i + 60] for i in range(0, len(payload), 60)]
    return "<pre><code>\r" + "\r".join([BEGIN, *lines, END]) + "\r</code></pre>\r"


class Clipboard:
    """The X clipboard held with a text by a client of its own while the block runs."""

    def __init__(self, text):
        self.text = text

    def __enter__(self):
        code = ("import sys, tkinter; t = tkinter.Tk(); t.withdraw(); t.clipboard_clear(); "
                "t.clipboard_append(sys.stdin.read()); t.update(); print('held', flush=True); t.mainloop()")
        self.process = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.process.stdin.write(self.text)
        self.process.stdin.close()
        check(self.process.stdout.readline().strip() == "held", "the clipboard was not taken")
        return self

    def __exit__(self, *_):
        self.process.kill()
        self.process.wait()


def case_keys(program, examples, output):
    """Return at the end of a line of two tabs and an opening brace starts the next line with
    three tabs; Return with code after the caret breaks the line only, after a line of JSON it
indents by the line's braces; Ctrl-V inserts the JSON
    that compressed patcher text on the clipboard holds, and a text that only looks compressed
    as it is. Read back from the saved code."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "code_box_keys.kivpat"), folder).start("--edit")
    json_text = '{"patcher":{"boxes":[]}}'
    fake = BEGIN + "\nnot base64 at all !!!\n" + END
    try:
        box = tuple(boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"])
        _, _, w, h = box
        settled(kiv)
        code_drawn(kiv, box)
        focus(kiv)
        click_at(kiv, box, w / 2, BAND + 6)
        settled(kiv)
        press("ctrl+Home")
        press("End")
        press("Return")
        subprocess.run(["xdotool", "type", "--delay", "60", "y"], check=True)
        press("Down")
        press("Home")
        press("Right")
        press("Right")
        press("Return")
        press("ctrl+End")
        press("Return")
        with Clipboard(compressed(json_text)):
            press("ctrl+v")
            settled(kiv)
        press("Return")
        with Clipboard(fake):
            press("ctrl+v")
            settled(kiv)
        kiv.save_png(os.path.join(output, "code-box-keys.png"))
        press("ctrl+s")
        # The document breaks lines with CR LF; the JSON's two braces indent the line after it.
        want = "\t\tif (x) {\n\t\t\ty\nab\n cd\n" + json_text + "\n\t\t" + fake
        saved = wait_for(lambda: (lambda b: b if b and b.get("code", "").endswith(END) else None)(saved_box(kiv.file)),
                         "the code to be saved", seconds=30)
        check(saved["code"].replace("\r\n", "\n") == want, "saved code: %r" % saved["code"])
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_plain(program, examples, output):
    """A code box of plain text (a syntax without a tokeniser): Return at the end of a line of
    tabs and an opening brace breaks the line without indenting. Read back from the saved code."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "code_box_plain.kivpat"), folder).start("--edit")
    try:
        box = tuple(boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"])
        _, _, w, _ = box
        settled(kiv)
        code_drawn(kiv, box)
        focus(kiv)
        click_at(kiv, box, w / 2, BAND + 6)
        settled(kiv)
        press("ctrl+End")
        press("Return")
        subprocess.run(["xdotool", "type", "--delay", "60", "z"], check=True)
        settled(kiv)
        press("ctrl+s")
        saved = wait_for(lambda: (lambda b: b if b and b.get("code", "").endswith("z") else None)(saved_box(kiv.file)),
                         "the code to be saved", seconds=30)
        check(saved["code"].replace("\r\n", "\n") == "\t\tif (x) {\nz", "saved code: %r" % saved["code"])
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def right_edge(capture, box, rows):
    """The rightmost column of the text area holding ink in the rows, in box coordinates."""
    bx, by, w, h = box
    background = capture.at(int(bx + w - 34), int(MENU_BAR + by + h - BAND - 3))
    return max(x for x in range(30, int(w) - 30) for y in rows
               if capture.differs(int(bx + x), int(MENU_BAR + by + y), background, 60))


def case_tokens(program, examples, output):
    """A double click selects the token it falls on: at the start of x1.5 the letter's token x1
    (a dot after a letter ends it), at the start of 3.25 the whole number; read back with Ctrl-C."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "code_box_tokens.kivpat"), folder).start("--edit")
    try:
        box = tuple(boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"])
        settled(kiv)
        rows = code_drawn(kiv, box)
        starts = [y for y in rows if y - 1 not in rows]
        check(len(starts) >= 2, "fewer than two lines of code: %s" % starts)
        capture = kiv.capture()
        first = right_edge(capture, box, [y for y in rows if starts[0] <= y < starts[1]])
        second = right_edge(capture, box, [y for y in rows if y >= starts[1]])
        # Monospaced: 16 characters end the first line, 2 the second.
        cell = (first - second) / 14.0
        left = second + 1 - 2 * cell
        middle = (starts[0] + starts[1]) // 2
        focus(kiv)
        for column, token in ((4, "x1"), (11, "3.25")):
            wx, wy = window_point(box, left + (column + 0.2) * cell, middle)
            pointer(kiv, "mousemove", "--window", kiv.window, str(wx), str(wy), "sleep", "0.3", "click", "--repeat", "2",
                    "--delay", "80", "1")
            settled(kiv)
            press("ctrl+c")
            wait_for(lambda: clipboard_text() == token, "a double click at column %d to select %s (the clipboard holds %r)"
                     % (column, token, clipboard_text()), seconds=20, step=0.2)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


MARKER = (204, 56, 51)  # the theme's error background, the marker's fill


def marker_bands(capture, box):
    """The runs of rows of the box's gutter holding the marker's colour, in box coordinates."""
    bx, by, _, h = box
    bands = []
    for y in range(BAND, int(h) - BAND):
        if any(not capture.differs(int(bx + x), int(MENU_BAR + by + y), MARKER, 40) for x in range(0, 30)):
            if bands and bands[-1][1] == y - 1:
                bands[-1][1] = y
            else:
                bands.append([y, y])
    return bands


def bar_shown(capture, box, row):
    """Whether the message bar's light top line runs across the middle of the box at the row."""
    bx, by, w, _ = box
    return all(min(capture.at(bx + x, MENU_BAR + by + row)) > 150 for x in range(int(w / 2), int(w / 2) + 20))


def code_line_rows(kiv, box):
    """The top rows of the box's first four lines of code, from the rows holding ink."""
    rows = code_drawn(kiv, box)
    starts = [y for y in rows if y - 1 not in rows]
    check(len(starts) >= 4, "fewer than four lines of code: %s" % starts)
    return starts[:4]


def light_columns(capture, box, rows):
    """The columns of the right half of the box holding light pixels in the rows."""
    bx, by, w, _ = box
    return [x for x in range(int(w / 2), int(w) - 8)
            if any(min(capture.at(bx + x, MENU_BAR + by + y)) > 150 for y in rows)]


def message_ink(capture, box, top, bottom):
    """The columns of a bar's light text, from the lower half of its rows (the bar's shading
    lightens its upper half)."""
    return light_columns(capture, box, range((top + bottom) // 2 + 1, bottom))


def case_errors(program, examples, output):
    """Errors a host reports to the code box: the one on line 2 shows its marker in the gutter
    and its bar over the line with its message legible on the dark editor, the one on line 4 its
    longer description in place of its message, the one past the last line nothing; a click on
    the marker hides the bar and its message and another shows them again."""
    folder = temp_folder()
    shutil.copytree(os.path.join(output, "bundles", "errorprobe.qvo"), os.path.join(folder, "errorprobe.qvo"))
    kiv = Kiv(program, os.path.join(HERE, "code_box_errors.kivpat"), folder).start()
    try:
        box = tuple(boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"])
        settled(kiv)
        code_drawn(kiv, box)
        bands = wait_for(lambda: marker_bands(kiv.capture(), box) or None, "the error's marker", seconds=30, step=0.2)
        kiv.save_png(os.path.join(output, "code-box-errors.png"))
        line = code_line_rows(kiv, box)
        check(len(bands) == 2, "markers at rows %s: on lines 2 and 4, one error is past the last line" % bands)
        top, bottom = bands[0]
        check(line[1] - 2 <= top <= line[1] + 2 and bottom < line[2] + 2,
              "the marker at rows %s, line 2 at %s" % (bands[0], line))
        check(line[3] - 2 <= bands[1][0] <= line[3] + 2, "the marker at rows %s, line 4 at %s" % (bands[1], line))
        check(bar_shown(kiv.capture(), box, top), "no message bar over line 2")
        # Right-justified: the message "oops" ends at the bar's right end, the description of
        # line 4 reaches further left than it would.
        message = message_ink(kiv.capture(), box, top, bottom)
        check(len(message) >= 8, "the message of line 2 cannot be seen (light columns %s)" % message)
        described = message_ink(kiv.capture(), box, *bands[1])
        check(described and min(described) < min(message) - 60,
              "line 4 shows its message, not its description: columns %s, line 2's %s" % (described, message))
        mid = (top + bottom) // 2
        capture = kiv.capture()
        columns = [x for x in range(0, 30) if not capture.differs(box[0] + x, MENU_BAR + box[1] + mid, MARKER, 40)]
        marker_x = (columns[0] + columns[-1]) / 2
        for shown in (False, True):
            click_at(kiv, box, marker_x, mid)
            wait_for(lambda: bar_shown(kiv.capture(), box, top) == shown,
                     "a click on the marker to %s the bar" % ("show" if shown else "hide"), seconds=20, step=0.2)
            check(bool(message_ink(kiv.capture(), box, top, bottom)) == shown,
                  "the message %s with its bar" % ("shown" if shown else "hidden"))
            if not shown:
                kiv.save_png(os.path.join(output, "code-box-error-hidden.png"))
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_scroll(program, examples, output):
    """The markers follow the code when it scrolls: an error on line 1 shows at the top and hides
    once the wheel scrolls line 1 out, while the one on line 5 moves up; scrolled back, both
    show where they were."""
    folder = temp_folder()
    shutil.copytree(os.path.join(output, "bundles", "errorprobe.qvo"), os.path.join(folder, "errorprobe.qvo"))
    kiv = Kiv(program, os.path.join(HERE, "code_box_scroll.kivpat"), folder).start()
    try:
        box = tuple(boxes_by_id(load_patcher(kiv.file))["obj-1"]["patching_rect"])
        _, _, w, h = box
        settled(kiv)
        code_drawn(kiv, box)
        at_top = wait_for(lambda: (lambda b: b if len(b) == 2 else None)(marker_bands(kiv.capture(), box)),
                          "the markers of lines 1 and 5", seconds=30, step=0.2)
        check(at_top[0][0] < BAND + 6, "line 1's marker at rows %s, not at the top" % at_top[0])
        wheel = window_point(box, w / 2, h / 2)

        pointer(kiv, "mousemove", "--window", kiv.window, *map(str, wheel), "sleep", "0.3", "click", "5")
        bands = wait_for(lambda: (lambda b: b if len(b) == 1 and b[0][0] < at_top[1][0] - 4 else None)(
            marker_bands(kiv.capture(), box)), "line 1's marker to go and line 5's to move up", seconds=20, step=0.2)
        check(bands[0][0] > at_top[0][1], "line 1's marker still shows at rows %s" % bands[0])
        # Where line 5's bar was, across to the scroll bar, nothing of it is left.
        old_rows = range(at_top[1][0] + 1, at_top[1][1] + 2)
        wait_for(lambda: not light_columns(kiv.capture(), box, old_rows), "line 5's bar to go from where it was "
                 "(light columns %s)" % light_columns(kiv.capture(), box, old_rows), seconds=20, step=0.2)
        kiv.save_png(os.path.join(output, "code-box-errors-scrolled.png"))
        for _ in range(3):
            pointer(kiv, "mousemove", "--window", kiv.window, *map(str, wheel), "sleep", "0.3", "click", "4")
        wait_for(lambda: marker_bands(kiv.capture(), box) == at_top, "both markers back where they were", seconds=20,
                 step=0.2)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(run_case({"edit": case_edit, "locked": case_locked, "keys": case_keys, "errors": case_errors, "tokens": case_tokens,
                      "scroll": case_scroll, "plain": case_plain}))
