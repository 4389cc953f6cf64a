#pragma once
// Which keys and buttons are held on the display as a whole (not in any one event), read over a
// connection of its own that any thread may use.
#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kiv_x11_keys kiv_x11_keys;

// A connection to the named display (null: DISPLAY); null when none can be opened. Open it after
// kiv_x11_prepare_process.
kiv_x11_keys* kiv_x11_keys_open(const char* display_name);
void kiv_x11_keys_close(kiv_x11_keys* k);

// 1 when a key that produces the keysym without modifiers is held, else 0 (also for a keysym no
// key produces).
int kiv_x11_keys_keysym_down(kiv_x11_keys* k, KeySym sym);
// The pointer's key and button mask (LockMask for Caps Lock on, Button1Mask ...); 0 when the
// server cannot tell.
unsigned int kiv_x11_keys_mask(kiv_x11_keys* k);

#ifdef __cplusplus
}
#endif
