// Pieces of the documentation popups' window patchers.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/object.h"

namespace kiv::app::docs {

// A patcher made from the attribute dictionary (freed here), without scroll bars; null when it
// cannot be made.
object* popup_patcher_new(t_dictionary* d);
// Places a box (null ignored).
void popup_box_rect(object* box, double x, double y, double w, double h);
// Whether a box class from outside the program is loaded: a box of a missing class would show
// as a placeholder, so none is made.
bool outside_class_loaded(const char* cls);
// The popover view showing a popup patcher over its owner view, borderless with small corners and
// following the owner view, telling `owner` what happens to it; null when it cannot be made.
object* popup_popover_new(object* patcher, object* ownerview, object* owner, bool autodismiss, bool candragbackground);

}  // namespace kiv::app::docs
