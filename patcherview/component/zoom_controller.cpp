/*
 * Converts between canvas coordinates and pixels and keeps zoomable components placed to match. A
 * change of zoom or offset first updates the shared controller, then walks the tree under root,
 * where each zoomable component recomputes its bounds from the controller. Painting hands the same
 * transform to the component's own paint methods.
 */
#include "component/zoom_controller.h"

#include <algorithm>
#include <cmath>

namespace kiv::patcherview {

int to_pixel(double v)
{
    // Clamping does not remove a NaN, and lround has no defined result for it.
    if (std::isnan(v))
        return 0;
    // lround takes halves away from zero; the small nudge turns -2.5 into -2, while 2.5 still
    // gives 3.
    return static_cast<int>(std::lround(std::clamp(v + 1.5e-8, -kPixelLimit, kPixelLimit)));
}

ZoomController::ZoomController(juce::Component* r, juce::Component* c) : root(r), canvas(c) {}

void ZoomController::ZoomTo(double factor)
{
    if (!std::isfinite(factor) || factor <= 0)
        return;
    zoom = factor;
    transform = juce::AffineTransform::scale(static_cast<float>(factor));
    // Both transforms must be current before the walk, which reads them.
    inverse = transform.inverted();
    updateBoundsRecursivelyOnAllChildren(root);
}

void ZoomController::setWorldOffset(juce::Point<int> offset)
{
    if (offset == worldOffset)
        return;
    worldOffset = offset;
    updateBoundsRecursivelyOnAllChildren(root);
}

void ZoomController::updateBoundsRecursivelyOnAllChildren(juce::Component* component)
{
    if (!component)
        return;
    // A parent is placed before its children, whose bounds are computed relative to it; plain
    // components are passed through.
    if (auto* z = dynamic_cast<ZoomableComponent*>(component))
        z->updateComponentBounds();
    for (int i = component->getNumChildComponents(); --i >= 0;)
        updateBoundsRecursivelyOnAllChildren(component->getChildComponent(i));
}

juce::Point<double> ZoomController::apply(const juce::AffineTransform& t, double x, double y)
{
    return {double(t.mat00) * x + double(t.mat01) * y + double(t.mat02),
            double(t.mat10) * x + double(t.mat11) * y + double(t.mat12)};
}

juce::Point<int> ZoomController::canvasToPixel(double x, double y) const
{
    const auto p = apply(transform, x, y);
    // The offset is added after rounding: at zoom 1.5 and offset 100, canvas x 3 gives 4.5, then
    // 5, then 105.
    return juce::Point<int>(to_pixel(p.x), to_pixel(p.y)) + worldOffset;
}

juce::Point<double> ZoomController::pixelToCanvas(double x, double y) const
{
    return apply(inverse, x - worldOffset.x, y - worldOffset.y);
}

const juce::Identifier ZoomableComponent::PROP_ZOOMABLECOMPONENT("ZoomableComponent");

ZoomableComponent::ZoomableComponent(ZoomController* controller) : zoomController(controller)
{
    getProperties().set(PROP_ZOOMABLECOMPONENT, true);
}

void ZoomableComponent::paint(juce::Graphics& g)
{
    painted = true;
    paint(g, zoomController->transform);
}

void ZoomableComponent::paintOverChildren(juce::Graphics& g)
{
    paintOverChildren(g, zoomController->transform);
}

juce::Rectangle<int> ZoomableComponent::getComponentBounds()
{
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelative(x, y, w, h);
    auto topLeft = zoomController->canvasToPixel(x, y);
    // Corners are rounded, not sizes, so boxes that share a canvas edge share the pixel edge.
    auto bottomRight = zoomController->canvasToPixel(x + w, y + h);
    if (auto* parent = getParentComponent(); parent && zoomController->canvas) {
        topLeft = parent->getLocalPoint(zoomController->canvas, topLeft);
        bottomRight = parent->getLocalPoint(zoomController->canvas, bottomRight);
    }
    return juce::Rectangle<int>::leftTopRightBottom(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void ZoomableComponent::updateComponentBounds()
{
    const auto bounds = getComponentBounds();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (isShowing() && zoomController->animationTime != 0) {
        animator.animateComponent(this, bounds, 1.0f, zoomController->animationTime, false, 1.0, 1.0);
        return;
    }
    // A running animation would otherwise keep moving the component after setBounds.
    animator.cancelAnimation(this, true);
    setBounds(bounds);
}

}  // namespace kiv::patcherview
