#include "component/mapping_overlay.h"

#include "component/mapping_mode.h"
#include "component/patcher_component.h"
#include "component/patcher_viewport.h"
#include "kiv/jaccess.h"
#include "kiv/params.h"

namespace kiv::patcherview {

ParameterMappingOverlay::ParameterMappingOverlay(PatcherComponent& o)
    : owner(o), type(gensym("")), colour(juce::Colours::red)
{
    setVisible(false);
}

void ParameterMappingOverlay::updateVisibility(bool show)
{
    if (show && !isVisible()) {
        juce::Desktop::getInstance().getAnimator().fadeIn(this, kFadeInMilliseconds);
        setVisible(true);
    } else if (!show && isVisible()) {
        juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
        setVisible(false);
    } else {
        repaint();
    }
}

void ParameterMappingOverlay::enableMapping(bool on, symbol* t, juce::Colour c)
{
    colour = c.withAlpha(1.0f);
    type = on && t ? t : gensym("");
    updateVisibility(on);
}

void ParameterMappingOverlay::paint(juce::Graphics& g)
{
    auto* patcher = reinterpret_cast<object*>(owner.getPatcher());
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
        juce::Component* view = owner.getBoxComponent(b);
        if (!view || !view->isShowing() || !parameter_api_objectismappable(patcher, b, 0))
            continue;
        const auto area = getLocalArea(view, view->getLocalBounds()).toFloat();
        g.setColour(colour.withAlpha(0.3f));
        g.fillRect(area);
        // A mapped box: a small dark square at its top right corner.
        if (isBoxMapped(owner, view, type)) {
            g.setColour(juce::Colours::black.withAlpha(0.8f));
            g.fillRect(juce::Rectangle<float>(area.getRight() - kMappedMarkSize, area.getY(), kMappedMarkSize,
                                              kMappedMarkSize));
        }
        if (view == owner.learningFocusBox.getComponent()) {
            g.setColour(colour);
            g.drawRect(area.expanded(2.0f), 3.0f);
        }
    }
}

void add_mapping_overlay(PatcherViewport& viewport, PatcherComponent& owner)
{
    juce::Component& layer = viewport.getMappingOverlay();
    layer.setInterceptsMouseClicks(false, true);
    auto* overlay = new ParameterMappingOverlay(owner);
    layer.addChildComponent(overlay);
    overlay->setBounds(layer.getLocalBounds());
}

ParameterMappingOverlay* mapping_overlay(PatcherViewport& viewport)
{
    juce::Component& layer = viewport.getMappingOverlay();
    return layer.getNumChildComponents() ? dynamic_cast<ParameterMappingOverlay*>(layer.getChildComponent(0)) : nullptr;
}

ParameterMappingOverlay* mapping_overlay(PatcherComponent& pc)
{
    return pc.getViewport() ? mapping_overlay(*pc.getViewport()) : nullptr;
}

}  // namespace kiv::patcherview
