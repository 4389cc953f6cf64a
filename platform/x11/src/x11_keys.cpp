#include "kiv/x11_keys.h"

#include <X11/XKBlib.h>

#include <mutex>

#include "kiv/x11_pointer.h"

struct kiv_x11_keys {
    Display* display = nullptr;
    std::mutex lock;
};

extern "C" kiv_x11_keys* kiv_x11_keys_open(const char* display_name)
{
    Display* d = XOpenDisplay(display_name);
    if (!d)
        return nullptr;
    auto* k = new kiv_x11_keys;
    k->display = d;
    return k;
}

extern "C" void kiv_x11_keys_close(kiv_x11_keys* k)
{
    if (!k)
        return;
    XCloseDisplay(k->display);
    delete k;
}

extern "C" int kiv_x11_keys_keysym_down(kiv_x11_keys* k, KeySym sym)
{
    if (!k)
        return 0;
    std::lock_guard<std::mutex> hold(k->lock);
    const KeyCode code = XKeysymToKeycode(k->display, sym);
    // The keycode may produce the keysym only with a modifier (a right-hand key sharing a code
    // with another keysym): only the unmodified keysym counts.
    if (code == 0 || XkbKeycodeToKeysym(k->display, code, 0, 0) != sym)
        return 0;
    char keys[32] = {};
    XQueryKeymap(k->display, keys);
    return (keys[code / 8] >> (code % 8)) & 1;
}

extern "C" unsigned int kiv_x11_keys_mask(kiv_x11_keys* k)
{
    if (!k)
        return 0;
    std::lock_guard<std::mutex> hold(k->lock);
    return kiv_x11_pointer_mask(k->display);
}
