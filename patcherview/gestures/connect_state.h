// What the editor keeps while cords are drawn from a box, re-connected from an end handle, or
// one of their segments is dragged.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

#include "kiv/object.h"

namespace kiv::patcherview {

class PatchlineComponent;

struct ConnectState {
    // The cords being drawn, in order; the first answers queries for all.
    std::vector<object*> pendingLines;
    // The port a pending cord's free end had before a re-connect drag.
    std::map<object*, long> reconnectIndex;
    bool connectingFromOutlet = false;
    bool lineJustCompleted = false;
    bool reconnecting = false;
    bool reconnectMovesLine = false;
    object* connectStartBox = nullptr;
    long connectStartIndex = 0;
    double connectStartOffset = 40.0;
    juce::Component::SafePointer<PatchlineComponent> draggedLine;
    int draggedSegment = 0;
    bool lineDragFirstStep = false;

    long shiftOf(object* line) const
    {
        if (!reconnecting)
            return 0;
        const auto it = reconnectIndex.find(line);
        return (it == reconnectIndex.end() ? connectStartIndex : it->second) - connectStartIndex;
    }
};

// The retract time of thrown-away cords in milliseconds.
double abandon_retract_ms(bool cancel, bool shift);

}  // namespace kiv::patcherview
