"""The menu bar of the kiv program's windows under X, driven with real keys and clicks
(xdotool) and read back from captures of the window (xwd).

    test_kiv_menus.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import collections
import json
import ctypes
import os
import shutil
import subprocess
import sys

from kiv_session import (MENU_BAR, run_case, Failure, Kiv, boxes_by_id, check, load_patcher, program_with_package,
                         temp_folder, unlocked_copy, wait_for)
from x_transfer import clipboard_text, drop_files

HERE = os.path.dirname(os.path.abspath(__file__))
BAR_ROW = 12      # a row through the menu titles, in window coordinates


def title_runs(capture):
    """The horizontal runs of title text in the bar's row: pixels that differ from the bar's
    own colour, gaps of more than 8 pixels between titles."""
    bar = capture.at(capture.width - 2, 2)
    runs, start, last = [], None, None
    for x in range(capture.width):
        if any(capture.differs(x, y, bar, 60) for y in range(BAR_ROW - 4, BAR_ROW + 5)):
            if start is None or x - last > 8:
                if start is not None:
                    runs.append((start, last))
                start = x
            last = x
    if start is not None:
        runs.append((start, last))
    return runs


def shown_windows(kiv):
    return set(kiv.windows())


def focus(kiv):
    subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window], check=True)


def ready_for_keys(kiv):
    """Waits for the window's menu bar and gives the window the keyboard focus."""
    wait_for(lambda: len(title_runs(kiv.capture())) > 0, "the menu bar", seconds=30)
    focus(kiv)


def press(keys):
    subprocess.run(["xdotool", "key", keys], check=True)


def keys_taken(kiv):
    """Waits until the keys sent before were taken: the File menu (after the application's), opened
    by a click after them, opens and closes."""
    before = shown_windows(kiv)
    file_title = title_runs(kiv.capture())[1]
    subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str((file_title[0] + file_title[1]) // 2),
                    str(BAR_ROW), "click", "1"], check=True)
    wait_for(lambda: shown_windows(kiv) - before, "the File menu to open", seconds=20)
    press("Escape")
    wait_for(lambda: not (shown_windows(kiv) - before), "the File menu to close", seconds=20)


def case_titles(program, examples, output):
    """The editing environment's windows carry the application's menu, File, Edit, View, Object,
    Arrange, Window and Help and the editing toolbar along the bottom; the runtime's the
    application's, File, Edit, Window and Help, and no toolbar. A click on a title opens its menu."""
    for options, titles, picture in ((("--edit",), 8, "menubar-edit.png"), ((), 5, "menubar-runtime.png")):
        folder = temp_folder()
        kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start(*options)
        try:
            def settled():
                runs = title_runs(kiv.capture())
                return runs if len(runs) == titles else None
            runs = wait_for(settled, "%d menu titles in the bar of %s" % (titles, options or "the runtime"),
                            seconds=30)
            kiv.save_png(os.path.join(output, picture))
            capture = kiv.capture()
            toolbar = [capture.at(x, capture.height - 17) for x in range(0, capture.width, 4)]
            dark = sum(1 for p in toolbar if p is not None and max(p) < 70)
            check((dark > len(toolbar) / 2) == bool(options),
                  "%s shows %s toolbar" % (options or "the runtime", "a" if dark > len(toolbar) / 2 else "no"))
            before = shown_windows(kiv)
            file_title = runs[1]
            subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str((file_title[0] + file_title[1]) // 2),
                            str(BAR_ROW), "click", "1"], check=True)
            wait_for(lambda: shown_windows(kiv) - before, "the File menu to open", seconds=20)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            wait_for(lambda: not (shown_windows(kiv) - before), "the File menu to close", seconds=20)
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        shutil.rmtree(folder)


def case_close_key(program, examples, output):
    """Ctrl-W (File > Close) closes the front window alone; the program runs on and closes the
    other patcher's window at the next Ctrl-W."""
    second = os.path.join(os.path.dirname(os.path.abspath(__file__)), "other.kivpat")
    for options in (("--edit",), ()):
        folder = temp_folder()
        kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start(*options, second)
        try:
            other = wait_for(lambda: kiv.windows_named("other"), "the other patcher's window", seconds=30)[0]
            ready_for_keys(kiv)
            press("ctrl+w")
            wait_for(lambda: not kiv.shown(kiv.window), "Ctrl-W to close the window", seconds=20)
            check(kiv.shown(other), "Ctrl-W closed the other patcher's window too")
            subprocess.run(["xdotool", "windowfocus", "--sync", other], check=True)
            press("ctrl+w")
            wait_for(lambda: not kiv.shown(other) or kiv.process.poll() is not None,
                     "Ctrl-W to close the other window", seconds=20)
            check(kiv.process.poll() is None, "kiv ended when its windows closed:\n" + kiv.output())
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        shutil.rmtree(folder)


def case_quit_key(program, examples, output):
    """Ctrl-Q (the application's Quit) ends the program with status 0."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start("--edit")
    try:
        ready_for_keys(kiv)
        press("ctrl+q")
        wait_for(lambda: kiv.process.poll() is not None, "Ctrl-Q to end the program", seconds=30)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def focused_window():
    return subprocess.run(["xdotool", "getwindowfocus"], check=True, capture_output=True, text=True).stdout.strip()


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


class IconifyRequests:
    """The requests to iconify a window that reach the root window (what a window manager would
    take): the windows asked for, read with Xlib (there is no window manager). Made before the
    program starts: the toolkit looks up the request's atom once, and only where it exists."""

    def __init__(self):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        for name in ("XDefaultRootWindow", "XInternAtom"):
            getattr(self.xlib, name).restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        for name in ("XPending", "XSync", "XCloseDisplay"):
            getattr(self.xlib, name).argtypes = [ctypes.c_void_p] + ([ctypes.c_int] if name == "XSync" else [])
        self.xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.display = self.xlib.XOpenDisplay(None)
        check(self.display, "no X display")
        self.change_state = self.xlib.XInternAtom(self.display, b"WM_CHANGE_STATE", 0)
        self.xlib.XSelectInput(self.display, self.xlib.XDefaultRootWindow(self.display), 1 << 19)
        self.xlib.XSync(self.display, 0)
        self.iconic = set()

    def windows(self):
        """The windows asked to become iconic so far (WM_CHANGE_STATE with IconicState)."""
        event = XEvent()
        while self.xlib.XPending(self.display):
            self.xlib.XNextEvent(self.display, ctypes.byref(event))
            c = event.client
            if c.type == 33 and c.message_type == self.change_state and c.data[0] == 3:
                self.iconic.add(c.window)
        return self.iconic

    def close(self):
        self.xlib.XCloseDisplay(self.display)


def case_window_menu(program, examples, output):
    """The Window menu lists the open patchers by title after Minimize, Zoom and Console: choosing the
    other one ("count" comes before "other") brings its window to the front with the focus, and
    Ctrl-M (Window > Minimize) asks to iconify that window alone."""
    second = os.path.join(os.path.dirname(os.path.abspath(__file__)), "other.kivpat")
    folder = temp_folder()
    requests = IconifyRequests()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start(second)
    try:
        other = wait_for(lambda: kiv.windows_named("other"), "the other patcher's window", seconds=30)[0]
        ready_for_keys(kiv)
        wait_for(lambda: focused_window() == kiv.window, "the focus on count's window", seconds=20)
        # The runtime's bar: the application's menu, File, Edit, Window, Help.
        window_title = title_runs(kiv.capture())[3]
        before = shown_windows(kiv)
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window,
                        str((window_title[0] + window_title[1]) // 2), str(BAR_ROW), "click", "1"], check=True)
        wait_for(lambda: shown_windows(kiv) - before, "the Window menu to open", seconds=20)
        for key in ("Down", "Down", "Down", "Down", "Down", "Return"):
            press(key)
        wait_for(lambda: focused_window() == other, "the other patcher's window to come to the front", seconds=20)
        press("ctrl+m")
        wait_for(lambda: int(other) in requests.windows(), "Ctrl-M to ask to iconify the window", seconds=20)
        keys_taken(kiv)
        check(requests.windows() == {int(other)}, "Ctrl-M asked to iconify %s" % requests.windows())
    finally:
        requests.close()
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def choose_about(kiv):
    """Help > About Kiv in the patcher window: the Help menu (the fifth title of the runtime's
    bar) opened by a click, its first item taken with the keys; the About window."""
    ready_for_keys(kiv)
    help_title = title_runs(kiv.capture())[4]
    before = shown_windows(kiv)
    subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str((help_title[0] + help_title[1]) // 2),
                    str(BAR_ROW), "click", "1"], check=True)
    menu = wait_for(lambda: shown_windows(kiv) - before, "the Help menu to open", seconds=20)
    press("Down")
    press("Return")
    wait_for(lambda: (shown_windows(kiv) - before) - menu, "the About window", seconds=30)
    # The window may be made again as it settles (a new X window): the one shown once idle.
    wait_for(kiv.waits_for_events, "the About window to settle", seconds=30)
    return wait_for(lambda: (shown_windows(kiv) - before) - menu, "the About window", seconds=30).pop()


def outside_program(program, output, folder):
    """The program beside a package of the box classes it makes by name but does not define."""
    return program_with_package(program, folder, os.path.join(output, "outside"), "Outside")


def light_pixels(capture, rect, top):
    """How many pixels of the rectangle (window coordinates below the menu bar) are light grey, as
    the About window's texts are on its dark picture."""
    x, y, w, h = rect
    return sum(1 for px in range(x, x + w) for py in range(top + y, top + y + h)
               if (p := capture.at(px, py)) is not None and min(p) > 150)


def case_about(program, examples, output):
    """Help > About Kiv shows the About window, 492 by 444 under its menu bar, centred on the
    screen, over its picture; with the box classes of its texts and button found outside the
    program, it shows the version text and the legal notice, and its button copies the support
    information to the clipboard through the hidden message box. Closed, it is built again by the
    next About."""
    folder = temp_folder()
    kiv = Kiv(outside_program(program, output, folder), os.path.join(examples, "count.kivpat"), folder).start()
    try:
        for _ in range(2):
            about = choose_about(kiv)
            r = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True)
            width, height = map(int, r.stdout.split())
            r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", about], capture_output=True, text=True,
                               check=True)
            g = dict(line.split("=", 1) for line in r.stdout.split())
            x, y, w, h = int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
            check((w, h - MENU_BAR) == (492, 444), "the About window is %dx%d" % (w, h))
            check(abs(x - (width // 2 - 246)) <= 1 and abs(y + MENU_BAR - (height // 2 - 222)) <= 1,
                  "the About window at %d,%d is not centred on the %dx%d screen" % (x, y, width, height))
            saved = kiv.window
            kiv.window = about
            try:
                wait_for(lambda: not kiv.capture().differs(246, 312 + MENU_BAR, (0x7F, 0xB7, 0xC4), 30),
                         "the About picture's circle", seconds=30)
                capture = kiv.capture()
                check(not capture.differs(20, 420 + MENU_BAR, (0x15, 0x18, 0x1C), 40), "the picture's dark ground")
                for what, rect in (("version text", (8, 0, 220, 12)), ("copy button", (257, 0, 227, 20)),
                                   ("legal notice", (24, 364, 464, 60))):
                    check(light_pixels(capture, rect, MENU_BAR) > 40, "no %s drawn at %s" % (what, rect))
                kiv.save_png(os.path.join(output, "about-window.png"))
                out = kiv.output()
                check("comment shows: Version 8." in out and "comment shows: Copyright" in out,
                      "the comments were not given the version text and the notice:\n" + out)
                # The button's click reaches the hidden message box, which asks for the support
                # information on the clipboard.
                subprocess.run(["xdotool", "mousemove", "--window", about, "370", str(MENU_BAR + 10), "click", "1",
                                "mousemove", "0", "0"], check=True)
                text = wait_for(lambda: (t := clipboard_text()) and '"eventinterval"' in t and t,
                                "the support information on the clipboard", seconds=30)
                check('"packages"' in text, "the support information lacks its packages: " + text)
            finally:
                kiv.window = saved
            kiv.request_close(about)
            wait_for(lambda: not kiv.shown(about), "the About window to close", seconds=30)
        check("no such object" not in kiv.output(), "a box of the About window was missing:\n" + kiv.output())
        check('message "about"' not in kiv.output(), "the About command was warned about:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def console_rows(capture, top=0):
    """The rows of text in the console window's list, which begins `top` pixels below the menu
    bar: runs of lines holding dark pixels on its light background, down to its toolbar (the
    bottom 40 pixels). A single light line inside a row (above a descender drawn apart) does not
    end it."""
    rows, inside, light = 0, False, 2
    for y in range(MENU_BAR + top + 2, capture.height - 40):
        dark = any((p := capture.at(x, y)) is not None and max(p) < 110 for x in range(10, min(200, capture.width)))
        if dark and not inside and light != 1:
            rows += 1
        light = 0 if dark else light + 1
        inside = dark
    return rows


def toolbar_buttons(capture):
    """The centres of the toolbar's icons: runs of light pixels along the middle of the dark bar
    at the bottom of the window."""
    y = capture.height - 17
    runs = []  # [first, last] light x of each icon; gaps inside one icon are under 10 pixels
    for x in range(capture.width):
        if (p := capture.at(x, y)) is not None and min(p) > 150:
            if runs and x - runs[-1][1] < 10:
                runs[-1][1] = x
            else:
                runs.append([x, x])
    return [((a + b) // 2, y) for a, b in runs]


def click(window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(int(x)), str(int(y)), "click", "1"], check=True)


def window_position(window):
    """The window's top left corner on the screen."""
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True, text=True,
                       check=True)
    fields = dict(line.split("=", 1) for line in r.stdout.split())
    return int(fields["X"]), int(fields["Y"])


def choose_console(kiv, patcher, alt, handled):
    """Window > Console in the patcher window, its item taken with Return, Alt held for it when
    asked; waits for the condition that shows the command handled (Alt stays down until then: the
    program reads the key's state as it handles the command)."""
    saved, kiv.window = kiv.window, patcher
    try:
        ready_for_keys(kiv)
        window_title = title_runs(kiv.capture())[3]
        before = shown_windows(kiv)
        click(patcher, (window_title[0] + window_title[1]) // 2, BAR_ROW)
        wait_for(lambda: shown_windows(kiv) - before, "the Window menu to open", seconds=20)
        for key in ("Down", "Down", "Down"):
            press(key)
        if alt:
            subprocess.run(["xdotool", "keydown", "Alt_L"], check=True)
        press("Return")
        wait_for(handled, "the console command to be handled", seconds=30)
    finally:
        kiv.window = saved
        if alt:
            subprocess.run(["xdotool", "keyup", "Alt_L"], check=True)


def check_option_moves_console(kiv, patcher, console):
    """The console window, moved partly off the screen, is brought to the front but stays there
    when Console is chosen again, and is moved onto the main screen (at 100, 100) when it is chosen
    with Option (Alt) held."""
    subprocess.run(["xdotool", "windowmove", "--sync", str(console), "1000", "700"], check=True)
    wait_for(lambda: window_position(console) == (1000, 700), "the console moved off the screen", seconds=20)
    choose_console(kiv, patcher, False, lambda: focused_window() == str(console))
    check(window_position(console) == (1000, 700), "Console without Option moved the window to %s"
          % (window_position(console),))
    choose_console(kiv, patcher, True, lambda: window_position(console) == (100, 100))


def check_search_row_icons(capture):
    """The search row's minus and plus buttons, 14 pixels square at the row's right end, 8 pixels
    down: a dark disc each, its sign cut out of it, so the row's light background shows at the
    centre."""
    cy = MENU_BAR + 8 + 7
    for name, cx in (("minus", capture.width - 34), ("plus", capture.width - 12)):
        ring, centre = capture.at(cx - 3, cy - 3), capture.at(cx, cy)
        check(ring is not None and max(ring) < 110, "the %s button's disc is not drawn: %s" % (name, ring))
        check(centre is not None and min(centre) > 160, "the %s button shows no sign: %s at its centre" % (name, centre))


def case_console(program, examples, output):
    """The Window menu's third item, Console, opens the console window, which lists the lines the
    patch printed ("count: 1" to "count: 5" and "done: bang"), one row each, source name first; its
    toolbar's errors-only button hides them and shows them again. Its add-search-row button puts a
    search row above the list, made of box classes found outside the program: it reads "Class",
    "is" and "Any"; choosing the criterion Object and then one of the two print objects leaves that
    object's rows only. Console chosen again with Option (Alt) held moves the window onto the main
    screen."""
    folder = temp_folder()
    kiv = Kiv(outside_program(program, output, folder), os.path.join(examples, "count.kivpat"), folder).start()
    try:
        ready_for_keys(kiv)
        window_title = title_runs(kiv.capture())[3]
        before = shown_windows(kiv)
        click(kiv.window, (window_title[0] + window_title[1]) // 2, BAR_ROW)
        wait_for(lambda: shown_windows(kiv) - before, "the Window menu to open", seconds=20)
        for key in ("Down", "Down", "Down", "Return"):
            press(key)
        patcher = kiv.window
        kiv.window = wait_for(lambda: kiv.windows_named("Kiv Console"), "the console window", seconds=30)[0]
        wait_for(lambda: console_rows(kiv.capture()) == 6, "the console's six rows", seconds=30)
        # Each row starts with its source's name ("count", "done") at the left edge, then the text.
        capture = kiv.capture()
        left = min((x for y in range(MENU_BAR + 2, MENU_BAR + 20) for x in range(0, 40)
                    if (p := capture.at(x, y)) is not None and max(p) < 110), default=None)
        check(left is not None and left < 16, "the first row's source name at the left edge (%s)" % left)
        kiv.save_png(os.path.join(output, "console-window.png"))
        # The toolbar's errors-only button leaves no row (the patch printed no error); a second
        # click brings the rows back.
        buttons = toolbar_buttons(kiv.capture())
        for rows in (0, 6):
            click(kiv.window, *buttons[-2])
            wait_for(lambda: console_rows(kiv.capture()) == rows, "%d rows after errors-only" % rows, seconds=30)
        # A search row: its labels, then the criterion and value menus, each opened by a click.
        click(kiv.window, *buttons[-1])
        wait_for(lambda: console_rows(kiv.capture(), 30) == 6, "the six rows below the search row", seconds=30)
        wait_for(lambda: all(("comment shows: %s" % t) in kiv.output() for t in ("Class  \u25be", "is", "Any  \u25be")),
                 "the search row's labels", seconds=30)
        kiv.save_png(os.path.join(output, "console-search-row.png"))
        check_search_row_icons(kiv.capture())
        # Each menu drops below its label, over the list's light rows, in a dark panel.
        def menu_shown(at):
            try:
                p = kiv.capture().at(at + 10, MENU_BAR + 40)
            except subprocess.CalledProcessError:
                check(kiv.process.poll() is None, "kiv ended with a menu open:\n" + kiv.output())
                return False
            return p is not None and max(p) < 90

        for at, downs in ((30, 3), (150, 2)):  # the criterion's third entry, the value's second
            click(kiv.window, at, MENU_BAR + 14)
            wait_for(lambda: menu_shown(at), "a search row's menu to open", seconds=20)
            for key in ["Down"] * downs + ["Return"]:
                press(key)
            wait_for(lambda: not menu_shown(at), "the menu to close", seconds=20)
        rows = wait_for(lambda: console_rows(kiv.capture(), 30) in (1, 5) and console_rows(kiv.capture(), 30),
                        "one print object's rows", seconds=30)
        kiv.save_png(os.path.join(output, "console-search-object.png"))
        # The value label names the chosen object by its class after redirection: "print".
        check("comment shows: print" in kiv.output(), "the value label does not name the print object:\n" + kiv.output())
        check("no such object" not in kiv.output(), "a box of the search row was missing:\n" + kiv.output())
        check_option_moves_console(kiv, patcher, kiv.window)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_console_restart(program, examples, output):
    """The console opens again at the next start when it was open at quit, and stays closed after
    the user closed it: three starts on one Settings folder. The first opens it from Window >
    Console and quits with it open; the second shows it by itself, and the user closes it (a close
    request from outside, as a window manager sends it); the third shows none."""
    folder = temp_folder()
    patcher_file = os.path.join(examples, "count.kivpat")

    def started():
        kiv = Kiv(program, patcher_file, folder).start()
        # A console shown at start-up shows before the patcher's window.
        wait_for(kiv.waits_for_events, "the program to be idle after its start", seconds=60)
        return kiv

    def stopped(kiv):
        status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))

    kiv = started()
    try:
        check(not kiv.windows_named("Kiv Console"), "the console opened at the first start")
        choose_console(kiv, kiv.window, False, lambda: kiv.windows_named("Kiv Console"))
    finally:
        stopped(kiv)
    kiv = started()
    try:
        console = wait_for(lambda: kiv.windows_named("Kiv Console"), "the console at the second start", seconds=30)[0]
        kiv.request_close(console)
        wait_for(lambda: not kiv.shown(console), "the console to close", seconds=30)
        wait_for(kiv.waits_for_events, "the program to be idle after the close", seconds=30)
    finally:
        stopped(kiv)
    kiv = started()
    try:
        check(not kiv.windows_named("Kiv Console"), "the console opened again after the user closed it")
    finally:
        stopped(kiv)
    shutil.rmtree(folder)


def make_project(folder, examples, name, patcher):
    """A project folder of the name in the folder, whose top-level patcher is a copy of the
    count example under the patcher name; the project file's path."""
    piece = os.path.join(folder, name)
    os.makedirs(os.path.join(piece, "patchers"))
    shutil.copyfile(os.path.join(examples, "count.kivpat"), os.path.join(piece, "patchers", patcher + ".kivpat"))
    project = os.path.join(piece, name + ".kivproj")
    with open(project, "w") as f:
        json.dump({"name": name, "version": 1, "contents": {"patchers": {
            patcher + ".kivpat": {"kind": "patcher", "local": 1, "toplevel": 1}}}}, f)
    return project


def case_console_box(program, examples, output):
    """A console view box placed in a patcher (the global console, with its row menu) lists the
    patch's line "hello: bang"; the pointer over the row's source name draws the name in the
    highlight colour; a double click on the row reveals its source, tingeing the print box; a right
    click on the row opens its menu, whose fourth entry, Delete All Output By This Object, takes the
    row away. A patcher file dropped on the box opens in a window; dropped again, it is not loaded
    again. A project file dropped on it loads the project, which opens its top-level patcher."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "console_box.kivpat"), folder).start()
    name_at = (40, MENU_BAR + 100 + 6)  # in the first row of the box at (20, 100)

    def row_gone():
        c = kiv.capture()
        return all((p := c.at(x, name_at[1] + dy)) is None or min(p) > 150 for x in range(30, 50) for dy in (-1, 0, 1))

    def blue_name():
        c = kiv.capture()
        return any((p := c.at(x, name_at[1] + dy)) is not None and p[2] > 150 and p[2] - p[0] > 60
                   for x in range(30, 50) for dy in (-1, 0, 1))

    def tinged():
        """How many pixels around and over the print box at (20, 60, 80, 22) are tinged blue."""
        c = kiv.capture()
        return sum(1 for x in range(16, 104) for y in range(MENU_BAR + 56, MENU_BAR + 86)
                   if (p := c.at(x, y)) is not None and p[2] - p[0] > 15)

    try:
        wait_for(lambda: any((p := kiv.capture().at(x, name_at[1])) is not None and max(p) < 110
                             for x in range(30, 50)), "the row hello", seconds=30)
        check(not blue_name(), "the source name is highlighted before the pointer came")
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(name_at[0]), str(name_at[1])], check=True)
        wait_for(blue_name, "the hovered source name in the highlight colour", seconds=30)
        kiv.save_png(os.path.join(output, "console-box-hover.png"))
        # A double click on the row reveals its source: the print box is tinged for a moment.
        check(tinged() < 50, "the print box is tinged before the double click")
        subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "120", "1"], check=True)
        wait_for(lambda: tinged() > 400, "the print box tinged by the double click", seconds=30, step=0.02)
        kiv.save_png(os.path.join(output, "console-box-reveal.png"))
        subprocess.run(["xdotool", "click", "3"], check=True)
        wait_for(lambda: (p := kiv.capture().at(name_at[0] + 20, name_at[1] + 30)) is not None and max(p) < 90,
                 "the row menu", seconds=30)
        kiv.save_png(os.path.join(output, "console-box-menu.png"))
        for key in ("Down", "Down", "Down", "Down", "Return"):
            press(key)
        wait_for(row_gone, "the row to go", seconds=30)
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        # A patcher file dropped on the box (X drag and drop) is opened in a window of its own;
        # dropped again, it is not loaded a second time.
        dropped = shutil.copy(os.path.join(examples, "count.kivpat"), os.path.join(folder, "dropped.kivpat"))
        left, top = window_position(kiv.window)
        check(drop_files(int(kiv.window), left + 200, top + MENU_BAR + 200, [dropped]), "the box refused the drop")
        wait_for(lambda: kiv.windows_named("dropped"), "the dropped patcher's window", seconds=30)
        check(drop_files(int(kiv.window), left + 200, top + MENU_BAR + 200, [dropped]), "the box refused the drop")
        wait_for(kiv.waits_for_events, "the second drop to be handled", seconds=30)
        check(len(kiv.windows_named("dropped")) == 1 and kiv.output().count("count: 1") == 1,
              "the file dropped twice was opened twice:\n" + kiv.output())
        project = make_project(folder, examples, "Tune", "tunemain")
        check(drop_files(int(kiv.window), left + 200, top + MENU_BAR + 200, [project]), "the box refused the project")
        wait_for(lambda: kiv.windows_named("tunemain"), "the dropped project's patcher window", seconds=60)
        wait_for(lambda: kiv.output().count("count: 1") == 2, "the dropped project's patcher to run", seconds=30)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def inspector_drawn(capture):
    """Whether the inspector window shows rows of text (the inspected patcher's attributes) in
    the theme's colours, not the black of unset row colours."""
    below = [capture.at(x, y) for y in range(MENU_BAR + 2, capture.height, 2) for x in range(0, capture.width)]
    black = sum(1 for p in below if p is not None and max(p) < 30)
    # Under the strip of the view tabs.
    rows = [capture.at(x, y) for y in range(MENU_BAR + 32, capture.height, 2) for x in range(0, capture.width)]
    text = sum(1 for p in rows if p is not None and max(p) < 110)
    return black < len(below) / 20 and text > 500


TAB_ROW = MENU_BAR + 7  # a row of the inspector's view tabs above their names


def active_tabs(capture, count=4):
    """The indices of the view tabs (equal segments across the window) that are drawn dark."""
    width = capture.width / count
    return [i for i in range(count) if max(capture.at(i * width + 4, TAB_ROW)) < 128]


def case_inspector_key(program, examples, output):
    """Ctrl-I (Object > Inspector) opens the inspector window of the front patcher: with no box
    selected, the patcher's attributes in rows in the theme's colours, under a strip of four view
    tabs (the box class "tab" found in a package) with Basic active; a click on All makes it the
    active tab and shows all the attributes, those of the Color section among them; a drag on All
    offers the categories, and Color chosen leaves only its section open."""
    folder = temp_folder()
    kiv = Kiv(outside_program(program, output, folder), os.path.join(examples, "count.kivpat"), folder).start("--edit")
    try:
        ready_for_keys(kiv)
        press("ctrl+i")
        inspector = wait_for(lambda: kiv.windows_named("nspector"), "Ctrl-I to open the inspector", seconds=30)[0]
        kiv.window = inspector
        wait_for(lambda: inspector_drawn(kiv.capture()), "the inspector to show the patcher's attributes",
                 seconds=30)
        wait_for(lambda: active_tabs(kiv.capture()) == [0], "the view tabs with Basic active", seconds=30)
        basic = kiv.capture()
        kiv.save_png(os.path.join(output, "inspector.png"))
        subprocess.run(["xdotool", "mousemove", "--window", inspector, str(basic.width * 7 // 8), str(TAB_ROW + 4),
                        "click", "1", "mousemove", "0", "0"], check=True)

        def all_shown():
            c = kiv.capture()
            rows = sum(1 for y in range(MENU_BAR + 32, c.height, 4) for x in range(0, c.width, 4)
                       if basic.differs(x, y, c.at(x, y) or (0, 0, 0), 20))
            return active_tabs(c) == [3] and rows > 100
        wait_for(all_shown, "a click on All to make it the active tab and show all attributes", seconds=30)
        kiv.save_png(os.path.join(output, "inspector-all.png"))
        every = kiv.capture()
        # A drag on All offers the categories.
        before = set(kiv.windows())
        at = basic.width * 7 // 8
        subprocess.run(["xdotool", "mousemove", "--window", inspector, str(at), str(TAB_ROW + 4), "mousedown", "1",
                        "sleep", "0.2", "mousemove", "--window", inspector, str(at + 6), str(TAB_ROW + 4)], check=True)
        popup = wait_for(lambda: list(set(kiv.windows()) - before), "a drag on All to offer the categories",
                         seconds=30)[0]
        # Below the tab: Appearance, then Color, whose rows hold colour swatches.
        subprocess.run(["xdotool", "mouseup", "1", "mousemove", "--window", popup, "30", "31", "sleep", "0.3",
                        "click", "1", "mousemove", "0", "0"], check=True)

        def only_colours():
            c = kiv.capture()
            moved = sum(1 for y in range(MENU_BAR + 60, c.height, 4) for x in range(0, c.width, 4)
                        if every.differs(x, y, c.at(x, y) or (0, 0, 0), 20))
            swatches = sum(1 for y in range(MENU_BAR + 60, c.height, 4) for x in range(c.width // 2, c.width, 4)
                           if max(c.at(x, y) or (255, 255, 255)) < 110)
            return popup not in kiv.windows() and moved > 100 and swatches > 100
        wait_for(only_colours, "Color chosen to leave its section open alone", seconds=30)
        kiv.save_png(os.path.join(output, "inspector-category.png"))
        check("no such object" not in kiv.output(), "a box class of the inspector was not found:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def box_pixels(capture, rect):
    """The colours along a box's left edge and its middle row, in window coordinates."""
    x, y, w, h = rect
    y += MENU_BAR
    return [capture.at(x + 0.5, y + dy) for dy in range(2, int(h) - 2)] + \
           [capture.at(x + dx, y + h / 2) for dx in range(2, int(w) - 2)]


def edge_drawn(capture, rect, canvas):
    """Whether most of a box's left edge is drawn over the canvas (the dots of an unlocked
    canvas's grid are too few to count)."""
    x, y, w, h = rect
    edge = [capture.differs(x + 0.5, MENU_BAR + y + dy, canvas) for dy in range(2, int(h) - 2)]
    return sum(edge) > len(edge) / 2


def case_edit_keys(program, examples, output):
    """In the editing environment Ctrl-A (Edit > Select All) selects every box of the front
    unlocked patcher and its cords, Ctrl-Shift-Alt-R (Arrange > Route) routes the selected cords
    (Ctrl-S saves their new midpoints), Ctrl-X (Cut) takes the boxes away, Ctrl-Z (Undo) brings them
    back selected and Ctrl-Shift-Z (Redo) takes them away again; Ctrl-Z in the inspector's window
    undoes in the inspected patcher. Ctrl-F (Edit > Find) slides the find bar in under the menu
    bar, where "print" typed and Return tinge the two print boxes; Escape slides it out."""
    folder = temp_folder()
    kiv = Kiv(program, unlocked_copy(examples, "count.kivpat", folder), folder).start("--edit")
    try:
        rects = [b["patching_rect"] for b in boxes_by_id(load_patcher(kiv.file)).values()]
        def painted():
            c = kiv.capture()
            canvas = collections.Counter(c.data[i:i + 3] for i in range(0, len(c.data), 3 * 7)).most_common(1)[0][0]
            return (c, canvas) if all(edge_drawn(c, r, canvas) for r in rects) else None

        before, canvas = wait_for(painted, "every box to be painted", seconds=30)

        def shows(c, rect):
            return edge_drawn(c, rect, canvas)

        focus(kiv)
        press("ctrl+a")
        wait_for(lambda: (lambda c: all(box_pixels(c, r) != box_pixels(before, r) for r in rects))(kiv.capture()),
                 "Ctrl-A to show every box selected", seconds=20)
        kiv.save_png(os.path.join(output, "edit-selectall.png"))
        # Alt goes first: X keymaps turn Alt pressed after Shift into Meta.
        press("alt+shift+ctrl+r")
        press("ctrl+s")

        def routed():
            try:
                lines = load_patcher(kiv.file)["lines"]
            except (OSError, ValueError, KeyError):
                return None  # read while it was being replaced
            return all(l["patchline"].get("midpoints") for l in lines)
        wait_for(routed, "Ctrl-Shift-Alt-R to route every cord, saved by Ctrl-S", seconds=20)
        kiv.save_png(os.path.join(output, "edit-routed.png"))
        press("ctrl+x")
        wait_for(lambda: (lambda c: not any(shows(c, r) for r in rects))(kiv.capture()),
                 "Ctrl-X to cut every box", seconds=20)
        kiv.save_png(os.path.join(output, "edit-cut.png"))
        press("ctrl+z")
        wait_for(lambda: (lambda c: all(shows(c, r) and box_pixels(c, r) != box_pixels(before, r) for r in rects))(
            kiv.capture()), "Ctrl-Z to bring the boxes back selected", seconds=20)
        kiv.save_png(os.path.join(output, "edit-undo.png"))
        press("ctrl+shift+z")
        wait_for(lambda: (lambda c: not any(shows(c, r) for r in rects))(kiv.capture()),
                 "Ctrl-Shift-Z to cut the boxes again", seconds=20)
        # The inspector's window passes undo on to the patcher's view.
        press("ctrl+i")
        inspector = wait_for(lambda: kiv.windows_named("nspector"), "Ctrl-I to open the inspector", seconds=30)[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", inspector], check=True)
        # The inspector goes before the patcher's window is read again.
        press("ctrl+z")
        press("ctrl+w")
        wait_for(lambda: not kiv.shown(inspector), "Ctrl-W to close the inspector", seconds=20)
        wait_for(lambda: (lambda c: all(shows(c, r) for r in rects))(kiv.capture()),
                 "Ctrl-Z in the inspector to bring the boxes back", seconds=20)
        # The find bar: a strip across the window's top that is not the canvas.
        focus(kiv)
        top = lambda c: sum(1 for x in range(250, c.width, 4) if c.differs(x, MENU_BAR + 6, canvas, 20))
        check(top(kiv.capture()) == 0, "something under the menu bar before Ctrl-F")
        press("ctrl+f")
        wait_for(lambda: top(kiv.capture()) > (kiv.capture().width - 250) / 8, "Ctrl-F to show the find bar",
                 seconds=20)
        wait_for(kiv.waits_for_events, "the find bar to settle", seconds=30)
        untinged = kiv.capture()
        # The canvas slid down under the bar.
        bar = next(y for y in range(MENU_BAR, untinged.height) if not untinged.differs(250, y, canvas, 20)) - MENU_BAR
        prints = [[x, y + bar, w, h] for b in boxes_by_id(load_patcher(kiv.file)).values()
                  for x, y, w, h in [b["patching_rect"]] if b["text"].startswith("print")]
        others = [[x, y + bar, w, h] for x, y, w, h in rects if [x, y + bar, w, h] not in prints]
        subprocess.run(["xdotool", "type", "print"], check=True)
        press("Return")
        wait_for(lambda: (lambda c: all(box_pixels(c, r) != box_pixels(untinged, r) for r in prints))(kiv.capture()),
                 "Return in the find bar to tinge the print boxes", seconds=20)
        kiv.save_png(os.path.join(output, "edit-find.png"))
        check((lambda c: all(box_pixels(c, r) == box_pixels(untinged, r) for r in others))(kiv.capture()),
              "the find tinged a box that does not match")
        press("Escape")
        wait_for(lambda: top(kiv.capture()) == 0, "Escape to hide the find bar", seconds=20)
        for wrong in ("understand", "takes an argument list"):
            check(wrong not in kiv.output(), "a command was not passed on as it should be:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_runtime_keys(program, examples, output):
    """The runtime changes no patcher from the keyboard, also one saved unlocked: after Ctrl-A,
    Ctrl-X, Delete, Ctrl-D, Ctrl-V, Ctrl-Z and Ctrl-S every box is still shown and the file is as
    it was; Ctrl-F finds no receiver missing."""
    folder = temp_folder()
    path = unlocked_copy(examples, "count.kivpat", folder)
    with open(path, "rb") as f:
        saved = f.read()
    kiv = Kiv(program, path, folder).start()
    try:
        rects = [b["patching_rect"] for b in boxes_by_id(load_patcher(kiv.file)).values()]

        def painted():
            c = kiv.capture()
            canvas = collections.Counter(c.data[i:i + 3] for i in range(0, len(c.data), 3 * 7)).most_common(1)[0][0]
            return canvas if all(edge_drawn(c, r, canvas) for r in rects) else None

        canvas = wait_for(painted, "every box to be painted", seconds=30)
        ready_for_keys(kiv)
        for key in ("ctrl+a", "ctrl+x", "Delete", "ctrl+d", "ctrl+v", "ctrl+z", "ctrl+s", "ctrl+f"):
            press(key)
        keys_taken(kiv)
        c = kiv.capture()
        check(all(edge_drawn(c, r, canvas) for r in rects), "a key took boxes away in the runtime")
        kiv.save_png(os.path.join(output, "runtime-keys.png"))
        check("understand" not in kiv.output(), "a command found no receiver:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    with open(path, "rb") as f:
        check(f.read() == saved, "the runtime changed the patcher's file")
    shutil.rmtree(folder)


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_shown():
    """Whether the X server's current pointer image has a pixel that is not transparent."""
    xlib = ctypes.CDLL("libX11.so.6")
    fixes = ctypes.CDLL("libXfixes.so.3")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    check(display, "no X display")
    try:
        image = fixes.XFixesGetCursorImage(display)
        check(image, "no pointer image")
        c = image.contents
        shown = any(c.pixels[i] >> 24 for i in range(c.width * c.height))
        xlib.XFree(image)
        return shown
    finally:
        xlib.XCloseDisplay(display)


def case_app_messages(program, examples, output):
    """Boxes double-clicked in the runtime send the application "hidemenubar", "showmenubar",
    "hidecursor" and "showcursor" (each row: a loadbang whose second bang passes an if): the
    window's menu bar goes (the canvas moves up to the top) and comes back; the pointer over the
    window is drawn with no pixel, also once it moved, and then again."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "app_messages.kivpat"), folder).start()
    name = os.path.splitext(os.path.basename(kiv.file))[0]

    def window():
        """The patcher's window, made again when its menu bar is hidden or shown."""
        kiv.window = wait_for(lambda: (kiv.windows_named(name) or [None])[0], "the patcher's window", seconds=30)
        wait_for(kiv.waits_for_events, "the window to be idle", seconds=30)

    def captured(test):
        try:
            return test(kiv.capture())
        except subprocess.CalledProcessError:  # the window was made again meanwhile
            window()
            return None

    def bang(row, top):
        """A double click on the row's loadbang, the canvas beginning at top."""
        x, y, w, h = boxes[row]["patching_rect"]
        kiv.double_click(x + w / 2, top + y + h / 2)

    try:
        boxes = [b for _, b in sorted(boxes_by_id(load_patcher(kiv.file)).items(),
                                      key=lambda i: int(i[0].split("-")[1])) if b["text"] == "loadbang"]
        window()
        titles = wait_for(lambda: captured(lambda c: len(title_runs(c)) or None), "the menu titles", seconds=30)
        bang(0, MENU_BAR)
        wait_for(lambda: captured(lambda c: not title_runs(c)), "the menu bar to go", seconds=30)
        window()
        kiv.save_png(os.path.join(output, "menubar-hidden.png"))
        bang(1, 0)
        wait_for(lambda: captured(lambda c: len(title_runs(c)) == titles), "the menu bar to come back", seconds=30)
        window()
        for row, shown in ((2, False), (3, True)):
            x, y, w, h = boxes[row]["patching_rect"]
            subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(int(x + w / 2)),
                            str(int(MENU_BAR + y + h / 2)), "click", "--repeat", "2", "--delay", "120", "1"],
                           check=True)
            wait_for(lambda: cursor_shown() == shown, "the pointer to be %s" % ("drawn" if shown else "hidden"),
                     seconds=30)
            if not shown:
                # Hidden until "showcursor", wherever the pointer goes over the window.
                subprocess.run(["xdotool", "mousemove", "--window", kiv.window, "40", "40"], check=True)
                wait_for(kiv.waits_for_events, "the window to be idle", seconds=30)
                check(not cursor_shown(), "the pointer came back when it moved")
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        check("understand" not in kiv.output(), "the program complained:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_magnifier(program, examples, output):
    """In the editing environment a box sending the application "magnifier" (the last row of the
    patcher of case_app_messages, double-clicked) shows the magnifier's round window, which shows
    the boxes under the pointer enlarged once the pointer moves over the patcher; the next
    "magnifier" takes it away."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "app_messages.kivpat"), folder).start("--edit")
    try:
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        rows = [b for _, b in sorted(boxes_by_id(load_patcher(kiv.file)).items(),
                                     key=lambda i: int(i[0].split("-")[1])) if b["text"] == "loadbang"]
        x, y, w, h = rows[4]["patching_rect"]
        before = set(kiv.windows())
        kiv.double_click(x + w / 2, MENU_BAR + y + h / 2)
        magnifier = wait_for(lambda: list(set(kiv.windows()) - before), "the magnifier's window", seconds=30)[0]
        patcher = kiv.window
        tx, ty, tw, th = rows[0]["patching_rect"]
        # Onto the first row's "if" box, whose text then fills the disc.
        for dx in (0, 4):
            subprocess.run(["xdotool", "mousemove", "--window", patcher, str(int(tx + 240 + dx)),
                            str(int(MENU_BAR + ty + th / 2))], check=True)
        kiv.window = magnifier

        def magnified():
            c = kiv.capture()
            disc = [c.at(c.width / 2 + dx, c.height / 2 + dy) for dx in range(-60, 61, 2) for dy in range(-60, 61, 2)]
            ink = sum(1 for p in disc if p and max(p) < 90)
            light = sum(1 for p in disc if p and min(p) > 180)
            return ink > 100 and light > len(disc) / 2
        wait_for(magnified, "the magnifier to show the boxes under the pointer enlarged", seconds=30)
        kiv.save_png(os.path.join(output, "magnifier.png"))
        kiv.window = patcher
        kiv.double_click(x + w / 2, MENU_BAR + y + h / 2)
        wait_for(lambda: magnifier not in kiv.windows(), "a second \"magnifier\" to take the magnifier away",
                 seconds=30)
        check("understand" not in kiv.output(), "the program complained:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def main():
    return run_case({"titles": case_titles, "close_key": case_close_key, "quit_key": case_quit_key,
                     "window_menu": case_window_menu, "console": case_console, "about": case_about,
                     "console_restart": case_console_restart,
                     "console_box": case_console_box,
                     "app_messages": case_app_messages, "magnifier": case_magnifier,
                     "inspector_key": case_inspector_key, "edit_keys": case_edit_keys,
                     "runtime_keys": case_runtime_keys})


if __name__ == "__main__":
    sys.exit(main())
