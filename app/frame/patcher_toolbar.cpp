/*
 * Runs a toolbar at one edge of the patcher frame and slides it in and out as the pointer nears or
 * leaves that edge. The mouse listener receives the frame's mouse events, asks the toolbar whether
 * the pointer lies in its activation area, and starts a delay whose end shows or hides the
 * toolbar. The flag `shown` is the state they share: the resting bounds follow from it, so it must
 * change before those bounds are computed. A thin progress strip can be laid over the toolbar.
 * Losing window activation, a patcher transaction or a resize of the frame also sends an unpinned
 * toolbar away.
 */
#include "frame/patcher_toolbar.h"

#include <algorithm>

#include "frame/patcher_frame_component.h"
#include "kiv/symbol.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jwind_list.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/object.h"
#include "toolbar/toolbar_edit_menu.h"
#include "toolbar/toolbar_factory.h"
#include "toolbar/toolbar_pin.h"
#include "window/kiv_look_and_feel.h"
#include "kiv/juce_text.h"

namespace kiv::app {

ToolbarProgressComponent::ToolbarProgressComponent(PatcherToolbarComponent& toolbar)
    : colourName(gensym("toolbar_active_unique")), toolbar_(toolbar)
{
    setInterceptsMouseClicks(false, false);
}

ToolbarProgressComponent::~ToolbarProgressComponent() = default;

// Values outside 0 to 1 are clamped, so the fill in paint can't exceed the component's width.
void ToolbarProgressComponent::setProgress(float p)
{
    progress = std::clamp(p, 0.f, 1.f);
    repaint();
}

void ToolbarProgressComponent::paint(juce::Graphics& g)
{
    if (progress <= 0.f)
        return;
    // Without a theme colour of that name, the look's highlight.
    juce::Colour c = findColour(juce::TextEditor::highlightColourId).withAlpha(1.0f);
    jcolor_getjucecolor(colourName, c);
    g.setColour(c);
    // The width is truncated to whole pixels: 200 pixels at 0.256 gives 51.
    g.fillRect(0, 0, static_cast<int>(static_cast<float>(getWidth()) * progress), getHeight());
}

void ToolbarProgressComponent::resized() {}

PatcherToolbarComponent::PatcherToolbarComponent(PatcherFrameComponent& frame, int position)
    : frame_(frame), position_(position)
{
    setVertical(isVertical());
    if (isVertical())
        setBounds(0, 0, thickness, 0);
    else
        setBounds(0, 0, 0, thickness);
    setMouseClickGrabsKeyboardFocus(true);
    setWantsKeyboardFocus(false);
    setInterceptsMouseClicks(true, true);
    setStyle(juce::Toolbar::iconsOnly);
    toolbarChanged();
    mouseListener_ = std::make_unique<PatcherToolbarPatcherComponentMouseListener>(*this, frame);
    editorListener_ = std::make_unique<PatcherToolbarEditorMouseListener>(*this);
    addMouseListener(editorListener_.get(), true);
    const bool attribute = getPatcherToolbarPinnedAttribute();
    // A toolbar without items keeps its state. Otherwise `pinned` and `shown` are set together, so
    // that a pinned toolbar starts out in view and an unpinned one starts out of view.
    if (attribute != pinned && getNumItems() > 0) {
        frame_.cancelCurrentWindowAnimation();
        pinned = shown = attribute;
    }
}

PatcherToolbarComponent::~PatcherToolbarComponent()
{
    // The mouse listener unregisters itself from the frame in its own destructor, but the editor
    // listener has to be removed here before it is deleted. The items are cleared while the
    // factory still exists.
    pin_.reset();
    mouseListener_.reset();
    removeMouseListener(editorListener_.get());
    editorListener_.reset();
    clear();
    factory_.reset();
    progress_.reset();
}

void PatcherToolbarComponent::paint(juce::Graphics& g)
{
    // A change of window activation is noticed here, at the next repaint, by comparing with the
    // state last painted; only then are the timer check and the items refreshed.
    const bool active = isWindowActive();
    if (active != windowActive_) {
        windowActive_ = active;
        updateTimer();
        if (factory_)
            updateItems();
    }
    g.fillAll(theme_colour(active ? "toolbar_background_active" : "toolbar_background_inactive"));
}

// An empty toolbar is made invisible, which also stops showDynamicToolbar from sliding it in.
void PatcherToolbarComponent::setNumItems(int items)
{
    items_ = std::max(0, items);
    setVisible(items_ > 0);
}

void PatcherToolbarComponent::resized()
{
    if (!factory_)
        init();
    updateItems();
    juce::Toolbar::resized();
    positionPin();
    if (progress_)
        progress_->resized();
}

void PatcherToolbarComponent::moved()
{
    juce::Toolbar::moved();
    positionPin();
}

// A toolbar not yet inside a top-level window counts as inactive. A floating window counts as
// active even when another window has the activation.
bool PatcherToolbarComponent::isWindowActive() const
{
    auto* w = findParentComponentOfClass<juce::TopLevelWindow>();
    if (!w)
        return false;
    return w->isActiveWindow() || jwind_isactivenonfloatingwindow(w) || jwind_isfloating(w);
}

bool PatcherToolbarComponent::isAnimating() const
{
    return juce::Desktop::getInstance().getAnimator().isAnimating(const_cast<PatcherToolbarComponent*>(this));
}

// Gives the resting place for the current value of `shown`, not the present position. With an area
// of y 40 and height 400, a bottom toolbar 24 high rests at y 416 when shown and at 440, just past
// the edge, when hidden. A hidden top toolbar also clears the anchor bar: if that is 20 high, it
// goes to 40 - 24 - 20 = -4.
juce::Rectangle<int> PatcherToolbarComponent::getBoundsForDynamicLayout() const
{
    const auto P = frame_.getBoundsForPatcherAndVisibleBars();
    const int w = getWidth(), h = getHeight();
    switch (position_) {
    case bottom:
        return shown ? juce::Rectangle<int>(P.getX(), P.getBottom() - h, P.getWidth(), h)
                     : juce::Rectangle<int>(P.getX(), P.getBottom(), P.getWidth(), h);
    case top: {
        auto& anchor = frame_.getContainer(0);
        const int c = anchor.getBar() ? anchor.getHeight() : 0;
        return shown ? juce::Rectangle<int>(P.getX(), P.getY(), P.getWidth(), h)
                     : juce::Rectangle<int>(P.getX(), P.getY() - h - c, P.getWidth(), h);
    }
    case left:
        return shown ? juce::Rectangle<int>(P.getX(), P.getY(), w, P.getHeight())
                     : juce::Rectangle<int>(P.getX() - w, P.getY(), w, P.getHeight());
    case right:
        return shown ? juce::Rectangle<int>(P.getRight() - w, P.getY(), w, P.getHeight())
                     : juce::Rectangle<int>(P.getRight(), P.getY(), w, P.getHeight());
    default:
        return {};
    }
}

void PatcherToolbarComponent::showDynamicToolbar(bool animate)
{
    if (shown || !isVisible() || !isWindowActive())
        return;
    // Must precede the call below, which would otherwise return the hidden place.
    shown = true;
    const auto target = getBoundsForDynamicLayout();
    if (animate && !PatcherFrameComponent::s_noAnimation)
        PatcherFrameComponent::animateTo(*this, target, 250, 3.0, 0.0);
    else
        setBounds(target);
}

// With mode 1 the toolbar never slides out, with mode 0 it may even when pinned, and with mode 2
// only when unpinned. A nonzero `holdCount` blocks it in each mode.
bool PatcherToolbarComponent::maySlideOut() const
{
    const int mode = frame_.getToolbarMode();
    return shown && holdCount == 0 && (mode == 0 || (mode == 2 && !pinned));
}

void PatcherToolbarComponent::slideOut()
{
    if (!maySlideOut())
        return;
    shown = false;
    const auto target = getBoundsForDynamicLayout();
    if (PatcherFrameComponent::s_noAnimation)
        setBounds(target);
    else
        PatcherFrameComponent::animateTo(*this, target, 250, 3.0, 0.0);
}

// Tests a band around the toolbar's resting place, cut to the visible area plus the margin. For a
// hidden toolbar at the bottom, this leaves a band that reaches one margin to either side of the
// area's lower edge.
bool PatcherToolbarComponent::isScreenPositionInActivationArea(juce::Point<int> screen) const
{
    if (frame_.getToolbarMode() != 2 || pinned)
        return false;
    const int m = activationMargin;
    auto strip = getBoundsForDynamicLayout().expanded(m);
    if (position_ == top) {
        int extra = 0;
        if (shown) {
            for (int i = 0; i < 3; ++i) {
                auto& c = frame_.getContainer(i);
                if (c.getBar() && c.belowPositioner().offset == 0)
                    extra += c.getHeight();
            }
        } else {
            // Makes up for the anchor height by which the hidden place was raised. With the area
            // at y 40 and an anchor bar of 20, the strip would end at 20 plus the margin; adding
            // 20 brings it back to the area's top edge.
            extra = frame_.getContainer(0).getHeight();
        }
        const auto grown = strip.withBottom(strip.getBottom() + extra);
        strip = grown.withTop(std::min(strip.getY(), grown.getY()));
    }
    const auto area = strip.getIntersection(frame_.getBoundsForPatcherAndVisibleBars().expanded(m));
    if (area.isEmpty())
        return false;
    return area.contains(frame_.getLocalPoint(nullptr, screen));
}

// Reads the view's toolbar id again and rebuilds from nothing. Without an active view the id
// becomes empty. The old items go before the factory is replaced.
void PatcherToolbarComponent::toolbarChanged()
{
    object* view = frame_.getActivePatcherview();
    symbol* id = view ? object_attr_getsym(view, gensym("toolbarid")) : nullptr;
    toolbarId_ = id ? kiv::utf8_string(id->name) : juce::String();
    clear();
    factory_.reset();
    init();
}

// Starts no timer: it slides the toolbar out if it is invisible, its window is inactive or the
// patcher is inside a transaction. A missing view, patcher or controller counts as no transaction,
// and slideOut still applies its own conditions.
void PatcherToolbarComponent::updateTimer()
{
    bool inside = false;
    if (object* view = frame_.getActivePatcherview())
        if (auto* patcher = static_cast<object*>(object_attr_getobj(view, gensym("patcher"))))
            if (auto* controller = jpatcher_get_controller(patcher))
                inside = jpatchercontroller_insidetransaction(reinterpret_cast<t_jpatchercontroller*>(controller)) != 0;
    if (isVisible() && isWindowActive() && !inside)
        return;
    slideOut();
}

void PatcherToolbarComponent::addProgressBar()
{
    progress_ = std::make_unique<ToolbarProgressComponent>(*this);
    addAndMakeVisible(*progress_);
    const int tw = getWidth(), th = getHeight();
    // Leaves a square free at both ends: a toolbar of 600 by 24 gets a strip at x 24, 552 wide. It
    // lies on the lower edge of the top toolbar (y 21) and on the upper edge elsewhere. The width
    // stops at zero for a toolbar narrower than twice its height.
    progress_->setBounds(th, position_ == top ? th - 3 : 0, std::max(0, tw - 2 * th), 3);
}

PatcherToolbarPatcherComponentMouseListener::PatcherToolbarPatcherComponentMouseListener(
    PatcherToolbarComponent& toolbar, PatcherFrameComponent& frame)
    : toolbar_(toolbar), frame_(frame)
{
    frame.addMouseListener(this, true);
    frame.addComponentListener(this);
}

PatcherToolbarPatcherComponentMouseListener::~PatcherToolbarPatcherComponentMouseListener()
{
    stopTimer();
    frame_.removeMouseListener(this);
    frame_.removeComponentListener(this);
}

// One timer serves both delays, and `showPending` tells timerCallback which one is running. Coming
// back into the area cancels a pending hide, while a held left button prevents a show from
// starting, so dragging to the edge doesn't call up the toolbar. A running timer isn't restarted
// by further moves, and keyboard focus in the toolbar or the top bars keeps it in view.
void PatcherToolbarPatcherComponentMouseListener::track(juce::Point<int> screen, bool leftButtonDown)
{
    if (toolbar_.pinned || frame_.isAnimatingWindow() || toolbar_.isAnimating())
        return;
    if (toolbar_.isScreenPositionInActivationArea(screen)) {
        if (toolbar_.shown) {
            stopTimer();
        } else if (!leftButtonDown && !isTimerRunning()) {
            showPending = true;
            startTimer(showDelay);
        }
        return;
    }
    if (!toolbar_.shown || isTimerRunning() || toolbar_.hasKeyboardFocus(true) || frame_.anyTopBarsHaveFocus())
        return;
    showPending = false;
    startTimer(hideDelay);
}

void PatcherToolbarPatcherComponentMouseListener::updateHovering(juce::Point<int> screen)
{
    // Compares with the toolbar's own screen bounds, because the events may come from any child of
    // the frame; leaving one child can still mean being over the toolbar.
    const bool over = toolbar_.getScreenBounds().contains(screen);
    if (over != toolbar_.hovering) {
        toolbar_.hovering = over;
        toolbar_.repaint();
    }
}

void PatcherToolbarPatcherComponentMouseListener::mouseMove(const juce::MouseEvent& e)
{
    track(e.getScreenPosition(), e.mods.isLeftButtonDown());
}

void PatcherToolbarPatcherComponentMouseListener::mouseEnter(const juce::MouseEvent& e)
{
    track(e.getScreenPosition(), e.mods.isLeftButtonDown());
    updateHovering(e.getScreenPosition());
}

void PatcherToolbarPatcherComponentMouseListener::mouseExit(const juce::MouseEvent& e)
{
    updateHovering(e.getScreenPosition());
}

void PatcherToolbarPatcherComponentMouseListener::componentMovedOrResized(juce::Component&, bool, bool wasResized)
{
    // Resizes made by the frame's own window animation are ignored, or the toolbar would leave
    // whenever the window grows for a bar or drawer.
    if (frame_.getToolbarMode() == 2 && wasResized && !frame_.isAnimatingWindow())
        toolbar_.slideOut();
}

void PatcherToolbarPatcherComponentMouseListener::timerCallback()
{
    // Makes the timer fire once per start.
    stopTimer();
    if (showPending) {
        showPending = false;
        // The pointer may have left during the delay without cancelling the show, so its position
        // is read afresh.
        const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
        if (toolbar_.isScreenPositionInActivationArea(pointer))
            toolbar_.showDynamicToolbar(true);
        return;
    }
    toolbar_.slideOut();
}

}  // namespace kiv::app
