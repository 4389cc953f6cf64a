/*
 * Places, layers and fades the outline around a group's boxes in one patcher view. The frame holds
 * its view through a safe pointer and its group through a plain one, so view lookups can give
 * null, while the group has to call setGroupGone before it dies. Selection decides both the layer
 * and the strength of the colour. A fade starts from a visible frame, runs on timer ticks through
 * advanceFade and ends with the frame out of its layer; show cancels it.
 */
#include "groups/group_frame.h"

#include "component/patcher_component.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

BoxGroupComponent::BoxGroupComponent(PatcherComponent& pc, t_jboxgroup* g, const std::vector<object*>& boxes)
    : patcherComponent(&pc), group(g)
{
    setInterceptsMouseClicks(false, false);
    setOpaque(false);
    updateBoxes(boxes);
}

BoxGroupComponent::~BoxGroupComponent()
{
    stopTimer();
    // The group is null here after setGroupGone, so a group that went first gets no message.
    if (group)
        object_method(group, gensym("componentnotify"), gensym("free"), this);
}

juce::Component* BoxGroupComponent::layer() const
{
    PatcherComponent* pc = getPatcherComponent();
    if (!pc)
        return nullptr;
    return selected ? pc->getHideWhenDraggingLayer() : pc->getToolsLayer();
}

bool BoxGroupComponent::updateBoxes(const std::vector<object*>& boxes)
{
    PatcherComponent* pc = getPatcherComponent();
    if (!pc)
        return false;
    juce::Rectangle<int> span;
    // An empty span means no box counted yet: the first visible box sets it and later ones extend
    // it. Boxes at (10, 10, 50, 20) and (100, 10, 50, 20) span (10, 10, 140, 20), which the inset
    // of 4 turns into (6, 6, 148, 28).
    for (object* b : boxes)
        if (juce::Component* c = pc->getBoxComponent(b); c && c->isVisible())
            span = span.isEmpty() ? c->getBounds() : span.getUnion(c->getBounds());
    if (span.isEmpty())
        return false;
    setBounds(span.expanded(kFrameInset));
    repaint();
    return true;
}

void BoxGroupComponent::setSelected(bool flag)
{
    selected = flag;
    // A frame without a parent is not added here; show picks the layer from the new flag later.
    if (getParentComponent() && getParentComponent() != layer()) {
        const bool wasVisible = isVisible();
        if (juce::Component* l = layer())
            l->addChildComponent(this);
        setVisible(wasVisible);
    }
    repaint();
}

void BoxGroupComponent::show(bool flag)
{
    if (!flag) {
        setVisible(false);
        return;
    }
    // A fade left running would lower the opacity again at its next tick and take the frame out.
    stopTimer();
    fadeRemaining = 0;
    if (juce::Component* l = layer(); l && getParentComponent() != l)
        l->addChildComponent(this);
    setAlpha(1.0f);
    setVisible(true);
    repaint();
}

void BoxGroupComponent::fade()
{
    if (!getParentComponent() || !isVisible())
        return;
    fadeRemaining = PatcherComponent::s_boxfadetime;
    lastTick = juce::Time::getMillisecondCounterHiRes();
    startTimerHz(60);
}

void BoxGroupComponent::advanceFade(int ms)
{
    if (fadeRemaining <= 0)
        return;
    // Negative times count as 0, so opacity cannot rise during a fade. With 300 of 400
    // milliseconds left, the opacity is 0.75.
    fadeRemaining = std::max(0, fadeRemaining - std::max(0, ms));
    setAlpha(static_cast<float>(fadeRemaining) / static_cast<float>(PatcherComponent::s_boxfadetime));
    if (fadeRemaining == 0) {
        stopTimer();
        if (juce::Component* parent = getParentComponent())
            parent->removeChildComponent(this);
        setAlpha(1.0f);
    }
}

void BoxGroupComponent::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const int elapsed = static_cast<int>(now - lastTick);
    // Advances by the whole milliseconds used, not to now, so fractions carry over: after 16.7 ms,
    // 16 are spent and 0.7 count towards the next tick.
    lastTick += elapsed;
    advanceFade(elapsed);
}

juce::Colour BoxGroupComponent::frameColour() const
{
    // White stands in for the background when the view is gone.
    t_jrgba bg{1, 1, 1, 1};
    if (PatcherComponent* pc = getPatcherComponent())
        jpatcher_get_editing_bgcolor(reinterpret_cast<object*>(pc->getPatcher()), &bg);
    auto channel = [](double v) { return static_cast<juce::uint8>(juce::jlimit(0.0, 1.0, v) * 255.0 + 0.5); };
    const juce::Colour base(channel(bg.red), channel(bg.green), channel(bg.blue), channel(bg.alpha));
    return base.contrasting(0.75f).withAlpha(selected ? 0.75f : 0.25f);
}

void BoxGroupComponent::paint(juce::Graphics& g)
{
    g.setColour(frameColour());
    g.drawRect(getLocalBounds(), 1);
}

}  // namespace kiv::patcherview
