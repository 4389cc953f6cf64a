/*
 * Shows a line between two canvas points as a filled rectangle in the patcher's tools layer. The
 * bounds come from the line's two ends, so painting is one fill, and mouse clicks pass through to
 * what lies below.
 */
#include "overlays/alignment_guide.h"

#include <algorithm>
#include <cmath>

#include "component/patcher_component.h"
#include "kiv/jcolor.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

AlignmentGuideComponent::AlignmentGuideComponent(PatcherComponent& owner, double x1, double y1, double x2, double y2)
    : ZoomableComponent(owner.getZoomController()), line(x1, y1, x2, y2)
{
    setInterceptsMouseClicks(false, false);
    if (juce::Component* layer = owner.getToolsLayer()) {
        layer->addAndMakeVisible(this);
        updateComponentBounds();
    }
}

void AlignmentGuideComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    x = std::min(line.getStartX(), line.getEndX());
    y = std::min(line.getStartY(), line.getEndY());
    width = std::abs(line.getStartX() - line.getEndX());
    height = std::abs(line.getStartY() - line.getEndY());
    // A vertical guide from (10, 5) to (10, 50) has width 0 and would paint nothing. The negated
    // test also catches NaN.
    if (!(width > 0))
        width = 1;
    if (!(height > 0))
        height = 1;
}

void AlignmentGuideComponent::paint(juce::Graphics& g, const juce::AffineTransform&)
{
    juce::Colour colour(0xff3d8bd9);
    jcolor_getjucecolor(gensym("alignmentguide"), colour);
    g.fillAll(colour);
}

}  // namespace kiv::patcherview
