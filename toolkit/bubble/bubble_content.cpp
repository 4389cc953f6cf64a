// A bubble that points at a component, follows it and goes away by itself.
#include <array>

#include "kiv/bubble.h"
#include "kiv/fades.h"

namespace kiv::toolkit {

MyBubbleContentComponent::MyBubbleContentComponent() = default;

// Unregisters from the target, which would otherwise go on calling a deleted listener.
MyBubbleContentComponent::~MyBubbleContentComponent()
{
    stopTimer();
    dropTarget();
}

// Ends the link in both directions and does nothing when there is no target, so repeated calls are
// harmless.
void MyBubbleContentComponent::dropTarget()
{
    if (target)
        target->removeComponentListener(this);
    target = nullptr;
}

// Tests whether the target's window is what lies at all four of its corners. Needs a target to be
// set.
bool MyBubbleContentComponent::targetInView(bool hadTarget)
{
    const juce::Rectangle<int> r = target->getScreenBounds();
    // Right and bottom edges lie one past the last pixel: x 10 with width 20 has its right edge at
    // 30, so the corner tested is 29.
    const std::array<juce::Point<int>, 4> corners{
        {r.getTopLeft(), {r.getRight() - 1, r.getY()}, {r.getX(), r.getBottom() - 1}, r.getBottomRight() - juce::Point<int>(1, 1)}};
    // The bubble itself must not count as what covers the target.
    bool clicks = false, childClicks = false;
    getInterceptsMouseClicks(clicks, childClicks);
    setInterceptsMouseClicks(false, false);
    juce::Component* window = target->getTopLevelComponent();
    bool allTargetWindow = true, self = false;
    for (const auto& p : corners) {
        juce::Component* at = juce::Desktop::getInstance().findComponentAt(p);
        juce::Component* top = at ? at->getTopLevelComponent() : nullptr;
        // Compares windows, not components, so a sibling inside the target's own window doesn't
        // count as covering it.
        allTargetWindow = allTargetWindow && top == window;
        self = self || top == this;
    }
    setInterceptsMouseClicks(clicks, childClicks);
    return (hadTarget && self) || allTargetWindow;
}

// Moves the bubble to a new component and returns true only when it is then made to appear.
// Passing null detaches it, and passing the current target changes nothing; both return false.
bool MyBubbleContentComponent::showContentAt(juce::Component* component)
{
    if (component == target)
        return false;
    // Must be read before dropTarget clears the pointer.
    const bool hadTarget = target != nullptr;
    dropTarget();
    if (!component)
        return false;
    if (!isOnDesktop())
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    setPosition(component->getScreenBounds());
    target = component;
    // Attached before the checks below, since targetInView reads target. If a check fails, the
    // bubble stays attached and keeps following the component.
    target->addComponentListener(this);
    if (!juce::Process::isForegroundProcess())
        return false;
    if (!targetInView(hadTarget))
        return false;
    appear();
    // A lifetime of 0 or less means no timeout. With the pointer over the bubble, the countdown
    // waits for mouseExit.
    if (lifetime > 0 && !mouseOver)
        startTimer(lifetime);
    return true;
}

void MyBubbleContentComponent::appear()
{
    if (fadeIn >= 1 && can_animate()) {
        // Transparent before visible, so the bubble doesn't flash at full strength ahead of the
        // fade.
        setAlpha(0.0f);
        setVisible(true);
        juce::Desktop::getInstance().getAnimator().fadeIn(this, fadeIn);
    } else {
        setAlpha(1.0f);
        setVisible(true);
    }
}

// The object is gone when this returns, so it must be created with new and callers must not touch
// it afterwards.
void MyBubbleContentComponent::fadeOutAndDelete()
{
    if (fadeOut > 0 && isShowing() && can_animate())
        juce::Desktop::getInstance().getAnimator().fadeOut(this, fadeOut);
    delete this;
}

void MyBubbleContentComponent::mouseEnter(const juce::MouseEvent&)
{
    mouseOver = true;
    stopTimer();
}

void MyBubbleContentComponent::mouseExit(const juce::MouseEvent&)
{
    mouseOver = false;
    // Starts the full lifetime again rather than resuming what was left.
    if (lifetime > 0 && target)
        startTimer(lifetime);
}

void MyBubbleContentComponent::timerCallback()
{
    stopTimer();
    fadeOutAndDelete();
}

void MyBubbleContentComponent::componentMovedOrResized(juce::Component& c, bool, bool)
{
    if (&c == target)
        setPosition(c.getScreenBounds());
}

void MyBubbleContentComponent::componentVisibilityChanged(juce::Component& c)
{
    // isShowing also takes parents into account, so a target inside a hidden parent ends the
    // bubble too. After the deletion no member may be used.
    if (&c == target && !c.isShowing()) {
        dropTarget();
        delete this;
    }
}

// Taken out of its window (a window going without deleting its children): no longer showing.
void MyBubbleContentComponent::componentParentHierarchyChanged(juce::Component& c)
{
    componentVisibilityChanged(c);
}

void MyBubbleContentComponent::componentBeingDeleted(juce::Component& c)
{
    if (&c == target) {
        // Done while the target still exists, so the listener can be removed; the destructor's own
        // dropTarget then finds nothing to do.
        dropTarget();
        delete this;
    }
}

}  // namespace kiv::toolkit
