#pragma once
// Drawing shared by the headers of sectioned lists and tables.
#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/sectioned_list_box.h"

namespace kiv::toolkit::sectioned {

// The system font at the point size.
juce::Font system_font(float points, bool bold);

}  // namespace kiv::toolkit::sectioned
