"""Runs the kiv program in a window under X, finds the window (xdotool) and reads it back
through captures (xwd, xwdtopnm)."""
import ctypes
import ctypes.util
import json
import errno
import os
import platform
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PORT = 7  # width of an inlet or outlet


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(test, what, seconds=60.0, step=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = test()
        if value:
            return value
        time.sleep(step)
    raise Failure("timed out waiting for " + what)


class Capture:
    """A window's pixels, in window coordinates."""

    def __init__(self, ppm):
        magic, rest = ppm.split(b"\n", 1)
        check(magic == b"P6", "capture is not a binary PPM")
        fields = []
        while len(fields) < 3:
            line, rest = rest.split(b"\n", 1)
            if not line.startswith(b"#"):
                fields += line.split()
        self.width, self.height, maxval = map(int, fields)
        check(maxval in (255, 65535), "capture is neither 8 nor 16 bits per channel")
        # xwdtopnm writes 16 bits a channel for some dumps (a window under a modal alert): the
        # high bytes are the 8-bit values.
        self.data = rest if maxval == 255 else rest[0::2]

    def at(self, x, y):
        x, y = int(round(x)), int(round(y))
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def differs(self, x, y, colour, tolerance=40):
        p = self.at(x, y)
        return p is not None and max(abs(a - b) for a, b in zip(p, colour)) > tolerance

    def row_differs(self, y, x0, x1, colour, tolerance):
        """Whether a pixel of the row between x0 and x1 differs from the colour."""
        return any(self.differs(x, y, colour, tolerance) for x in range(int(x0), int(x1) + 1))


class XwdFailed(subprocess.CalledProcessError):
    def __str__(self):
        return super().__str__() + "\n" + self.stderr.decode(errors="replace")


def xwd_of(window, seconds=20):
    """The window's dump. xwd fails for a moment while a window is not viewable or reaches past
    the screen's edge (BadMatch), as one may while it is shown or placed, and when another window
    it reads over it goes meanwhile (a drag image): it is tried again until it succeeds, within the
    limit. The window itself gone (a failure naming it) is raised at once."""
    end = time.monotonic() + seconds
    while True:
        r = subprocess.run(["xwd", "-silent", "-id", str(window)], capture_output=True)
        if r.returncode == 0:
            return r.stdout
        error = r.stderr.decode(errors="replace")
        named = re.search(r"Resource id in failed request:\s*(0x[0-9a-fA-F]+)", error)
        itself = named is not None and int(named.group(1), 16) == int(window)
        if itself and "BadMatch" not in error or time.monotonic() >= end:
            raise XwdFailed(r.returncode, r.args, r.stdout, r.stderr)
        time.sleep(0.05)


def ppm_of(window):
    """The window's pixels as a PPM image."""
    return subprocess.run(["xwdtopnm"], input=xwd_of(window), check=True, capture_output=True).stdout


def capture_of(window):
    """A capture of one of the program's windows."""
    return Capture(ppm_of(window))


def save_png(window, path):
    """Keeps the window's pixels as a PNG at the path; the PPM image."""
    ppm = ppm_of(window)
    with open(path, "wb") as f:
        f.write(subprocess.run(["pnmtopng"], input=ppm, check=True, capture_output=True).stdout)
    return ppm


def ports(rect, count, index):
    """The x of a port's centre on a box of `count` ports of that side."""
    left, _, width, _ = rect
    if count <= 1:
        return left + PORT / 2
    return left + index * (width - PORT) / (count - 1) + PORT / 2


MENU_BAR = 24  # depth of the menu bar at the top of every window of the program
# The number of the system call the program's run loop waits in (poll; ppoll where there is no poll).
_SYSCALL_POLL = {"aarch64": "73"}.get(platform.machine(), "7")


class Kiv:
    """One run of the program on a copy of a patcher file, in a folder of its own."""

    def __init__(self, program, patcher_file, folder):
        self.program = program
        self.folder = folder
        self.file = os.path.join(folder, os.path.basename(patcher_file))
        if os.path.abspath(patcher_file) != self.file:
            shutil.copyfile(patcher_file, self.file)
        self.process = None
        self.window = None

    def launch(self, *options, after=()):
        """Runs the program on the file, with the options before it and the arguments after it."""
        env = dict(os.environ, XDG_DATA_HOME=self.folder)
        self.out = open(os.path.join(self.folder, "stdout"), "wb")
        self.process = subprocess.Popen([self.program, "--log", "warn", *options, self.file, *after], cwd=self.folder,
                                        env=env, stdout=self.out, stderr=subprocess.STDOUT)

    def start_headless(self):
        self.launch("--headless")
        return self

    def start(self, *options, after=()):
        """Starts the program with the options and waits for its patcher window."""
        self.launch(*options, after=after)
        name = os.path.splitext(os.path.basename(self.file))[0]  # the window's title holds it

        def found():
            check(self.process.poll() is None, "kiv ended before its window showed:\n" + self.output())
            ids = self.windows_named(name)
            return ids[0] if ids else None

        self.window = wait_for(found, "the window of " + name)
        return self

    def windows_named(self, name):
        """The program's shown windows whose title holds the name (xdotool's own name filter is
        or-ed with the process filter, so titles are read one by one)."""
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                           capture_output=True, text=True)
        titled = []
        for w in r.stdout.split():
            t = subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True)
            if t.returncode == 0 and name in t.stdout:
                titled.append(w)
        return titled

    def double_click(self, x, y):
        """A double click of the left button at a point of the window; the pointer is parked in
        the screen's corner afterwards."""
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(int(x)), str(int(y)), "sleep", "0.3",
                        "click", "--repeat", "2", "--delay", "120", "1", "sleep", "0.3", "mousemove", "0", "0"],
                       check=True)

    def double_click_until(self, x, y, test, what, attempts=3):
        """Double-clicks a point of the window until the test holds, and returns its value: on a
        loaded machine the two clicks can arrive too far apart to make a double click."""
        for attempt in range(attempts):
            self.double_click(x, y)
            try:
                return wait_for(test, what, seconds=10, step=0.2)
            except Failure:
                if attempt == attempts - 1:
                    raise
                wait_for(self.waits_for_events, "the program to be idle again", seconds=30)

    def protocols(self, window):
        """The window-manager protocols the window takes part in (its WM_PROTOCOLS)."""
        r = subprocess.run(["xprop", "-id", str(window), "WM_PROTOCOLS"], capture_output=True, text=True)
        _, _, names = r.stdout.partition("protocols")
        return [n.strip() for n in names.split(",") if n.strip()]

    def request_close(self, window):
        """Asks the window to close as a window manager does: a WM_DELETE_WINDOW client message."""
        send_delete_window(int(window))

    def windows(self):
        """The program's shown windows."""
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                           capture_output=True, text=True)
        return r.stdout.split()

    def shown(self, window):
        return str(window) in self.windows()

    def waits_for_events(self):
        """Whether the program has ended, or its main thread is blocked waiting for events: all it
        had to do is done. The run loop polls all its files (the X connection and its own); a poll
        of one file alone is Xlib waiting for the server's reply to a request, still at work."""
        if self.process.poll() is not None:
            return True
        try:
            with open("/proc/%d/syscall" % self.process.pid) as f:
                call = f.read().split()
        except (FileNotFoundError, ProcessLookupError):
            return True
        if not call:
            return True
        return call[0] == _SYSCALL_POLL and len(call) > 2 and int(call[2], 16) > 1

    def output(self):
        if not self.out.closed:
            self.out.flush()
        with open(os.path.join(self.folder, "stdout"), "rb") as f:
            return f.read().decode(errors="replace")

    def capture(self):
        return capture_of(self.window)

    def save_png(self, path):
        save_png(self.window, path)

    def stop(self, timeout=30):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process:
            self.out.close()
        return self.process.returncode if self.process else None


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(window):
    """Sends the window the WM_PROTOCOLS client message WM_DELETE_WINDOW (Xlib through ctypes)."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    check(display, "cannot open the display")
    try:
        event = _Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        check(x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)) != 0, "the close request was not sent")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def load_patcher(path):
    with open(path) as f:
        return json.load(f)["patcher"]


def boxes_by_id(patcher):
    return {b["box"]["id"]: b["box"] for b in patcher.get("boxes", [])}


def temp_folder():
    return tempfile.mkdtemp(prefix="kiv_e2e_")


def unlocked_copy(examples, name, folder):
    """A copy of an example in the folder, saved unlocked for editing: its path."""
    with open(os.path.join(examples, name)) as f:
        document = json.load(f)
    document["patcher"]["locked"] = 0
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        json.dump(document, f)
    return path


def program_in(program, folder):
    """A link to the program in the folder, beside links to the program's resources and MIDI
    drivers: the path of the link. The program finds what the test puts beside it (packages, its
    audio engine). Across file systems (a /tmp of its own) the program is copied, as a hard link
    cannot reach it."""
    linked = os.path.join(folder, "kiv")
    try:
        os.link(program, linked)
    except OSError as e:
        if e.errno != errno.EXDEV:
            raise
        shutil.copy2(program, linked)
    for beside in ("resources", "mididrivers"):
        os.symlink(os.path.join(os.path.dirname(os.path.abspath(program)), beside), os.path.join(folder, beside))
    return linked


def program_with_package(program, folder, package, name):
    """The program linked in the folder (program_in), beside a "packages" folder that holds a copy
    of the package folder under the name: the path of the link."""
    linked = program_in(program, folder)
    shutil.copytree(package, os.path.join(folder, "packages", name), symlinks=True)
    with open(os.path.join(folder, "packages", name, "package-info.json"), "w") as f:
        json.dump({"name": name}, f)
    return linked


def run_case(cases):
    """Runs the case named on the command line (PROGRAM EXAMPLES OUTPUT CASE) from the table of
    cases; the exit status."""
    program, examples, output, case = sys.argv[1:5]
    os.makedirs(output, exist_ok=True)
    try:
        cases[case](program, examples, output)
    except Failure as f:
        print("FAILED:", f)
        return 1
    print("passed")
    return 0
