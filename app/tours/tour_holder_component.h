// The component that shows a tour stop: laid over the tour window's patcher area, the stop's
// patcher component in its centre, the overlay colour around it but for the masks' holes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/object.h"
#include "tours/tourguide.h"

namespace kiv::app::tours {

class TourHolderComponent : public juce::Component {
public:
    static constexpr int slideTime = 600;

    explicit TourHolderComponent(object* heldView);
    ~TourHolderComponent() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void setOwnerView(object* view);
    void animateVisible();
    // Slides out (or hides at once while the guide goes).
    void animateInvisible();
    // The frame's bounds less its drawer; empty without an owner view.
    juce::Rectangle<int> boundsInFrame() const;
    // Where the patcher component sits once the holder has its whole bounds.
    juce::Rectangle<int> centredPatcherRect() const;
    static bool isToolbarControl(juce::Component* c);

    object* heldView = nullptr;
    object* ownerView = nullptr;
    juce::Component::SafePointer<juce::Component> patcherComponent;
    t_tourguide* guide = nullptr;
    juce::Component::SafePointer<juce::Component> mouseTarget;
    juce::Rectangle<int> patcherRect;
};

}  // namespace kiv::app::tours
