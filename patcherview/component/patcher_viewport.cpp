/*
 * Scrolls the view over a patcher's canvas, at once or in timed steps, and fills the strips that
 * the canvas area leaves free. A nonzero animationEnd marks a running animation: scrollStart sets
 * it with the target, timerCallback moves towards the target and clears it, and the reference
 * position switches on it. Clamping works on that reference position, so it corrects where an
 * animation will end and not where it is now.
 */
#include "component/patcher_viewport.h"

#include "component/mapping_overlay.h"
#include "component/patcher_component.h"
#include "component/zoom_controller.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

PatcherViewport::PatcherViewport(PatcherComponent& o) : owner(o)
{
    setWantsKeyboardFocus(false);
    if (auto look = neighbours().patcher_look_and_feel)
        setLookAndFeel(look());
    repaint();
    addAndMakeVisible(mappingOverlay);
    add_mapping_overlay(*this, o);
}

PatcherViewport::~PatcherViewport()
{
    // The timer, the overlay's children and the viewed component are let go here, while the
    // members and overrides of this class still exist.
    stopTimer();
    mappingOverlay.deleteAllChildren();
    setLookAndFeel(nullptr);
    setViewedComponent(nullptr, false);
}

bool PatcherViewport::keyPressed(const juce::KeyPress& key)
{
    // The preference gates the whole base handler. False reports the key as unused, so JUCE can
    // offer it to the parent components.
    if (preference_long("arrowkeysscrollpatcher") == 0)
        return false;
    return juce::Viewport::keyPressed(key);
}

void PatcherViewport::paint(juce::Graphics& g)
{
    auto* patcher = reinterpret_cast<object*>(owner.getPatcher());
    const t_patcherview* view = owner.getPatcherView();
    t_jrgba c{};
    if (view && view->locked)
        jpatcher_get_bgcolor(patcher, &c);
    else
        jpatcher_get_editing_bgcolor(patcher, &c);
    auto colour = juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
    // An opaque window must have its pixels fully covered, so a translucent colour is made solid
    // there.
    if (auto* top = getTopLevelComponent(); top && top->isOpaque())
        colour = colour.withAlpha(1.0f);
    g.setColour(colour);
    const int vw = getMaximumVisibleWidth(), vh = getMaximumVisibleHeight();
    if (getWidth() - vw > 0)
        g.fillRect(vw, 0, getWidth() - vw, getHeight());
    if (getHeight() - vh > 0)
        g.fillRect(0, vh, getWidth(), getHeight() - vh);
}

void PatcherViewport::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Viewport::mouseWheelMove(e, wheel);
}

void PatcherViewport::visibleAreaChanged(const juce::Rectangle<int>&)
{
    mappingOverlay.setBounds(getLocalBounds());
    if (auto* overlay = mapping_overlay(*this))
        overlay->setBounds(mappingOverlay.getLocalBounds());
    if (auto* view = owner.getPatcherView())
        object_method(view, gensym("visiblecanvasrectnotify"));
    if (auto* viewed = getViewedComponent())
        viewed->repaint();
}

juce::Point<int> PatcherViewport::getReferencePosition() const
{
    return animationEnd != 0 ? animationTarget : getViewPosition();
}

void PatcherViewport::setReferencePosition(juce::Point<int> p)
{
    if (animationEnd != 0)
        animationTarget = p;
    else
        setViewPosition(p);
}

void PatcherViewport::scrollStart(juce::Point<int> p, bool animate, bool constrain)
{
    // Stopping first means that a direct jump also ends an animation already under way.
    stopTimer();
    animationEnd = 0;
    if (animate && PatcherComponent::s_scrollanimatetime != 0) {
        // Counter arithmetic wraps; 0 stays the mark of no animation.
        animationEnd = static_cast<int>(clock() + juce::uint32(PatcherComponent::s_scrollanimatetime));
        if (animationEnd == 0)
            animationEnd = 1;
        animationTarget = p;
        startTimer(kAnimationPeriod);
    } else {
        setViewPosition(p);
    }
    // Runs after the target is set: with a canvas 1000 wide and 400 visible, a target x of 900
    // becomes 600.
    if (constrain)
        constrainVisibleArea();
}

void PatcherViewport::timerCallback()
{
    const int period = getTimerInterval();
    // Unsigned subtraction survives the counter's wrap: an end of 104 set at 4294967200 still
    // gives 200 ms left.
    const int left = static_cast<int>(static_cast<juce::uint32>(animationEnd) - clock());
    const int steps = period > 0 ? left / period : 0;
    if (steps > 0) {
        const auto position = getViewPosition();
        // The remaining distance is spread over the remaining periods, so late callbacks lead to
        // larger steps: 100 pixels with 330 ms left move by 10.
        const juce::Point<int> step(to_pixel(double(animationTarget.x - position.x) / steps),
                                    to_pixel(double(animationTarget.y - position.y) / steps));
        // A step that rounds to nothing, such as 3 pixels over 10 periods, falls through and jumps
        // to the target.
        if (!step.isOrigin()) {
            setViewPosition(position + step);
            return;
        }
    }
    setViewPosition(animationTarget);
    stopTimer();
    animationEnd = 0;
}

void PatcherViewport::constrainVisibleArea()
{
    if (!constrainToContent)
        return;
    auto* content = getViewedComponent();
    if (!content)
        return;
    const auto p = getReferencePosition();
    // A canvas smaller than the view gives 0 here, which pins the position to 0 and keeps the
    // limits in order.
    const int maxX = std::max(0, content->getWidth() - getMaximumVisibleWidth());
    const int maxY = std::max(0, content->getHeight() - getMaximumVisibleHeight());
    const juce::Point<int> clamped(juce::jlimit(0, maxX, p.x), juce::jlimit(0, maxY, p.y));
    if (clamped != p)
        setReferencePosition(clamped);
}

}  // namespace kiv::patcherview
