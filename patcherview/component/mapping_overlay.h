// The overlay of mapping mode: over the whole viewport, it veils the patch, leaves the boxes that
// can be mapped clear and tinted in the mode's colour, outlines boxes that could become
// parameters, marks the boxes mapped from the mode's type, frames the box that learns the next
// mapping and the top-level patcher. Its clicks choose the learning box, switch a box into
// parameter mode or open the mapping context menu. The viewport's overlay layer holds it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include "kiv/symbol.h"

namespace kiv::patcherview {

class BoxComponent;
class PatcherComponent;
class PatcherViewport;

class ParameterMappingOverlay : public juce::Component {
public:
    static constexpr int kFadeInMilliseconds = 200;
    static constexpr int kMappedMarkSize = 5;

    explicit ParameterMappingOverlay(PatcherComponent& owner);

    // Shown: fades in when hidden; hidden: disappears at once when visible; else repaints.
    void updateVisibility(bool show);
    // Takes the colour (opaque) and fades in with the type, or out (the type becomes empty).
    void enableMapping(bool on, symbol* type, juce::Colour colour);
    symbol* getType() const { return type; }
    juce::Colour getColour() const { return colour; }
    // False inside a plug-in device: the overlay then paints nothing. Asked once, when first
    // needed (a patcher does not move into or out of a device).
    bool isDrawingEnabled();
    // The box under the screen point, searched through embedded patchers; null where none is.
    BoxComponent* findBoxAt(juce::Point<int> screen);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    PatcherComponent& owner;
    symbol* type;
    juce::Colour colour;
    std::optional<bool> drawingEnabled;
};

// Puts an overlay for the editor into the viewport's overlay layer, which then owns it.
void add_mapping_overlay(PatcherViewport& viewport, PatcherComponent& owner);
// The editor's overlay; null before the viewport has one.
ParameterMappingOverlay* mapping_overlay(PatcherViewport& viewport);
ParameterMappingOverlay* mapping_overlay(PatcherComponent& pc);

}  // namespace kiv::patcherview
