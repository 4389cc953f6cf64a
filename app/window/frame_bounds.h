// Converting between the bounds of a patcher window frame and the canvas inside it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {
class PatcherFrame;
}

namespace kiv::app {

// What the frame puts around the canvas.
struct FrameTerms {
    int barHeight = 0;  // bar containers above the canvas that count
    int left = 0, top = 0, right = 0, bottom = 0;  // toolbars that count
    int divider = 0, drawer = 0;  // widths while the drawer is open
};

FrameTerms frame_terms(patcherview::PatcherFrame& frame);

juce::Rectangle<int> getPatcherComponentBoundsForPatcherFrameComponentBounds(juce::Rectangle<int> frame,
                                                                             const FrameTerms& terms);
juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> canvas, const FrameTerms& terms);

}  // namespace kiv::app
