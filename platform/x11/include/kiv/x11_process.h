#pragma once
// Process-wide Xlib set-up, made once at start-up before the first X connection.

#ifdef __cplusplus
extern "C" {
#endif

// Turns on Xlib's thread support (call while the process has one thread) and installs an error
// handler that ignores X errors: a request about a window that is already gone must not end the
// program, as Xlib's own handler does. Returns 0, or -1 when Xlib has no thread support.
int kiv_x11_prepare_process(void);

// Makes the atoms of the window-manager protocols (WM_PROTOCOLS, WM_DELETE_WINDOW,
// WM_TAKE_FOCUS) exist on the display, on a connection kept open for the process. A toolkit that
// only looks these atoms up would find none on a bare X server and would neither announce
// nor accept a close request. Call before the toolkit's first connection. Returns 0, or -1
// without a display.
int kiv_x11_keep_window_protocols(void);

#ifdef __cplusplus
}
#endif
