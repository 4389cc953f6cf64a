// The patcher's small messages (saving requests, windows, colours, focus, file names).
#pragma once

#include "kiv/jpatcher.h"

namespace kiv::patcher {

// Adds the messages, "newobject" among them, to the patcher class.
void add_patcher_messages(kivclass* c);

// Attributes of the registered class's method objects: the menu text of "editobject".
void label_patcher_messages(kivclass* c);

// filename(name, path): the patcher's name, file name, path and file watching.
void jpatcher_filename(t_jpatcher* x, const char* name, t_atom_long path);

}  // namespace kiv::patcher
