// Where a popover goes and how its frame is outlined: insets around the held view, the place
// near a toolbar button with the arrow's tip, keeping it on the screen, and the arrow outline.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit::popupholder {

// The edge the arrow sits on.
enum ArrowSide { arrowTop = 0, arrowLeft = 1, arrowBottom = 2, arrowRight = 3 };

struct Insets {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// Each side is the rounded border thickness; the arrow's side also holds the arrow.
Insets frame_insets(float thickness, bool drawArrow, int arrowSide, int arrowSize);
juce::Rectangle<int> grown(juce::Rectangle<int> r, const Insets& in);
juce::Rectangle<int> shrunk(juce::Rectangle<int> r, const Insets& in);

struct Placement {
    juce::Rectangle<int> bounds;
    juce::Point<int> tip;  // screen coordinates
    int side = arrowTop;
};

struct ButtonPlacementRequest {
    juce::Rectangle<int> button;  // the button's screen rectangle
    int toolbarPosition = 0;      // 0 top, 1 bottom, 2 left, 3 right
    juce::Rectangle<int> view;    // the owner view's screen rectangle
    juce::Point<int> size;        // the holder's size
    bool drawArrow = false;
    int arrowSize = 16;
    int toolbarOffset = 0;
    bool insideToolbar = false;
};

Placement place_near_button(const ButtonPlacementRequest& r);

// The popover pulled into the display area when less than its 20-pixel-inset middle shows there;
// moved to the button's side when it then covers the button.
juce::Rectangle<int> kept_on_screen(juce::Rectangle<int> bounds, juce::Rectangle<int> area,
                                    juce::Rectangle<int> button);

// The frame's outline around the content rectangle with the arrow on its side; empty when the
// content is 1 pixel or less across.
juce::Path border_path(juce::Rectangle<float> content, float corner, juce::Point<float> tip, int side,
                       float arrowSize);

}  // namespace kiv::toolkit::popupholder
