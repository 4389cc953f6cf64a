// The popover component: layout, showing and hiding, dismissal, mouse and painting.
#include "popupholder/popup_holder_component.h"

#include <cmath>

#include "kiv/attr.h"
#include "kiv/jtypes.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"

namespace kiv::toolkit::popupholder {
namespace {

// Runs the popover window around a patcher view that it borrows and does not own. Its bounds are
// the content rectangle plus the frame's insets, and resized() hands the inner part back to the
// view's component and the click screen. Showing sets up the window follower, corrects the
// position, creates the desktop window and may animate it open; hiding takes these down again. A
// click outside a modal popover sends "invis" to the holder, which comes back through hide(), and
// that path also hides the held view. Since this can free the popover, the code there checks that
// it is still alive before touching its members.
symbol* sym(const char* s)
{
    return gensym(s);
}

// The view is asked only if it has a method for the message. The result stays null when it has
// none or there is no view.
juce::Component* asked_component(object* view, const char* message)
{
    void* out = nullptr;
    if (view && zgetfn(view, sym(message)))
        object_method(view, sym(message), &out);
    return static_cast<juce::Component*>(out);
}

juce::Rectangle<int> enclosing(double x, double y, double w, double h)
{
    // Rounds outward so that no part is cut off: a start of 10.4 and a width of 20 cover 10 to 31,
    // a width of 21.
    return juce::Rectangle<double>(x, y, w, h).getSmallestIntegerContainer();
}

juce::ComponentAnimator& animator()
{
    return juce::Desktop::getInstance().getAnimator();
}

}  // namespace

JPopupHolderComponent::JPopupHolderComponent(object* holder, object* heldView) : holder_(holder), heldView_(heldView)
{
    setOpaque(false);
    setPatcherComponent(asked_component(heldView, "patchercomponent"));
    setWantsKeyboardFocus(wantsKeyboardFocus);
    contentComponent_ = asked_component(heldView, "patchercontentcomponent");
    // Presses and drags on the view's content reach mouseDown and mouseDrag here too. The false
    // leaves out its nested children.
    if (auto* content = contentComponent_.getComponent())
        content->addMouseListener(this, false);
}

JPopupHolderComponent::~JPopupHolderComponent()
{
    // The animator belongs to the desktop and outlives the popover, so it must not keep this
    // listener.
    stopListeningToAnimator();
    follower_.reset();
    clickScreen_.reset();
    // The content may have been deleted before the popover, in which case getComponent() gives
    // null and there is nothing to remove.
    if (auto* content = contentComponent_.getComponent())
        content->removeMouseListener(this);
    // The view owns its patcher component.
    if (auto* pc = patcherComponent_.getComponent())
        removeChildComponent(pc);
}

void JPopupHolderComponent::setPatcherComponent(juce::Component* component)
{
    if (auto* previous = patcherComponent_.getComponent(); previous && previous != component)
        removeChildComponent(previous);
    patcherComponent_ = component;
    if (!component)
        return;
    addAndMakeVisible(component);
    // A newly added child lies on top, so the click screen has to be raised again to keep catching
    // the mouse.
    if (clickScreen_)
        clickScreen_->toFront(false);
    setBounds(grown(component->getBounds(), insets()));
}

void JPopupHolderComponent::setContentRect(juce::Rectangle<double> r)
{
    setBounds(grown(enclosing(r.getX(), r.getY(), r.getWidth(), r.getHeight()), insets()));
}

void JPopupHolderComponent::resized()
{
    const auto inner = shrunk(getLocalBounds(), insets());
    if (auto* pc = patcherComponent_.getComponent())
        pc->setBounds(inner);
    if (clickScreen_)
        clickScreen_->setBounds(inner);
}

void JPopupHolderComponent::setBorderThickness(float thickness)
{
    if (thickness == borderThickness)
        return;
    // Going from 4 to 1 gives d = 3: the corner moves in by 3 and the size shrinks by 6, so the
    // content stays in place on the screen.
    const int d = static_cast<int>(borderThickness - thickness);
    borderThickness = thickness;
    setBounds(getX() + d, getY() + d, getWidth() - 2 * d, getHeight() - 2 * d);
    // setBounds() calls resized() only when the size changes. Going from 1.6 to 1.2 gives d = 0,
    // yet the rounded inset falls from 2 to 1, so the layout is run here as well.
    resized();
    repaint();
}

void JPopupHolderComponent::setFollowEdges(int edges)
{
    followEdges = edges;
    if (follower_)
        follower_->setEdges(edges);
}

juce::Rectangle<int> JPopupHolderComponent::buttonScreenBounds(int* toolbarPosition) const
{
    t_rect r{0, 0, 0, 0};
    t_atom_long bar = 0;
    if (ownerView && toolbarCommand)
        object_method(ownerView, sym("gettoolbaritemscreenboundsandbar"), toolbarCommand, &r, &bar);
    if (toolbarPosition)
        *toolbarPosition = static_cast<int>(bar);
    // An empty rectangle tells callers that no button was found. The toolbar position has been
    // written by then in either case.
    if (r.width <= 0 || r.height <= 0)
        return {};
    return enclosing(r.x, r.y, r.width, r.height);
}

void JPopupHolderComponent::positionNearToolbarButton()
{
    if (!toolbarCommand || !ownerView)
        return;
    ButtonPlacementRequest request;
    // This call also fills in the toolbar position, which place_near_button() uses to choose the
    // side.
    request.button = buttonScreenBounds(&request.toolbarPosition);
    double view[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(ownerView, sym("rect"), 4, view);
    request.view = {static_cast<int>(view[0]), static_cast<int>(view[1]), static_cast<int>(view[2]),
                    static_cast<int>(view[3])};
    request.size = {getWidth(), getHeight()};
    request.drawArrow = drawArrow;
    request.arrowSize = arrowSize;
    request.toolbarOffset = toolbarOffset;
    request.insideToolbar = positionInsideToolbar;
    const Placement p = place_near_button(request);
    // Side and tip are stored before the bounds change, so the layout and painting that it causes
    // find the new values.
    arrowSide = p.side;
    arrowTip_ = p.tip;
    setBounds(p.bounds);
}

void JPopupHolderComponent::adjustBoundsToKeepOnScreen()
{
    const auto button = buttonScreenBounds(nullptr);
    // The display is chosen by the popover's centre, and its userArea leaves out space such as a
    // task bar.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(getBounds().getCentre());
    if (!display)
        return;
    setBounds(kept_on_screen(getBounds(), display->userArea, button));
}

void JPopupHolderComponent::addWindowFollower()
{
    if (!ownerView || !followOwnerView)
        return;
    juce::Component* component = asked_component(ownerView, "getcomponent");
    if (!component)
        return;
    // The whole window is followed and not just the view's component. A follower that already has
    // this window as its target is kept.
    juce::Component* target = component->getTopLevelComponent();
    if (follower_ && follower_->target() == target)
        return;
    follower_ = std::make_unique<WindowFollower>(*this, *target, followEdges);
}

void JPopupHolderComponent::setupClickScreenComponent()
{
    if (clickScreen_ || !clickScreenBlocksMouse)
        return;
    clickScreen_ = std::make_unique<juce::Component>();
    addAndMakeVisible(*clickScreen_);
    // Clicks caught by the cover are passed to this component's own mouse handlers.
    clickScreen_->addMouseListener(this, false);
    clickScreen_->setInterceptsMouseClicks(clickScreenBlocksMouse, false);
    // The new cover has no size yet; resized() gives it the content area.
    resized();
}

juce::Rectangle<int> JPopupHolderComponent::growStrip() const
{
    const auto b = getBounds();
    // The strip is one pixel thick and lies on the edge the popover grows from: top for 1, right
    // for 2, bottom for 3 and left otherwise. For bounds 200 wide at x 100, case 2 gives x 299 and
    // width 1.
    switch (animationGrowPos) {
    case 1:
        return b.withHeight(1);
    case 2:
        return b.withLeft(b.getRight() - 1);
    case 3:
        return b.withTop(b.getBottom() - 1);
    default:
        return b.withWidth(1);
    }
}

void JPopupHolderComponent::show(bool modal)
{
    // The follower comes first because its target's window is the one the popover is told to stay
    // above further down.
    addWindowFollower();
    adjustBoundsToKeepOnScreen();
    int flags = juce::ComponentPeer::windowIsTemporary;
    if (ignoreKeyPresses)
        flags |= juce::ComponentPeer::windowIgnoresKeyPresses;
    addToDesktop(flags);
    if (auto* peer = getPeer()) {
        juce::ComponentPeer* above = nullptr;
        if (auto* target = follower_ ? follower_->target() : nullptr)
            above = target->getPeer();
        peer->setNativeWindowToStayAbove(above ? above->getNativeHandle() : nullptr);
    }
    if (animationTime > 0) {
        // The final bounds are kept before the popover shrinks to the strip, since they are the
        // animation's target.
        const auto full = getBounds();
        setBounds(growStrip());
        setVisible(true);
        if (!animatorListening_) {
            animator().addChangeListener(this);
            animatorListening_ = true;
        }
        // The component itself is animated, without a proxy, starting fast and slowing to a stop.
        animator().animateComponent(this, full, 1.0f, animationTime, false, 3.0, 0.0);
    } else {
        setVisible(true);
    }
    modal_ = modal;
    // The last argument keeps JUCE from deleting the component when the modal state ends; the
    // holder deletes it.
    if (modal)
        enterModalState(true, nullptr, false);
}

void JPopupHolderComponent::hide()
{
    // Hiding the held view below can lead back here, and the second call must do nothing.
    if (hiding_)
        return;
    stopListeningToAnimator();
    if (follower_ && follower_->target())
        follower_.reset();
    if (animationTime > 0 && isVisible()) {
        const auto full = getBounds();
        // Here a proxy image is animated, so the component can become invisible and leave the
        // desktop at once while the effect still runs.
        animator().animateComponent(this, growStrip(), 1.0f, animationTime, true, 3.0, 0.0);
        setVisible(false);
        setBounds(full);
    } else {
        setVisible(false);
    }
    // The link to the window below is released while the peer exists; removeFromDesktop() destroys
    // that peer.
    if (auto* peer = getPeer())
        peer->setNativeWindowToStayAbove(nullptr);
    removeFromDesktop();
    // An ordinary "invis" ends here; only a dismissal goes on to hide the held view.
    if (!dismissing_ || !heldView_)
        return;
    // A dismissal hides the view too; it frees the popover when it goes away with its view, so
    // this comes last.
    hiding_ = true;
    juce::Component::SafePointer<JPopupHolderComponent> alive(this);
    object_attr_setlong(heldView_, sym("visible"), 0);
    if (alive)
        hiding_ = false;
}

void JPopupHolderComponent::inputAttemptWhenModal()
{
    if (!modal_)
        return;
    // Set before the message is sent, because hide() reads it to tell a dismissal from a plain
    // hide. Clearing modal_ makes further outside clicks return above.
    dismissing_ = true;
    modal_ = false;
    exitModalState(0);
    juce::Component::SafePointer<JPopupHolderComponent> alive(this);
    object_method(holder_, sym("invis"));
    if (alive)
        dismissing_ = false;
}

void JPopupHolderComponent::stopListeningToAnimator()
{
    // Called from hide(), the destructor and the end of an animation; the flag makes repeated
    // calls harmless.
    if (animatorListening_) {
        animator().removeChangeListener(this);
        animatorListening_ = false;
    }
}

void JPopupHolderComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // The animator is shared, so a change may concern another component. While this one is still
    // moving, the listener stays registered for the end.
    if (animator().isAnimating(this)) {
        if (animationListener)
            object_method(animationListener, sym("animationstarted"), heldView_);
        return;
    }
    if (animationListener)
        object_method(animationListener, sym("animationended"), heldView_);
    stopListeningToAnimator();
}

void JPopupHolderComponent::mouseDown(const juce::MouseEvent&)
{
    if (auto* target = follower_ ? follower_->target() : nullptr)
        target->toFront(false);
    // Drag offsets count from the press, so they are added to this fixed origin and do not pile
    // up: (100, 50) with an offset of (30, 10) gives (130, 60).
    dragOrigin_ = getPosition();
}

void JPopupHolderComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (canDragBackground)
        setTopLeftPosition(dragOrigin_ + e.getOffsetFromDragStart());
}

juce::Colour JPopupHolderComponent::background() const
{
    void* patcher = nullptr;
    object_obex_lookup(holder_, sym("#P"), &patcher);
    // Without a patcher there is no background colour to read, so half-transparent black is used.
    if (!patcher)
        return juce::Colours::black.withAlpha(0.5f);
    double c[4] = {0, 0, 0, 1};
    object_attr_getdouble_array(patcher, sym("bgcolor"), 4, c);
    return juce::Colour::fromFloatRGBA(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                       static_cast<float>(c[3]));
}

void JPopupHolderComponent::paint(juce::Graphics& g)
{
    const juce::Colour fill = background();
    const bool border = borderThickness > 0 && borderColour.getAlpha() != 0;
    if (drawArrow) {
        const auto content = patcherComponent_ ? patcherComponent_->getBounds().toFloat()
                                               : shrunk(getLocalBounds(), insets()).toFloat();
        // The tip is kept in screen coordinates and converted at each paint, so it still points at
        // the button after the popover has moved.
        const juce::Path outline =
            border_path(content, cornerSize, getLocalPoint(nullptr, arrowTip_).toFloat(), arrowSide,
                        static_cast<float>(arrowSize));
        // The fill goes first, so that the border's inner half is drawn over it.
        if (fill.getAlpha() != 0) {
            g.setColour(fill);
            g.fillPath(outline);
        }
        if (border) {
            g.setColour(borderColour);
            g.strokePath(outline, juce::PathStrokeType(borderThickness));
        }
        return;
    }
    if (fill.getAlpha() != 0) {
        g.setColour(fill);
        g.fillRoundedRectangle(getLocalBounds().toFloat(), cornerSize);
    }
    if (border) {
        // A stroke is centred on its line, so the line is moved in by half the thickness: with 4
        // it runs at 2 and covers 0 to 4, inside the component.
        const float t = borderThickness;
        g.setColour(borderColour);
        g.drawRoundedRectangle(t / 2, t / 2, static_cast<float>(getWidth()) - t, static_cast<float>(getHeight()) - t,
                               cornerSize, t);
    }
}

}  // namespace kiv::toolkit::popupholder
