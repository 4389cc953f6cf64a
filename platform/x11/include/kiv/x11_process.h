#pragma once
// Process-wide Xlib set-up, made once at start-up before the first X connection.

#ifdef __cplusplus
extern "C" {
#endif

// Turns on Xlib's thread support (call while the process has one thread) and installs an error
// handler that ignores X errors: a request about a window that is already gone must not end the
// program, as Xlib's own handler does. Returns 0, or -1 when Xlib has no thread support.
int kiv_x11_prepare_process(void);

#ifdef __cplusplus
}
#endif
