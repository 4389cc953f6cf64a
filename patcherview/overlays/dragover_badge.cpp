// The dragover badge's picture.
#include "gestures/move_dragover.h"
#include "kiv/jsvg_juce.h"
#include "kiv/object.h"

namespace kiv::patcherview {

void DragoverFeedbackBadgeComponent::paint(juce::Graphics& g, const juce::AffineTransform&)
{
    if (!feedbackObject)
        return;
    // The flag is set before the asking, so an object without a picture is asked once and not at
    // every paint.
    if (!pictureAsked) {
        pictureAsked = true;
        symbol* name = nullptr;
        object_method(feedbackObject, gensym("drawdragoverfeedback"), &name);
        if (name && name->name[0])
            jsvg_load_drawable(name, &feedbackDrawable);
    }
    // Without a picture the ring is left out too.
    if (!feedbackDrawable)
        return;
    g.setColour(juce::Colours::white);
    g.drawEllipse(0, 0, size, size, 3.0f);
    // Insets the picture by half a pixel on each side; the lower bound keeps the side from going
    // negative.
    const float side = std::max(0.0f, size - 1);
    feedbackDrawable->drawWithin(g, {0.5f, 0.5f, side, side}, juce::RectanglePlacement::stretchToFit, 1.0f);
}

}  // namespace kiv::patcherview
