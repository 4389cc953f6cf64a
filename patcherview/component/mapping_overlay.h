// The overlay of mapping mode: over the whole viewport, it tints every mappable box in the
// mode's colour, marks the boxes mapped from the mode's type and frames the box that learns the
// next mapping. While it shows, the patch gets
// no clicks. The viewport's overlay layer holds it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/symbol.h"

namespace kiv::patcherview {

class PatcherComponent;
class PatcherViewport;

class ParameterMappingOverlay : public juce::Component {
public:
    static constexpr int kFadeInMilliseconds = 200;
    static constexpr float kMappedMarkSize = 5.0f;

    explicit ParameterMappingOverlay(PatcherComponent& owner);

    // Shown: fades in when hidden; hidden: disappears at once when visible; else repaints.
    void updateVisibility(bool show);
    // Takes the colour (opaque) and fades in with the type, or out (the type becomes empty).
    void enableMapping(bool on, symbol* type, juce::Colour colour);
    symbol* getType() const { return type; }
    juce::Colour getColour() const { return colour; }

    void paint(juce::Graphics& g) override;

private:
    PatcherComponent& owner;
    symbol* type;
    juce::Colour colour;
};

// Puts an overlay for the editor into the viewport's overlay layer, which then owns it.
void add_mapping_overlay(PatcherViewport& viewport, PatcherComponent& owner);
// The editor's overlay; null before the viewport has one.
ParameterMappingOverlay* mapping_overlay(PatcherViewport& viewport);
ParameterMappingOverlay* mapping_overlay(PatcherComponent& pc);

}  // namespace kiv::patcherview
