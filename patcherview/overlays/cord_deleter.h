// The round delete button shown over a cord under the pointer in a locked view whose patcher
// allows cord editing there ("lockededit"). An editor shows at most one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "component/zoom_controller.h"

namespace kiv::patcherview {

class PatcherComponent;
class PatchlineComponent;

class PatchlineDeleterComponent : public ZoomableComponent {
public:
    static constexpr float kSize = 13.0f;

    // Centred on the canvas point.
    PatchlineDeleterComponent(PatcherComponent& owner, PatchlineComponent* line, juce::Point<double> centre);

    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void mouseDown(const juce::MouseEvent& e) override;
    // Every release removes the button and then the cord, when it still exists.
    void mouseUp(const juce::MouseEvent& e) override;
    // Leaving for anything but the canvas (which places or removes the button itself).
    void mouseExit(const juce::MouseEvent& e) override;

    PatchlineComponent* getLine() const;

    float size = kSize;
    int x, y;  // canvas coordinates of the top-left corner
    bool pressed = false;

private:
    PatcherComponent& owner;
    juce::Component::SafePointer<juce::Component> line;
    juce::DropShadowEffect shadow;
};

// Replaces the editor's deleter with one for the cord, centred on the canvas point.
void show_cord_deleter(PatcherComponent& pc, PatchlineComponent* line, juce::Point<double> centre);
// Deletes the editor's deleter, if any.
void hide_cord_deleter(PatcherComponent& pc);
// Deletes the deleter when it belongs to the cord view.
void forget_cord_deleter_of(PatcherComponent& pc, juce::Component* line);
PatchlineDeleterComponent* cord_deleter(PatcherComponent& pc);

}  // namespace kiv::patcherview
