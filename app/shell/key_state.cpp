// Key and button state over the display's own connection, through one table of key codes.
#include "shell/key_state.h"

#include <atomic>
#include <cstdlib>

#include <X11/keysym.h>

#include "kiv/x11_keys.h"

namespace {

constexpr short kCommand = 55;
constexpr short kShift = 56;
constexpr short kCapsLock = 57;
constexpr short kOption = 58;
constexpr short kControl = 59;
constexpr short kPeriod = 47;

struct VirtualKey {
    short code;
    KeySym sym;  // NoSymbol: read from the lock state
};

constexpr VirtualKey kKeys[] = {
    {kCommand, XK_Control_L}, {kShift, XK_Shift_L}, {kCapsLock, NoSymbol},
    {kOption, XK_Alt_L},      {kControl, XK_Super_L}, {kPeriod, XK_period},
};

// Atomic because the focus callback writes it while any thread may ask; relaxed order is enough as
// no other data is published through it.
std::atomic<bool> s_foreground{false};

// Opened on the first question, after start-up made Xlib thread-safe; kept for the run.
kiv_x11_keys* keys()
{
    // A static local is initialised once even if threads race. With no DISPLAY at the first
    // question, the null stays for the rest of the run.
    static kiv_x11_keys* const k = std::getenv("DISPLAY") ? kiv_x11_keys_open(nullptr) : nullptr;
    return k;
}

short down(short code)
{
    for (const VirtualKey& v : kKeys) {
        if (v.code != code)
            continue;
        // Caps Lock is read from the lock mask, since the key being held says nothing of whether
        // the lock is on.
        if (v.sym == NoSymbol)
            return (kiv_x11_keys_mask(keys()) & LockMask) ? 1 : 0;
        return short(kiv_x11_keys_keysym_down(keys(), v.sym));
    }
    return 0;
}

}  // namespace

short OptionKeyDown(void)
{
    return down(kOption);
}

short ShiftKeyDown(void)
{
    return down(kShift);
}

short CmdKeyDown(void)
{
    return down(kCommand);
}

short CtrlKeyDown(void)
{
    return down(kControl);
}

short AlphaLockDown(void)
{
    return down(kCapsLock);
}

short AnyKeyDown(void)
{
    return 0;
}

short CurrentOptionKeysDown(void)
{
    // Command and Shift together give 256 + 512 = 768. Each key is asked separately, so a key that
    // changes meanwhile can give a mix of two moments.
    return short((CmdKeyDown() ? 256 : 0) | (ShiftKeyDown() ? 512 : 0) | (AlphaLockDown() ? 1024 : 0) |
                 (OptionKeyDown() ? 2048 : 0) | (CtrlKeyDown() ? 4096 : 0));
}

short IsKeyDown(short code)
{
    return down(code);
}

long IsLeftMouseButtonDown(void)
{
    return (kiv_x11_keys_mask(keys()) & Button1Mask) ? 1 : 0;
}

short CmdPeriodDown(void)
{
    // The foreground test comes first, so in the background the && stops before the display is
    // asked.
    return s_foreground.load(std::memory_order_relaxed) && down(kPeriod) && down(kCommand) ? 1 : 0;
}

void keystate_setforeground(long foreground)
{
    s_foreground.store(foreground != 0, std::memory_order_relaxed);
}
