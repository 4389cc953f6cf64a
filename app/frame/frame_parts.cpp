/*
 * Provides the moving parts around the content. Each bar container has three positioners: two
 * stretch it between the side toolbars, and one hangs it under its reference with an offset that
 * is zero when shown and minus its height when hidden. Sliding a bar is a change of that offset,
 * animated from the old bounds to the new. The divider turns a mouse drag into start, delta and
 * stop calls on its listener, and the drawer fits its content to itself. Bars and drawer contents
 * are borrowed, not owned.
 */
#include "frame/frame_parts.h"

#include <algorithm>
#include <utility>

#include "frame/patcher_frame_component.h"

namespace kiv::app {

ComponentPositioner::ComponentPositioner(juce::Component* reference, juce::Component* positioned, int kind,
                                         bool keepSize)
    : reference_(reference), positioned_(positioned), kind_(kind), keepSize_(keepSize)
{
    if (reference)
        reference->addComponentListener(this);
}

ComponentPositioner::~ComponentPositioner()
{
    // The reference is held weakly, so it may be gone by now. positioned_ is a plain pointer and
    // has to outlive the positioner.
    if (auto* r = reference_.get())
        r->removeComponentListener(this);
}

void ComponentPositioner::updateBounds()
{
    auto* ref = reference_.get();
    if (!ref || !positioned_)
        return;
    const auto r = ref->getBounds();
    auto p = positioned_->getBounds();
    // One axis: before the edge (left of, above) or after it (right of, below).
    auto place = [this](int edge, int pos, int size, bool before) -> std::pair<int, int> {
        // Without keepSize_ the far end stays and the size gives way: an edge at 200 with a start
        // of 50 gives start 50 and size 150. With it, a size of 20 gives start 180.
        if (before)
            return keepSize_ ? std::pair{edge - size, size} : std::pair{std::min(edge, pos), edge - std::min(edge, pos)};
        // The same rule after the edge: an edge at 30 with start 10 and size 300 keeps the end at
        // 310, so the size becomes 280. An end that falls before the edge gives size 0.
        return {edge, keepSize_ ? size : std::max(0, pos + size - edge)};
    };
    if (kind_ == leftOf || kind_ == rightOf) {
        const int e = (kind_ == leftOf ? r.getX() : r.getRight()) + offset;
        const auto [x, w] = place(e, p.getX(), p.getWidth(), kind_ == leftOf);
        p.setX(x);
        p.setWidth(w);
    } else if (kind_ == above || kind_ == below) {
        const int e = (kind_ == above ? r.getY() : r.getBottom()) + offset;
        const auto [y, h] = place(e, p.getY(), p.getHeight(), kind_ == above);
        p.setY(y);
        p.setHeight(h);
    }
    positioned_->setBounds(p);
}

PatcherFrameBarContainerComponent::PatcherFrameBarContainerComponent(PatcherFrameComponent& frame,
                                                                     juce::Component* reference, juce::Component* bar)
    : frame_(frame)
{
    // Clicks beside the bar fall through to what lies beneath, while the bar itself still receives
    // them.
    setInterceptsMouseClicks(false, true);
    rightOfLeft_ = std::make_unique<ComponentPositioner>(&frame.getToolbar(PatcherToolbarComponent::left), this,
                                                         ComponentPositioner::rightOf, false);
    below_ = std::make_unique<ComponentPositioner>(reference, this, ComponentPositioner::below, true);
    leftOfRight_ = std::make_unique<ComponentPositioner>(&frame.getToolbar(PatcherToolbarComponent::right), this,
                                                         ComponentPositioner::leftOf, false);
    setBarComponent(bar);
}

PatcherFrameBarContainerComponent::~PatcherFrameBarContainerComponent()
{
    if (bar_)
        removeChildComponent(bar_);
}

void PatcherFrameBarContainerComponent::setBarComponent(juce::Component* bar)
{
    // An emptied container can still slide out with a picture of its bar. It must be taken while
    // the old bar is still a child, and paint() draws it until another bar arrives.
    if (bar_ && !bar)
        snapshot_ = createComponentSnapshot(getLocalBounds(), true);
    if (bar_)
        removeChildComponent(bar_);
    bar_ = bar;
    if (bar_) {
        snapshot_ = {};
        setSize(getWidth(), bar_->getHeight());
        addAndMakeVisible(bar_);
    }
    // Needs the height set just above: a hidden container 24 high gets an offset of -24, which
    // puts its bottom edge level with the reference's bottom.
    below_->offset = shown ? 0 : -getHeight();
    updatePositioners();
}

void PatcherFrameBarContainerComponent::updatePositioners()
{
    rightOfLeft_->updateBounds();
    below_->updateBounds();
    leftOfRight_->updateBounds();
}

bool PatcherFrameBarContainerComponent::slide(bool show, int milliseconds)
{
    // Asking for the present state changes nothing and leaves a running slide alone.
    if (shown == show)
        return false;
    shown = show;
    const auto from = getBounds();
    below_->offset = show ? 0 : -getHeight();
    // Moving the container at once is how the target is found; it then goes back to its old bounds
    // and is animated from there.
    below_->updateBounds();
    const auto to = getBounds();
    if (!PatcherFrameComponent::s_noAnimation && from != to) {
        setBounds(from);
        PatcherFrameComponent::animateTo(*this, to, milliseconds, 3.0, 0.0);
    }
    return true;
}

void PatcherFrameBarContainerComponent::paint(juce::Graphics& g)
{
    if (!bar_ && snapshot_.isValid())
        g.drawImageAt(snapshot_, 0, 0);
}

void PatcherFrameBarContainerComponent::resized()
{
    if (bar_)
        bar_->setBounds(getLocalBounds());
}

DividerComponent::DividerComponent(juce::Component* target, DividerComponentListener* listener)
    : target_(target), listener_(listener)
{
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
}

void DividerComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::grey);
}

void DividerComponent::mouseDown(const juce::MouseEvent& e)
{
    lastX_ = e.getScreenX();
    if (listener_)
        listener_->dividerBarDragStart();
}

void DividerComponent::mouseDrag(const juce::MouseEvent& e)
{
    // Screen positions are used because the divider itself moves during the drag, which would
    // distort positions measured inside it. Each call reports just the step since the last one:
    // from 500 to 496 is -4.
    const int delta = e.getScreenX() - lastX_;
    lastX_ = e.getScreenX();
    if (listener_ && delta != 0)
        listener_->dividerBarDragged(delta);
}

void DividerComponent::mouseUp(const juce::MouseEvent&)
{
    if (listener_)
        listener_->dividerBarDragStop();
}

void DrawerComponent::setContent(juce::Component* content)
{
    // Setting the same content again does not detach it. The old content is only removed, and the
    // safe pointer turns null if its owner deletes it.
    if (content_ && content_.getComponent() != content)
        removeChildComponent(content_);
    content_ = content;
    if (content) {
        addAndMakeVisible(content);
        // The drawer's own size has not changed, so no resize would reach the new content by
        // itself.
        resized();
    }
}

void DrawerComponent::resized()
{
    if (content_)
        content_->setBounds(getLocalBounds());
}

}  // namespace kiv::app
