// Boxes that category owners make in a browser's patcher: their font, their values, their removal,
// and the "Include Built-in Content" check box with its comment.
#pragma once

#include "kiv/jgraphics.h"
#include "kiv/object.h"

namespace kiv::browser {

// The system font's name, or "DejaVu Sans".
symbol* ownerbox_font();
// Sends the box's object "set" with the values.
void ownerbox_set(object* box, long ac, const long* values);
// The value at the index that the box's object reports, or 0.
double ownerbox_value(object* box, long index);
// Removes the box from its patcher (or frees it) and forgets it.
void ownerbox_free(object*& box);
// Makes the check box at (x + 3, y + 4) and its comment at (x + 22, y + 4) on the first call, the
// owner attached to the check box; every call sets it to the flag.
void ownerbox_builtin_layout(void* owner, object* patcher, t_rect* r, long flag, object*& checkbox,
                             object*& label);
// Detaches the owner and removes both boxes.
void ownerbox_builtin_free(void* owner, object*& checkbox, object*& label);

}  // namespace kiv::browser
