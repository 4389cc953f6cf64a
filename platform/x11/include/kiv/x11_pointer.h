#pragma once
// The pointer's state as the X server has it, wherever the pointer is on the screen.
#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

// The key and button mask of the pointer (ShiftMask, LockMask, ControlMask, Mod1Mask, Mod4Mask,
// Button1Mask ...); 0 when the server cannot tell.
unsigned int kiv_x11_pointer_mask(Display* display);

#ifdef __cplusplus
}
#endif
