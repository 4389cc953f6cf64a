// A tooltip client that places its own tip: the program's tooltip window asks it for the tip's
// bounds (given the tip's size in them) inside the area the tip must stay in.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

class PlacedTooltipClient {
public:
    virtual ~PlacedTooltipClient() = default;
    virtual void updateTooltipBounds(const juce::String& tip, juce::Point<int> mouse, juce::Rectangle<int> area,
                                     juce::Rectangle<int>& bounds) = 0;
};

}  // namespace kiv::toolkit
