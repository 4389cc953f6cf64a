#pragma once
// Pointer and key events sent through the X server's test extension, as a user's would arrive.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <initializer_list>

namespace kiv::toolkit::test {

inline void warp_pointer(Display* display, int x, int y)
{
    XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
}

// Moves the pointer as the device would: the server sends the motion, enter and leave events.
inline void move_pointer(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
}

inline void set_button(Display* display, unsigned int button, bool down)
{
    XTestFakeButtonEvent(display, button, down ? True : False, 0);
    XSync(display, False);
}

inline void set_key(Display* display, KeySym key, bool down)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, 0);
    XSync(display, False);
}

// Presses and releases key with the modifiers held down around it.
inline void press_key(Display* display, KeySym key, std::initializer_list<KeySym> modifiers = {})
{
    for (KeySym m : modifiers)
        set_key(display, m, true);
    set_key(display, key, true);
    set_key(display, key, false);
    for (KeySym m : modifiers)
        set_key(display, m, false);
}

}  // namespace kiv::toolkit::test
