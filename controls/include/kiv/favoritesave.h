// The "favoritesave" object behind one Save Snippet request of a patcher window: the owner the
// window's save-by-name strip talks to while the user names the snippet. A new request is
// refused for one second after the previous strip disappeared.
#pragma once

#include <cstdint>

#include "kiv/types.h"

namespace kiv::controls {

// What the object needs of the layers above it; the program installs them at start-up. An
// unset entry does nothing (a missing clock reads the toolkit's time).
struct FavoriteSaveServices {
    // Shows the frame's save-by-name strip with the client as its owner.
    void (*show_save_by_name)(void* frame, object* client) = nullptr;
    // Saves the view's selection as a snippet of that name; the file database id, when one is
    // known, goes to *id.
    t_kiv_err (*save_snippet)(object* view, const char* name, t_atom_long* id) = nullptr;
    void (*show_browser_for_id)(t_atom_long id) = nullptr;
    t_kiv_err (*set_command_state)(symbol* command, long state) = nullptr;
    // Milliseconds on the clock the strip's "disappeartime" uses.
    int64_t (*now)() = nullptr;
};

void set_favoritesave_services(const FavoriteSaveServices& services);
const FavoriteSaveServices& favoritesave_services();

}  // namespace kiv::controls

KIV_BEGIN_C

void favoritesave_initclass(void);
/* A new request, or null within a second of the last strip's disappearing. */
object* favoritesave_new(object* view, void* frame, symbol* command, long count, atom* atoms);

KIV_END_C
