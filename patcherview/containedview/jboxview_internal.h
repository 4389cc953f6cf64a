// The record of the views contained in one box.
#pragma once

#include <utility>
#include <vector>

#include "kiv/jboxview.h"
#include "kiv/object.h"

namespace kiv::patcherview {

struct t_jboxview {
    object ob;
    t_jbox* box;
    char savedGrowboth;
    char savedDrawinlast;
    char viewVisibility;
    // Outer view -> contained view (owned).
    std::vector<std::pair<object*, object*>>* views;
    double offset[2];
    char dragging;
    double lastMouse[2];
    char lockedDragScroll;
    char clickThrough;
    char enableHScroll;
    char enableVScroll;
    char bgMode;
    char border;
    double viewSize[2];
    double viewPresentationSize[2];
    double hiddenSize[2];
    double hiddenPresentationSize[2];
};

// The box's record, or null.
t_jboxview* record_of(t_jbox* box);
// The names of the nine attributes, in order.
extern const char* const kViewAttrNames[9];

}  // namespace kiv::patcherview
