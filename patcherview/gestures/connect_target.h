// The inlet (for cords from an outlet) or outlet (for cords from an inlet) that pending cords
// would be plugged into, chosen from the pointer, its recent motion and the box layout.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

#include "gestures/connect_state.h"
#include "kiv/jpatcher.h"

namespace kiv::patcherview {

struct ConnectTarget {
    long part = 0;  // the hover part: 2 inlet, 3 outlet, 1 the source box, else the hit code
    object* box = nullptr;
    long index = -1;
};

// history: recent pointer positions in canvas coordinates, newest first.
ConnectTarget choose_connect_target(t_jpatcher* p, object* view, const ConnectState& s, bool segmented,
                                    const std::vector<juce::Point<double>>& history, double x, double y);

}  // namespace kiv::patcherview
