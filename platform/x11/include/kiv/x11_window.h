#pragma once
// Window-manager requests on one top-level X11 window. The caller holds the display's lock.
// Each works on a bare X server too: where no window manager runs, the state is written on
// the window itself.
#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

// Non-zero when a window manager that follows the EWMH conventions runs on the screen.
int kiv_x11_wm_present(Display* display);

// Lets pointer events pass through the window (empty input region) or restores its input.
void kiv_x11_set_input_transparent(Display* display, Window window, int transparent);

// Keeps the window above `parent` (transient-for, raised); 0 releases it.
void kiv_x11_set_transient_for(Display* display, Window window, Window parent);
// The window the window stays above, or 0.
Window kiv_x11_get_transient_for(Display* display, Window window);

// Asks for the maximised state (both axes) and reads it back from _NET_WM_STATE.
void kiv_x11_set_maximised_state(Display* display, Window window, int maximised);
int kiv_x11_is_maximised(Display* display, Window window);

// Marks an unmapped window as a utility window, kept above the others when `above` is set.
void kiv_x11_set_utility_window(Display* display, Window window, int above);

// Writes (or, for a null value, removes) a UTF-8 text property and a cardinal property.
void kiv_x11_set_text_property(Display* display, Window window, const char* name, const char* value);
void kiv_x11_set_cardinal_property(Display* display, Window window, const char* name, long value);

#ifdef __cplusplus
}
#endif
