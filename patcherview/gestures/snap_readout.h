// The texts that report a move or a sizing while it runs, and their clue titles.
#pragma once

#include <juce_core/juce_core.h>

namespace kiv::patcherview {

struct Readout {
    juce::String title;
    juce::String text;
};

// One box: its description and the change and place; several: the change only.
Readout move_readout(size_t count, const char* description, int dx, int dy, int x, int y);
Readout size_readout(size_t count, bool growboth, const char* description, int dw, int dh, int w, int h);
// The open rectangle dragged by its right edge, its bottom edge or both.
Readout open_rect_readout(bool right, bool bottom, bool deviceWidth, int dw, int dh, int w, int h);

}  // namespace kiv::patcherview
