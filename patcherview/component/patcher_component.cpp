#include "component/patcher_component.h"

#include <cmath>

namespace kiv::patcherview {
namespace {

void update_bounds_later(void* component, t_sysqelem*)
{
    static_cast<PatcherComponent*>(component)->doUpdateBounds(false);
}

}  // namespace

PatcherComponent::PatcherComponent(t_jpatcher* p, t_patcherview* view) : patcher(p), patcherView(view)
{
    addAndMakeVisible(viewport);
    canvas.addAndMakeVisible(backgroundBoxesLayer);
    viewport.setViewedComponent(&canvas, false);
    updateBoundsQelem = sysqelem_new(this, &update_bounds_later, nullptr, nullptr);
}

PatcherComponent::~PatcherComponent()
{
    if (updateBoundsQelem)
        object_free(updateBoundsQelem);
    viewport.setViewedComponent(nullptr, false);
}

void PatcherComponent::resized()
{
    viewport.setBounds(getLocalBounds());
}

void PatcherComponent::updateVisibilityOfContent(bool) {}

void PatcherComponent::doUpdateBounds(bool force)
{
    if (patcherAnimating && !force) {
        boundsUpdatePending = true;
        return;
    }
    boundsUpdatePending = false;
    const auto area = viewport.getLocalBounds();
    canvas.setSize(area.getWidth(), area.getHeight());
    backgroundBoxesLayer.setBounds(canvas.getLocalBounds());
}

void PatcherComponent::queueBoundsUpdate()
{
    if (updateBoundsQelem)
        sysqelem_set(updateBoundsQelem);
}

void PatcherComponent::setScrolling(bool horizontal, bool vertical)
{
    viewport.setScrollBarsShown(vertical, horizontal, false, false);
    viewport.setScrollOnDragMode(horizontal || vertical ? juce::Viewport::ScrollOnDragMode::all
                                                        : juce::Viewport::ScrollOnDragMode::never);
}

void PatcherComponent::ZoomTo(double factor, juce::Point<double>, bool)
{
    if (std::isfinite(factor) && factor > 0)
        zoomFactor = factor;
}

std::vector<object*> PatcherComponent::getSelectedBoxes() const
{
    return {};
}

void PatcherComponent::setSelectedBoxes(const std::vector<object*>&) {}

}  // namespace kiv::patcherview
