#pragma once
// The CLIPBOARD selection read over a connection of its own (never the PRIMARY selection),
// and the count of its owner changes that the XFixes extension reports.
#include <X11/Xlib.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kiv_x11_selection kiv_x11_selection;

// A connection to the display named by DISPLAY; null when none can be opened.
kiv_x11_selection* kiv_x11_selection_open(void);
void kiv_x11_selection_close(kiv_x11_selection* s);

// The current owner of CLIPBOARD (None when nobody holds it).
Window kiv_x11_selection_owner(kiv_x11_selection* s);

// Asks the owner for the selection in the target ("UTF8_STRING", "STRING", "image/png") and
// waits up to timeout_ms for it. A new malloc'd block the caller frees, with its byte count
// (a terminating zero follows it), or null when the owner refused, gave nothing or timed out.
char* kiv_x11_selection_read(kiv_x11_selection* s, const char* target, int timeout_ms, size_t* length);

// Non-zero when the server reports owner changes (XFixes).
int kiv_x11_selection_watches(kiv_x11_selection* s);
// The number of owner changes reported so far (reads the pending reports, never waits).
long kiv_x11_selection_changes(kiv_x11_selection* s);

#ifdef __cplusplus
}
#endif
