"""Data to and from the program's windows over X (Xlib through ctypes): the clipboard's text, and files
dropped on a window by X drag and drop."""
import ctypes
import ctypes.util
import time

from kiv_session import Failure, check

_SELECTION_REQUEST, _SELECTION_NOTIFY, _CLIENT_MESSAGE = 30, 31, 33


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselectionrequest", _SelectionRequest), ("xselection", _Selection),
                ("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + \
        [ctypes.c_ulong] * 2
    x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
    x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


class _Connection:
    """A connection of the test's own with one small window of its own."""

    def __enter__(self):
        self.x = _xlib()
        self.d = self.x.XOpenDisplay(None)
        check(self.d, "cannot open the display")
        self.window = self.x.XCreateSimpleWindow(self.d, self.x.XDefaultRootWindow(self.d), 0, 0, 1, 1, 0, 0, 0)
        return self

    def __exit__(self, *_):
        self.x.XDestroyWindow(self.d, self.window)
        self.x.XCloseDisplay(self.d)

    def atom(self, name):
        return self.x.XInternAtom(self.d, name.encode(), 0)

    def pump(self, handle, done, what, seconds=30.0):
        """Handles the connection's events until done() holds; a failure after the time."""
        end = time.monotonic() + seconds
        event = _Event()
        while not done():
            if time.monotonic() > end:
                raise Failure("timed out waiting for " + what)
            if self.x.XPending(self.d) == 0:
                time.sleep(0.02)
                continue
            self.x.XNextEvent(self.d, ctypes.byref(event))
            handle(event)

    def property_bytes(self, prop):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        self.x.XGetWindowProperty(self.d, self.window, prop, 0, 1 << 24, 1, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                  ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if not data.value:
            return b""
        text = ctypes.string_at(data.value, count.value)
        self.x.XFree(data)
        return text

    def client_message(self, target, name, data):
        event = _Event()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = target
        event.xclient.message_type = self.atom(name)
        event.xclient.format = 32
        for i, value in enumerate(data):
            event.xclient.data[i] = value
        self.x.XSendEvent(self.d, target, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.d)


def clipboard_text():
    """The clipboard's text as its owner hands it over (UTF-8), or None when it has no owner."""
    with _Connection() as c:
        prop = c.atom("KIV_TEST_CLIPBOARD")
        c.x.XConvertSelection(c.d, c.atom("CLIPBOARD"), c.atom("UTF8_STRING"), prop, c.window, 0)
        c.x.XFlush(c.d)
        answer = []

        def handle(event):
            if event.type == _SELECTION_NOTIFY:
                answer.append(event.xselection.property)

        c.pump(handle, lambda: answer, "the clipboard's owner to answer")
        return c.property_bytes(prop).decode(errors="replace") if answer[0] else None


def drop_files(target, x, y, paths, seconds=30.0):
    """Drops the files on the window at the point (root coordinates) as a drag source does with X
    drag and drop (protocol version 3, the version the program's toolkit takes): enter, position,
    the file list handed over as text/uri-list through the drag selection, then drop. Waits for
    the window's answers (status and finished); whether the window accepted the drop."""
    with _Connection() as c:
        uris = "".join("file://%s\r\n" % p for p in paths).encode()
        uri_list, selection = c.atom("text/uri-list"), c.atom("XdndSelection")
        c.x.XSetSelectionOwner(c.d, selection, c.window, 0)
        c.client_message(target, "XdndEnter", [c.window, 3 << 24, uri_list, 0, 0])
        c.client_message(target, "XdndPosition", [c.window, 0, (x << 16) | y, 0, c.atom("XdndActionCopy")])
        status, finished, handed = [], [], []

        def handle(event):
            if event.type == _SELECTION_REQUEST and event.xselectionrequest.selection == selection:
                r = event.xselectionrequest
                ok = r.target == uri_list
                if ok:
                    c.x.XChangeProperty(c.d, r.requestor, r.property, uri_list, 8, 0, uris, len(uris))
                answer = _Event()
                answer.xselection.type = _SELECTION_NOTIFY
                answer.xselection.requestor, answer.xselection.selection = r.requestor, r.selection
                answer.xselection.target, answer.xselection.time = r.target, r.time
                answer.xselection.property = r.property if ok else 0
                c.x.XSendEvent(c.d, r.requestor, 0, 0, ctypes.byref(answer))
                c.x.XFlush(c.d)
                handed.append(ok)
            elif event.type == _CLIENT_MESSAGE and event.xclient.message_type == c.atom("XdndStatus"):
                status.append(event.xclient.data[1] & 1)
            elif event.type == _CLIENT_MESSAGE and event.xclient.message_type == c.atom("XdndFinished"):
                finished.append(True)

        c.pump(handle, lambda: status and handed, "the window's status and its request for the files", seconds)
        c.client_message(target, "XdndDrop", [c.window, 0, 0, 0, 0])
        c.pump(handle, lambda: finished, "the window to finish the drop", seconds)
        return bool(status[-1])
