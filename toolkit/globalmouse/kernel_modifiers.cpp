/*
 * Turns an X pointer mask or the toolkit's modifier keys into one set of flag bits, testing each
 * key on its own so that combinations add up: Ctrl with Shift gives 3 from either source.
 */
#include "globalmouse/kernel_modifiers.h"

#include <X11/Xlib.h>

namespace kiv::toolkit {

int kernel_modifiers_from_x11(unsigned int mask)
{
    int flags = 0;
    if (mask & ControlMask)
        flags |= 1;
    if (mask & ShiftMask)
        flags |= 2;
    if (mask & Mod4Mask)
        flags |= 4;
    if (mask & Mod1Mask)
        flags |= 8;
    if (mask & Button3Mask)
        flags |= 128;
    if (mask & LockMask)
        flags |= 256;
    return flags;
}

int kernel_modifiers(juce::ModifierKeys mods)
{
    int flags = 0;
    if (mods.isCtrlDown())
        flags |= 1;
    if (mods.isShiftDown())
        flags |= 2;
    if (mods.isAltDown())
        flags |= 8;
    if (mods.isRightButtonDown())
        flags |= 128;
    return flags;
}

}  // namespace kiv::toolkit
