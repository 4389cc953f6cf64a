// The badge on a box that accepts the box dragged over it ("testdragoverfeedback").
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "component/zoom_controller.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

class PatcherComponent;

// A square in the top-right corner of the box it marks, in the editor's patching-tools layer;
// its picture is the marking object's.
class DragoverFeedbackBadgeComponent : public ZoomableComponent {
public:
    DragoverFeedbackBadgeComponent(PatcherComponent& owner, object* box, object* feedbackObject, float size);
    object* getBox() const { return box; }
    object* getFeedbackObject() const { return feedbackObject; }
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    // The marking object's picture in a white ring; nothing when the object gives none.
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;

private:
    PatcherComponent& owner;
    object* box;
    object* feedbackObject;
    float size;
    juce::DropShadowEffect shadow;
    std::shared_ptr<juce::Drawable> feedbackDrawable;  // the program's picture cache holds it too
    bool pictureAsked = false;
};

// Adds, moves or removes badges for the moving boxes; ending removes them all. badged holds
// the boxes that carry a badge after the last update.
void update_dragover_feedback(PatcherComponent& pc, const std::vector<object*>& moving, bool ending,
                              std::vector<object*>& badged);

}  // namespace kiv::patcherview
