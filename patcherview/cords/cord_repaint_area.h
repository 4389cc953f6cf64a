// What a cord view marks for repainting when it changes: the pixels along its old and its new
// path, not its bounding boxes (a cord across the window would otherwise mark most of it).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {

class PatchlineComponent;

// Lets the cords layer take a cord view's marks from its path: call on the layer before any
// cord view shows on it.
void track_cord_repaints(juce::Component& layer);

class CordRepaintArea {
public:
    // Places the view at its cord's bounds and marks what it showed and what it will show.
    void replace(PatchlineComponent& view);
    // Before the view paints into g (its own pixels): false when the clip holds none of the
    // pixels its path's paint may touch (a partial repaint that only crosses its bounds).
    bool reaches(PatchlineComponent& view, juce::Graphics& g);
    // The view has painted: a path or a reach the area was not made for leaves it unknown, and
    // the next change marks the view's whole bounds.
    void painted(PatchlineComponent& view);

private:
    juce::RectangleList<int> band;  // parent pixels the path's paint may touch
    juce::Rectangle<int> bounds;    // the view's bounds the band was made at
    juce::Point<int> offset;        // and the world offset and zoom
    double zoom = 0;
    float margin = 0;               // how far from the path it reaches
    unsigned generation = 0;        // of the path it was made from
    bool known = false;
};

}  // namespace kiv::patcherview
