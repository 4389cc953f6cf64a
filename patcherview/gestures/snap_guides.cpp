#include "gestures/snap_guides.h"

#include <algorithm>

#include "component/patcher_component.h"

namespace kiv::patcherview {
namespace {

constexpr double kGuideMargin = 1.0;

}  // namespace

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
    x = std::min(line.getStartX(), line.getEndX()) - kGuideMargin;
    y = std::min(line.getStartY(), line.getEndY()) - kGuideMargin;
    width = std::abs(line.getEndX() - line.getStartX()) + 2 * kGuideMargin;
    height = std::abs(line.getEndY() - line.getStartY()) + 2 * kGuideMargin;
}

void AlignmentGuideComponent::paint(juce::Graphics& g, const juce::AffineTransform& transform)
{
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelative(x, y, w, h);
    const auto a = ZoomController::apply(transform, line.getStartX() - x, line.getStartY() - y);
    const auto b = ZoomController::apply(transform, line.getEndX() - x, line.getEndY() - y);
    g.setColour(juce::Colour(0xff3d8bd9));
    g.drawLine(float(a.x), float(a.y), float(b.x), float(b.y), 1.0f);
}

void fade_out_and_delete(std::unique_ptr<AlignmentGuideComponent>& guide, int milliseconds)
{
    if (!guide)
        return;
    if (guide->isShowing() && milliseconds > 0)
        juce::Desktop::getInstance().getAnimator().fadeOut(guide.get(), milliseconds);
    guide.reset();
}

}  // namespace kiv::patcherview
