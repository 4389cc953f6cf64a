// Loading and unloading a tour stop: the stop patcher with the guide bound while it loads, its
// backgrounds, the holder view, the masks and the button commands.
#pragma once

#include "kiv/object.h"
#include "tours/tourguide.h"

namespace kiv::app::tours {

void load_stop(t_tourguide* x, symbol* name, symbol* subpatcher, long transparent, long lockedit);
void unload_stop(t_tourguide* x);
// Gives the holder its bounds again and each toolbar mask its item's rectangle.
void update_masks(t_tourguide* x);
// The first view of a new default patcher, or null.
object* new_default_view();

}  // namespace kiv::app::tours
