"""Text windows in the kiv program, with real X input (xdotool): a dict box's "edit" opens its
text in a window of its own, typing marks the window edited, Ctrl-F shows the find bar whose
search selects the match; File > New From Clipboard opens a text window for copied text and an
unlocked, edited, untitled patcher for copied boxes; with the external editor chosen, new text
asks first and the answer ticked to be remembered is kept in kivexttextprefs.json; File > Open
as Text, Save and Open with External Editor reach text windows and their files.

    test_kiv_text_window.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Kiv, check, temp_folder, wait_for
from test_kiv_menus import BAR_ROW, press, title_runs

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = "Dictionary Editor"


def settled(kiv):
    wait_for(kiv.waits_for_events, "the program to be idle", seconds=90)


def edited(window):
    """The window's document-edited flag as the program sets it on the X window; None unset."""
    r = subprocess.run(["xprop", "-id", str(window), "_KIV_DOCUMENT_EDITED"], capture_output=True, text=True)
    _, _, value = r.stdout.partition("=")
    return int(value) if value.strip().isdigit() else None


def clipboard_text():
    """The X clipboard's text, read by a client of its own."""
    r = subprocess.run([sys.executable, "-c", "import tkinter; t = tkinter.Tk(); t.withdraw(); print(t.clipboard_get(), end='')"],
                       capture_output=True, text=True)
    return r.stdout if r.returncode == 0 else None


def focus_window(window):
    """Raises the window over the others (captures read the screen) and gives it the keys."""
    subprocess.run(["xdotool", "windowraise", str(window)], check=True)
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True)


def window_capture(kiv, window):
    saved = kiv.window
    kiv.window = str(window)
    try:
        return kiv.capture()
    finally:
        kiv.window = saved


def ink_rows(kiv, window, x0, x1, y0, y1):
    """Rows of the window's stretch holding pixels that differ from its bottom-right colour."""
    capture = window_capture(kiv, window)
    background = capture.at(x1 - 2, y1 - 2)
    return [y for y in range(y0, y1) if any(capture.differs(x, y, background, 60) for x in range(x0, x1, 2))]


def save_window_png(kiv, window, path):
    saved = kiv.window
    kiv.window = str(window)
    try:
        kiv.save_png(path)
    finally:
        kiv.window = saved


def drawn_file_title(kiv, window):
    """The File title's run in the window's menu bar, once the bar shows its titles (a window
    just shown may not have drawn them yet)."""
    return wait_for(lambda: (lambda runs: runs[1] if len(runs) > 1 else None)(title_runs(window_capture(kiv, window))),
                    "the menu bar's titles drawn", seconds=30, step=0.2)


def file_menu_item(kiv, downs, window=None):
    """Chooses the File menu's item the number of Down keys lands on (separators and disabled items
    are passed over) in the window's menu bar (the patcher window's by default): the menu opened by
    a click, the item taken with the keys."""
    window = window or kiv.window
    focus_window(window)
    file_title = drawn_file_title(kiv, window)
    before = set(kiv.windows())
    subprocess.run(["xdotool", "mousemove", "--window", str(window), str((file_title[0] + file_title[1]) // 2),
                    str(BAR_ROW), "click", "1"], check=True)
    wait_for(lambda: set(kiv.windows()) - before, "the File menu to open", seconds=20)
    for _ in range(downs):
        press("Down")
    press("Return")


def new_from_clipboard(kiv):
    """File > New From Clipboard in the patcher window: the File menu's first item."""
    file_menu_item(kiv, 1)


def untitled(kiv, known):
    """A shown window of the program titled Untitled that is not among the known ones."""
    for w in kiv.windows_named("Untitled"):
        if w not in known:
            return w
    return None


def text_window_drawn(kiv):
    """The dict's text window once its text is drawn, raised and given the keys, and the rows
    the text takes."""
    text = wait_for(lambda: (kiv.windows_named(TITLE) or [None])[0], "the text window", seconds=30)
    settled(kiv)
    focus_window(text)
    rows = wait_for(lambda: ink_rows(kiv, text, 40, 300, 4, 120) or None, "the text drawn", seconds=30, step=0.2)
    return text, rows


def case_edit(program, examples, output):
    """The text window shows the dict's JSON; it is not edited until a key is typed; Ctrl-F shows
    the find bar and Return in it selects the match, which Ctrl-C copies."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "text_window.kivpat"), folder).start("--edit")
    try:
        text, rows = text_window_drawn(kiv)
        save_window_png(kiv, text, os.path.join(output, "text-window-shown.png"))
        check(len(rows) > 20, "little text drawn: %s" % rows)
        check(edited(text) in (None, 0), "the new text window is marked edited")

        focus_window(text)
        subprocess.run(["xdotool", "key", "ctrl+End"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "60", " "], check=True)
        wait_for(lambda: edited(text) == 1, "typing to mark the text window edited", seconds=20)

        press("ctrl+f")
        settled(kiv)
        subprocess.run(["xdotool", "type", "--delay", "60", "needle"], check=True)
        press("Return")
        settled(kiv)
        save_window_png(kiv, text, os.path.join(output, "text-window-found.png"))
        press("ctrl+c")
        wait_for(lambda: clipboard_text() == "needle", "the found word to be selected and copied", seconds=20)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def status_pixels(capture):
    """The bottom 20 rows, the status line, as bytes."""
    start = (capture.height - 20) * capture.width * 3
    return bytes(capture.data[start:])


def steady_status(kiv, text):
    """The status line's picture once it has settled: the same picture in two captures with the
    program idle before each (a pointer motion or key not yet taken in would change it)."""
    previous = [None]

    def steady():
        settled(kiv)
        now = status_pixels(window_capture(kiv, text))
        same = now == previous[0]
        previous[0] = now
        return now if same else None
    return wait_for(steady, "the status line to settle", seconds=30, step=0.3)


def case_keys(program, examples, output):
    """The arrow that moves the caret to the next line redraws the status line (its insertion
    point line), a key that moves nothing leaves it; undoing the typed key makes the window
    unedited again; with the find bar shown, Escape in the text hides it."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "text_window.kivpat"), folder).start("--edit")
    try:
        text, _ = text_window_drawn(kiv)
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        press("ctrl+Home")
        first = steady_status(kiv, text)
        press("Up")  # the caret is on the first line already
        settled(kiv)
        check(status_pixels(window_capture(kiv, text)) == first, "a key that moved no caret redrew the status line")
        press("Down")
        wait_for(lambda: status_pixels(window_capture(kiv, text)) != first, "the status line to follow the caret",
                 seconds=20, step=0.2)
        save_window_png(kiv, text, os.path.join(output, "text-window-second-line.png"))
        press("Up")
        wait_for(lambda: status_pixels(window_capture(kiv, text)) == first, "the status line back at line 1",
                 seconds=20, step=0.2)

        subprocess.run(["xdotool", "type", "--delay", "60", "x"], check=True)
        wait_for(lambda: edited(text) == 1, "typing to mark the text window edited", seconds=20)
        press("ctrl+z")
        wait_for(lambda: edited(text) == 0, "undoing the key to make the window unedited", seconds=20)

        plain = window_capture(kiv, text)
        press("ctrl+f")
        settled(kiv)
        shown = window_capture(kiv, text)
        save_window_png(kiv, text, os.path.join(output, "text-window-find-bar.png"))
        # The line-number gutter's top, where the bar goes: the caret never blinks there.
        top = lambda c: [c.at(x, y) for y in range(MENU_BAR, MENU_BAR + 60) for x in range(0, 30)]
        check(top(shown) != top(plain), "Ctrl-F showed no find bar")
        # Back into the text, under the bar.
        subprocess.run(["xdotool", "mousemove", "--window", str(text), "200", str(MENU_BAR + 26 + 40), "click", "1",
                        "mousemove", "0", "0"], check=True)
        settled(kiv)
        press("Escape")
        try:
            wait_for(lambda: top(window_capture(kiv, text)) == top(plain), "Escape to hide the find bar", seconds=20,
                     step=0.2)
        finally:
            save_window_png(kiv, text, os.path.join(output, "text-window-find-done.png"))
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_newfrom(program, examples, output):
    """Copied text opens an untitled text window holding it; copied boxes open an untitled,
    unlocked patcher marked edited, their load bangs run; each gets its own name."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "text_window.kivpat"), folder).start("--edit")
    try:
        text = wait_for(lambda: (kiv.windows_named(TITLE) or [None])[0], "the text window", seconds=30)
        settled(kiv)
        focus_window(text)
        press("ctrl+a")
        press("ctrl+c")
        wait_for(lambda: (clipboard_text() or "").startswith("{"), "the text to be copied", seconds=20)
        copied = clipboard_text()

        new_from_clipboard(kiv)
        first = wait_for(lambda: untitled(kiv, set()), "a text window for the copied text", seconds=30)
        settled(kiv)
        focus_window(first)
        wait_for(lambda: ink_rows(kiv, first, 40, 300, 30, 120) or None, "the pasted text drawn", seconds=30, step=0.2)
        save_window_png(kiv, first, os.path.join(output, "new-from-clipboard-text.png"))
        press("ctrl+a")
        press("ctrl+c")
        wait_for(lambda: clipboard_text() == copied, "the new window to hold the copied text", seconds=20)

        # Boxes copied from the patcher.
        focus_window(kiv.window)
        press("ctrl+a")
        press("ctrl+c")
        settled(kiv)
        new_from_clipboard(kiv)
        second = wait_for(lambda: untitled(kiv, {first}), "a patcher for the copied boxes", seconds=30)
        settled(kiv)
        # Its pasted loadbang ran at once: the pasted dict box opened its own text window.
        wait_for(lambda: len(kiv.windows_named(TITLE)) == 2, "the pasted boxes' load bang", seconds=30)
        focus_window(second)
        save_window_png(kiv, second, os.path.join(output, "new-from-clipboard-patcher.png"))
        names = [subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
                 for w in (first, second)]
        check(names[0] != names[1], "both new windows are named %s" % names)
        wait_for(lambda: edited(second) == 1, "the new patcher to be marked edited", seconds=20)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def ink_bands(capture, x0, x1, y0, y1, background):
    """The runs of rows (first, last) holding pixels unlike the background in the stretch."""
    bands = []
    for y in range(y0, y1):
        if any(capture.differs(x, y, background, 60) for x in range(x0, x1, 2)):
            if bands and bands[-1][1] == y - 1:
                bands[-1][1] = y
            else:
                bands.append([y, y])
    return bands


def ink_runs(capture, y, width, background):
    """The runs of columns (first, last) of the row, inside the window's frame, holding pixels
    unlike the background."""
    runs = []
    for x in range(3, width - 3):
        if capture.differs(x, y, background, 60):
            if runs and runs[-1][1] >= x - 2:
                runs[-1][1] = x
            else:
                runs.append([x, x])
    return runs


def case_newtext(program, examples, output):
    """"newtext" and "runtime_newtext" sent to kiv by the loaded file, in the runtime: each opens
    a text window of its own titled Untitled with a number, the two numbers different."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "text_window_new.txt"), folder).start()
    try:
        windows = wait_for(lambda: (lambda w: w if len(w) == 2 else None)(kiv.windows_named("Untitled")),
                           "two Untitled text windows", seconds=30)
        settled(kiv)
        titles = sorted(subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
                        for w in windows)
        check(all(t.startswith("Untitled") and any(c.isdigit() for c in t) for t in titles), "titles: %s" % titles)
        check(titles[0] != titles[1], "both windows are titled %s" % titles[0])
        focus_window(windows[0])
        settled(kiv)
        save_window_png(kiv, windows[0], os.path.join(output, "text-window-newtext.png"))
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def remembered(folder):
    """The contents of every kivexttextprefs.json under the folder."""
    found = []
    for root, _, files in os.walk(folder):
        if "kivexttextprefs.json" in files:
            with open(os.path.join(root, "kivexttextprefs.json")) as f:
                found.append(f.read())
    return found


def ask(program, output, answer):
    """A dict box's text opened with the external editor chosen (a line of the patcher file sets
    the preference): the question for unsaved text shows its checkbox text once; ticked, "No"
    is remembered and the text stays in the program's window, "Cancel" is not and closes it."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "text_window_ask.txt"), folder)
    kiv.launch("--edit")
    try:
        # The question runs a modal loop of its own, which the idle test does not see: it is
        # waited for by its drawing.
        question = wait_for(lambda: (kiv.windows_named("unsaved") or [None])[0], "the question", seconds=30)
        focus_window(question)
        kiv.window = question
        shot = wait_for(lambda: (lambda c: c if len(ink_bands(c, 100, c.width - 20, 3, c.height - 4, c.at(c.width - 3, c.height - 3))) >= 5 else None)(kiv.capture()),
                        "the question drawn", seconds=30, step=0.2)
        kiv.save_png(os.path.join(output, "text-window-question-%s.png" % answer))
        background = shot.at(shot.width - 3, shot.height - 3)
        bands = ink_bands(shot, 100, shot.width - 20, 3, shot.height - 4, background)
        # Two lines of message, the informative text, the checkbox and the buttons.
        check(len(bands) == 5, "the question's rows of text: %s" % bands)
        box_row = (bands[3][0] + bands[3][1]) // 2
        box = ink_runs(shot, box_row, shot.width, background)[0]
        subprocess.run(["xdotool", "mousemove", "--window", question, str((box[0] + box[1]) // 2 + 2), str(box_row),
                        "click", "1"], check=True)
        if answer == "no":
            buttons = ink_runs(shot, bands[4][0], shot.width, background)
            check(len(buttons) == 3, "the question's buttons: %s" % buttons)
            subprocess.run(["xdotool", "mousemove", "--window", question, str((buttons[1][0] + buttons[1][1]) // 2),
                            str((bands[4][0] + bands[4][1]) // 2), "click", "1"], check=True)
        else:
            press("Escape")
        wait_for(lambda: not kiv.windows_named("unsaved"), "the question to close", seconds=20)
        settled(kiv)
        if answer == "no":
            wait_for(lambda: remembered(folder) or None, "the answer to be remembered", seconds=20)
            text = remembered(folder)[0]
            check('"defaultresponse"' in text and "2" in text.split(":", 1)[1], "remembered: %s" % text)
            check(len(kiv.windows_named(TITLE)) == 1, "the text window is gone")
        else:
            wait_for(lambda: not kiv.windows_named(TITLE), "the text window to close", seconds=20)
            check(remembered(folder) == [], "a cancel was remembered: %s" % remembered(folder))
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


JS_TEXT = 'function f(a) {\n    return "s" + 42;\n}\n'
# Theme colours of the JavaScript tokeniser's keyword, string and integer.
JS_COLOURS = {"keyword": (204, 140, 217), "string": (230, 191, 128), "integer": (140, 204, 242)}


def name_field(capture):
    """A file panel's name field, the first white stretch above the panel's bottom in its middle
    column: that column and the stretch's first row above it and last row."""
    x = capture.width // 2
    y = capture.height - 1
    while y > 0 and capture.at(x, y) != (255, 255, 255):
        y -= 1
    bottom = y
    while y > 0 and capture.at(x, y) == (255, 255, 255):
        y -= 1
    return x, y, bottom


def drawn_name_field(capture):
    """The middle column and row of the panel's name field; None before the panel is drawn."""
    x, top, bottom = name_field(capture)
    return (x, (top + bottom) // 2) if 10 < bottom - top < 40 and bottom > capture.height - 120 else None


def coloured(capture, colour, tolerance=24):
    """How many pixels of the capture are within the tolerance of the colour."""
    count = 0
    for y in range(MENU_BAR, capture.height - 20):
        for x in range(0, capture.width, 1):
            p = capture.at(x, y)
            if p is not None and all(abs(a - b) <= tolerance for a, b in zip(p, colour)):
                count += 1
    return count


def select_three_lines():
    """Selects the text's first three lines, up to the end of the third."""
    press("ctrl+Home")
    press("shift+Down")
    press("shift+Down")
    press("shift+End")


def copied_selection():
    press("ctrl+c")
    return wait_for(clipboard_text, "the selection copied", seconds=20)


def open_as_text(kiv, path, png=None):
    """File > Open as Text... in the patcher window, the file's path typed into the open panel:
    the text window titled by the file's name."""
    file_menu_item(kiv, 3)
    panel = wait_for(lambda: (kiv.windows_named("Open") or [None])[0], "the open panel", seconds=30)
    focus_window(panel)
    # The panel's modal loop hides it from the idle test: its name field (the white stretch above
    # its buttons) is waited for in its picture.
    x, row = wait_for(lambda: drawn_name_field(window_capture(kiv, panel)), "the open panel drawn", seconds=30, step=0.2)
    if png:
        save_window_png(kiv, panel, png)
    subprocess.run(["xdotool", "mousemove", "--window", panel, str(x), str(row), "click", "1"], check=True)
    subprocess.run(["xdotool", "type", "--delay", "40", path], check=True)
    press("Return")  # the typed path: its folder and its name
    press("Return")  # opens it
    name = os.path.basename(path)
    return wait_for(lambda: (kiv.windows_named(name) or [None])[0], "the text window of " + name, seconds=30)


def case_files(program, examples, output):
    """File > Open as Text... opens a .js file picked in the open panel in a text window titled by
    its name, coloured by the JavaScript tokeniser; Ctrl-] indents the selected lines, Ctrl-[
    takes the indent back and one undo restores an indent; File > Open with External Editor saves
    an edit, hands the file to the external editor (a script on the PATH) and closes the window; a
    .womexpr file opened the same way is coloured by the expression tokeniser."""
    folder = temp_folder()
    notes = os.path.join(folder, "notes.js")
    with open(notes, "w") as f:
        f.write(JS_TEXT)
    tools = external_editor_script(folder)
    saved_path = os.environ.get("PATH", "")
    os.environ["PATH"] = tools + os.pathsep + saved_path
    kiv = Kiv(program, os.path.join(HERE, "text_window_files.txt"), folder)
    try:
        kiv.start("--edit")
        settled(kiv)
        text = open_as_text(kiv, notes, os.path.join(output, "open-as-text-panel.png"))
        settled(kiv)
        focus_window(text)
        shot = keywords_coloured(kiv, text, "the keyword coloured")
        save_window_png(kiv, text, os.path.join(output, "open-as-text-js.png"))
        for token, colour in JS_COLOURS.items():
            check(coloured(shot, colour) > 10, "no %s coloured %s in the text window" % (token, colour))

        select_three_lines()
        press("ctrl+bracketright")
        settled(kiv)
        save_window_png(kiv, text, os.path.join(output, "open-as-text-indented.png"))
        indented = "".join("\t" + line + "\n" for line in JS_TEXT.splitlines())
        press("ctrl+a")
        wait_for(lambda: copied_selection() == indented, "Ctrl-] to indent the three selected lines", seconds=20, step=0.3)
        wait_for(lambda: edited(text) == 1, "the indent to mark the window edited", seconds=20)
        press("ctrl+bracketleft")
        wait_for(lambda: copied_selection() == JS_TEXT, "Ctrl-[ to take the indent back", seconds=20, step=0.3)
        select_three_lines()
        press("ctrl+bracketright")
        press("ctrl+a")
        wait_for(lambda: copied_selection() == indented, "Ctrl-] to indent again", seconds=20, step=0.3)
        press("ctrl+z")
        press("ctrl+a")
        wait_for(lambda: copied_selection() == JS_TEXT, "one undo to restore the three lines", seconds=20, step=0.3)
        check(not os.path.exists(os.path.join(tools, "edited.txt")), "the external editor ran before it was asked")

        # An edit not saved yet is saved to the file before it is handed over.
        press("ctrl+Home")
        subprocess.run(["xdotool", "type", "--delay", "60", "//"], check=True)
        press("ctrl+a")
        wait_for(lambda: copied_selection() == "//" + JS_TEXT, "the typed edit", seconds=20, step=0.3)
        file_menu_item(kiv, 6, text)
        wait_for(lambda: not kiv.windows_named("notes.js"), "the text window to close", seconds=30)
        handed_to_editor(tools, notes)
        with open(notes) as f:
            check(f.read() == "//" + JS_TEXT, "the edit was not saved before the hand-over")
        settled(kiv)

        gain = os.path.join(folder, "gain.womexpr")
        with open(gain, "w") as f:
            f.write("out1 = in1 * PI;\n")
        expr = open_as_text(kiv, gain)
        settled(kiv)
        focus_window(expr)
        shot = keywords_coloured(kiv, expr, "the expression's keywords coloured")
        save_window_png(kiv, expr, os.path.join(output, "open-as-text-womexpr.png"))
        check(coloured(shot, JS_COLOURS["integer"]) > 10, "the named constant PI is not coloured")
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        os.environ["PATH"] = saved_path
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_savelua(program, examples, output):
    """New text (a "newtext" of the loaded file) typed and saved with Ctrl-S through the save panel
    under x.lua: the file holds the text, the
    window is titled x.lua, is no longer edited and shows the text coloured by the Lua tokeniser,
    which it did not before."""
    from test_kiv_save_panel import type_name
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "text_window_save.txt"), folder)
    try:
        kiv.start("--edit")
        text = wait_for(lambda: untitled(kiv, set()), "the new text window", seconds=30)
        settled(kiv)
        focus_window(text)
        for line in JS_TEXT.splitlines():
            subprocess.run(["xdotool", "type", "--delay", "30", line], check=True)
            press("Return")
        press("ctrl+a")
        wait_for(lambda: copied_selection() == JS_TEXT, "the typed text", seconds=20, step=0.3)
        plain = window_capture(kiv, text)
        check(coloured(plain, JS_COLOURS["keyword"]) == 0, "plain text shows keyword colours")
        press("ctrl+s")
        panel = wait_for(lambda: (kiv.windows_named("Save") or [None])[0], "the save panel", seconds=30)
        focus_window(panel)
        wait_for(lambda: drawn_name_field(window_capture(kiv, panel)), "the save panel drawn", seconds=30, step=0.2)
        type_name(kiv, panel, "x.lua")
        wait_for(lambda: not kiv.windows_named("Save"), "the save panel to close", seconds=30)
        saved = os.path.join(folder, "x.lua")
        wait_for(lambda: os.path.exists(saved) and open(saved).read() == JS_TEXT, "x.lua to hold the text", seconds=30)
        wait_for(lambda: kiv.windows_named("x.lua"), "the window titled x.lua", seconds=30)
        settled(kiv)
        focus_window(text)
        shot = keywords_coloured(kiv, text, "the Lua keywords coloured")
        save_window_png(kiv, text, os.path.join(output, "saved-as-lua.png"))
        check(coloured(shot, JS_COLOURS["string"]) > 10, "no Lua string coloured")
        wait_for(lambda: edited(text) in (None, 0), "the saved window to be unedited", seconds=20)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def text_bands(kiv, window, top, height=140):
    """The runs of rows of the text column (right of the line numbers) from top on, holding ink."""
    capture = window_capture(kiv, window)
    return ink_bands(capture, 40, 300, top, top + height, capture.at(capture.width - 3, capture.height - 30))


def case_findbar(program, examples, output):
    """The status line names the line under the pointer; Ctrl-F shows the find bar and moves the
    text down by the bar's 26 rows; the search field's clear button empties it; the bar's Done
    button hides it and the text moves back."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "text_window.kivpat"), folder).start("--edit")
    try:
        text, _ = text_window_drawn(kiv)
        plain = text_bands(kiv, text, MENU_BAR)
        check(len(plain) >= 4, "the text's lines: %s" % plain)
        middle = lambda band: str((band[0] + band[1]) // 2)
        def status_over(band):
            subprocess.run(["xdotool", "mousemove", "--window", str(text), "150", middle(band)], check=True)
            return steady_status(kiv, text)
        # Lines 1 and 3 under the pointer name different lines; each move back redraws the status
        # line as it was for that line.
        first, third = status_over(plain[0]), status_over(plain[2])
        check(first != third, "the status line is the same over lines 1 and 3")
        for line, band, expected in ((1, plain[0], first), (3, plain[2], third)):
            subprocess.run(["xdotool", "mousemove", "--window", str(text), "150", middle(band)], check=True)
            wait_for(lambda: status_pixels(window_capture(kiv, text)) == expected,
                     "the status line to name line %d under the pointer" % line, seconds=20, step=0.2)
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)

        press("ctrl+f")
        settled(kiv)
        moved = [[a + 26, b + 26] for a, b in plain if b + 26 < MENU_BAR + 140]
        wait_for(lambda: text_bands(kiv, text, MENU_BAR + 26, 114) == moved, "the text moved down 26 rows under the bar",
                 seconds=20, step=0.2)
        subprocess.run(["xdotool", "type", "--delay", "60", "needle"], check=True)
        settled(kiv)
        bar_row = MENU_BAR + 12
        shot = window_capture(kiv, text)
        save_window_png(kiv, text, os.path.join(output, "find-bar-typed.png"))
        # Inside the field's rounded box (x 8 to 150), right of the typed word.
        field = shot.at(100, bar_row)
        runs = [r for r in ink_runs(shot, bar_row, 160, field) if 12 <= r[0] and r[1] <= 146]
        check(len(runs) >= 2, "the search field's text and clear button: %s" % runs)
        clear = runs[-1]
        field_ink = lambda c: [x for x in range(16, clear[0] - 4) if c.differs(x, bar_row, field, 60)]
        check(field_ink(shot), "the typed text is not drawn in the search field")
        subprocess.run(["xdotool", "mousemove", "--window", str(text), str((clear[0] + clear[1]) // 2), str(bar_row),
                        "click", "1", "mousemove", "0", "0"], check=True)
        wait_for(lambda: not field_ink(window_capture(kiv, text)), "the clear button to empty the field", seconds=20,
                 step=0.2)
        save_window_png(kiv, text, os.path.join(output, "find-bar-cleared.png"))

        done = ink_runs(shot, bar_row, shot.width, shot.at(shot.width // 2 + 100, bar_row))[-1]
        subprocess.run(["xdotool", "mousemove", "--window", str(text), str((done[0] + done[1]) // 2), str(bar_row),
                        "click", "1", "mousemove", "0", "0"], check=True)
        wait_for(lambda: text_bands(kiv, text, MENU_BAR) == plain, "Done to hide the bar and move the text back",
                 seconds=20, step=0.2)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_refused(program, examples, output):
    """A dict's text that no longer parses, saved with Ctrl-S under a name in the save panel: the
    dict refuses it with its question, nothing is written, the window takes the name and stays
    edited."""
    from test_kiv_save_panel import type_name
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "text_window.kivpat"), folder).start("--edit")
    try:
        text, _ = text_window_drawn(kiv)
        press("ctrl+End")
        subprocess.run(["xdotool", "type", "--delay", "60", "x"], check=True)
        wait_for(lambda: edited(text) == 1, "typing to mark the text window edited", seconds=20)
        press("ctrl+s")
        panel = wait_for(lambda: (kiv.windows_named("Save") or [None])[0], "the save panel", seconds=30)
        focus_window(panel)
        wait_for(lambda: drawn_name_field(window_capture(kiv, panel)), "the save panel drawn", seconds=30, step=0.2)
        type_name(kiv, panel, "broken.json")
        wait_for(lambda: not kiv.windows_named("Save"), "the save panel to close", seconds=30)
        question = wait_for(lambda: (kiv.windows_named("Cannot Parse") or [None])[0], "the dict's question", seconds=30)
        focus_window(question)
        save_window_png(kiv, question, os.path.join(output, "refused-save-question.png"))
        press("Return")
        wait_for(lambda: not kiv.windows_named("Cannot Parse"), "the question to close", seconds=30)
        wait_for(lambda: kiv.windows_named("broken.json"), "the window to take the chosen name", seconds=30)
        settled(kiv)
        check(not os.path.exists(os.path.join(folder, "broken.json")), "the refused text was written")
        check(edited(text) == 1, "the refused save marked the window saved")
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_askyes(program, examples, output):
    """With the external editor chosen, "Yes" to the question for a dict's unsaved text opens the
    save panel; the text saved there is handed to the external editor (a script on the PATH) and
    the program's window closes."""
    from test_kiv_save_panel import type_name
    folder = temp_folder()
    tools = external_editor_script(folder)
    saved_path = os.environ.get("PATH", "")
    os.environ["PATH"] = tools + os.pathsep + saved_path
    kiv = Kiv(program, os.path.join(HERE, "text_window_ask.txt"), folder)
    kiv.launch("--edit")
    try:
        question = wait_for(lambda: (kiv.windows_named("unsaved") or [None])[0], "the question", seconds=30)
        focus_window(question)
        shot = wait_for(lambda: (lambda c: c if len(ink_bands(c, 100, c.width - 20, 3, c.height - 4, c.at(c.width - 3, c.height - 3))) >= 5 else None)(window_capture(kiv, question)),
                        "the question drawn", seconds=30, step=0.2)
        background = shot.at(shot.width - 3, shot.height - 3)
        bands = ink_bands(shot, 100, shot.width - 20, 3, shot.height - 4, background)
        buttons = ink_runs(shot, bands[4][0], shot.width, background)
        check(len(buttons) == 3, "the question's buttons: %s" % buttons)
        subprocess.run(["xdotool", "mousemove", "--window", question, str((buttons[0][0] + buttons[0][1]) // 2),
                        str((bands[4][0] + bands[4][1]) // 2), "click", "1"], check=True)
        panel = wait_for(lambda: (kiv.windows_named("Save") or [None])[0], "the save panel", seconds=30)
        focus_window(panel)
        wait_for(lambda: drawn_name_field(window_capture(kiv, panel)), "the save panel drawn", seconds=30, step=0.2)
        type_name(kiv, panel, "handed.json")
        wait_for(lambda: not kiv.windows_named("Save"), "the save panel to close", seconds=30)
        saved = os.path.join(folder, "handed.json")
        wait_for(lambda: os.path.exists(saved) and open(saved).read().startswith("{"), "the dict's text saved", seconds=30)
        handed_to_editor(tools, saved)
        wait_for(lambda: not kiv.windows_named(TITLE), "the text window to close", seconds=30)
        check(kiv.process.poll() is None, "kiv ended:\n" + kiv.output())
    finally:
        os.environ["PATH"] = saved_path
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def external_editor_script(folder):
    """A folder holding kivtestedit, the external editor of the tests' files: it writes the path
    it is given into edited.txt beside itself."""
    tools = os.path.join(folder, "tools")
    os.makedirs(tools)
    editor = os.path.join(tools, "kivtestedit")
    with open(editor, "w") as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$1" > "$(dirname "$0")/edited.txt"\n')
    os.chmod(editor, 0o755)
    return tools


def keywords_coloured(kiv, window, what):
    """The window's picture once its keywords show in the keyword colour."""
    return wait_for(lambda: (lambda c: c if coloured(c, JS_COLOURS["keyword"]) > 10 else None)(window_capture(kiv, window)),
                    what, seconds=30, step=0.3)


def handed_to_editor(tools, path):
    """Waits for the external editor of external_editor_script to be started with the file."""
    written = os.path.join(tools, "edited.txt")
    handed = wait_for(lambda: os.path.exists(written) and open(written).read(), "the external editor to be started",
                      seconds=30)
    check(os.path.realpath(handed.strip()) == os.path.realpath(path), "the external editor got %r" % handed)


if __name__ == "__main__":
    sys.exit(run_case({"edit": case_edit, "newfrom": case_newfrom, "newtext": case_newtext, "keys": case_keys,
                       "files": case_files, "savelua": case_savelua,
                       "findbar": case_findbar, "refused": case_refused,
                       "askyes": case_askyes,
                       "askno": lambda program, examples, output: ask(program, output, "no"),
                       "askcancel": lambda program, examples, output: ask(program, output, "cancel")}))
