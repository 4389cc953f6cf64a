// What the quick reference makes for a message to one inlet of a box: the new box's class,
// position and text, worked out before anything is created.
#pragma once

#include <string>

#include "kiv/jbox.h"

namespace kiv::patcherview {

struct QuickrefPlan {
    std::string kivclass;   // "button", "number", "flonum", "attrui" or "message"
    std::string attribute;  // attrui boxes: the attribute shown
    std::string text;       // message boxes: the message text
    long placeholderStart = -1;  // where the first "$" placeholder starts; -1 without one
    double x = 0;
    double y = 0;
    // Creation flags: 32 for a message box with placeholders or an attribute box, else 48.
    long flags = 48;
};

QuickrefPlan quickref_plan(t_jbox* box, object* view, long inlet, symbol* message);

}  // namespace kiv::patcherview
