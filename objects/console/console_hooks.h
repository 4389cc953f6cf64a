// What the console boxes need of the user interface: popup bubbles next to a box and the
// console window. The program's interface installs its own hooks; until then the popups
// are plain records that keep the last text shown, and the window calls do nothing.
#pragma once

#include <string>

#include "kiv/kernel.h"

namespace kiv::console {

// A popup bubble of the default hooks.
struct PopupRecord {
    object* owner;
    std::string text;  // the last text shown
    long shown;        // how many times a text was shown
};

struct ConsoleHooks {
    void* (*popup_new)(object* owner);
    void (*popup_free)(void* popup);
    void (*popup_show)(void* popup, object* owner, const char* text);
    // Brings the console window to the front.
    void (*show_console)();
    // Shows the console lines of the object.
    void (*show_output)(object* x);
};

// Installs the hooks (null: the defaults); the caller keeps the table.
void set_console_hooks(const ConsoleHooks* hooks);
const ConsoleHooks& console_hooks();

// Popups made by the default hooks and not yet freed.
long default_popups_alive();

}  // namespace kiv::console
