// The "mappings" box's own Mappings window.
#pragma once

#include "kiv/class.h"

namespace kiv::app::mappings {

// Class hook of "mappings": "dblclick" shows the top-level patcher's Mappings window in a window
// of its own (one per map, kept by the map), "open" does so from the queue.
void mappings_box_register_window(kivclass* c);

// Files the hook under "mappings" and gives it to the class when it is there already.
void register_mappings_box_window();

}  // namespace kiv::app::mappings
