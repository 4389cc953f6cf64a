/*
 * Builds, runs and takes down the frame around a patcher view. The canvas, toolbars and bar
 * containers live in a focus container that also returns keyboard focus to where it last was.
 * Changes to the toolbar mode, find bar, divider or frame size update shared state first and then
 * call layout(), or updateWindowBounds() when the window should grow with them. Resizes of the
 * canvas come back through the component listener and lead to layout() again.
 * install_patcher_frame() connects the frame, the message bar and the find bar to the rest of the
 * program.
 */
#include "frame/patcher_frame_component.h"
#include "toolbar/toolbar_item.h"
#include "tabs/patcher_tabbed_component.h"
#include "frame/save_by_name.h"

#include <algorithm>

#include "component/patcher_component.h"
#include "kiv/symbol.h"
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "window/frame_bounds.h"
#include "window/kiv_look_and_feel.h"

namespace kiv::app {
namespace {

// The child the canvas passes its keyboard focus to.
juce::Component* focus_target(juce::Component* pc)
{
    if (auto* p = dynamic_cast<patcherview::PatcherComponent*>(pc))
        return &p->getCanvas();
    return nullptr;
}

// Focuses the canvas's focus target when it shows (nobody when it exists but is hidden), else
// the canvas.
void focus_canvas(juce::Component* pc)
{
    if (!pc)
        return;
    if (auto* target = focus_target(pc)) {
        if (target->isShowing())
            target->grabKeyboardFocus();
        return;
    }
    pc->grabKeyboardFocus();
}

// Toolbar positions by the sides the patcher view names (0 left, 1 top, 2 right, 3 bottom).
constexpr int side_to_position[4] = {PatcherToolbarComponent::left, PatcherToolbarComponent::top,
                                     PatcherToolbarComponent::right, PatcherToolbarComponent::bottom};

}  // namespace

PatcherFrameComponentFocusContainer::PatcherFrameComponentFocusContainer(PatcherFrameComponent& frame)
    : frame_(frame)
{
    // The container lets clicks through to what lies below but accepts keyboard focus, so that
    // focusGained() can pass it on.
    setInterceptsMouseClicks(false, true);
    setWantsKeyboardFocus(true);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherFrameComponentFocusContainer::~PatcherFrameComponentFocusContainer()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void PatcherFrameComponentFocusContainer::globalFocusChanged(juce::Component* focused)
{
    // Focus going elsewhere normally leaves the memory intact, so it can be restored later; with
    // the plug-in flag set it is forgotten.
    if (focused && (focused == this || isParentOf(focused)))
        lastFocused_ = focused;
    else if (kiv_target_flags_get() & KIV_TARGET_PLUGIN)
        lastFocused_ = nullptr;
}

void PatcherFrameComponentFocusContainer::focusGained(FocusChangeType)
{
    // The container itself may be what was remembered, and giving it focus again would lead
    // nowhere, so that case falls through to the canvas. A remembered component that is hidden
    // gets nothing, and neither does the canvas.
    if (auto* last = lastFocused_.get(); last && last != this) {
        if (last->isShowing())
            last->grabKeyboardFocus();
        return;
    }
    focus_canvas(frame_.getActivePatcherComponent());
}

void PatcherFrameComponentFocusContainer::focusOfChildComponentChanged(FocusChangeType)
{
    // This is also called when focus leaves the children, so it checks that the focus is still
    // inside before activating the view.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (!focused || !(focused == this || isParentOf(focused)))
        return;
    // Only a view that is not yet active gets the message, so moving focus among children does not
    // repeat it.
    if (object* view = frame_.getActivePatcherview(); view && object_attr_getlong(view, gensym("active")) == 0)
        object_method(view, gensym("activate"), reinterpret_cast<void*>(1));
}

void PatcherFrameClickScreenComponent::mouseDown(const juce::MouseEvent&)
{
    if (owner_)
        object_method(owner_, gensym("clickinscreen"));
}

PatcherFrameComponent::PatcherFrameComponent(object* patcherView) : view_(patcherView)
{
    setWantsKeyboardFocus(false);
    focusContainer_ = std::make_unique<PatcherFrameComponentFocusContainer>(*this);
    addAndMakeVisible(*focusContainer_);
    patcherComponent_ = patcherview::patcher_component_of(view_);
    if (auto* pc = patcherComponent_.get())
        focusContainer_->addAndMakeVisible(pc);
    // The toolbars and bars do not exist yet. This works because animate is false and a frame
    // without a peer is not full screen, so setToolbarMode() does not reach layout() or
    // updateWindowBounds(), which need them.
    setToolbarMode(view_ && object_attr_getchar(view_, gensym("toolbarvisible")) ? 2 : 0, false);
    for (int i = 0; i < 4; ++i) {
        toolbars_[i] = std::make_unique<PatcherToolbarComponent>(*this, i);
        focusContainer_->addChildComponent(*toolbars_[i]);
    }
    findBar_ = std::make_unique<controls::FindComponent>(true);
    saveByName_ = std::make_unique<SaveByNameComponent>(*this);
    messageBar_ = std::make_unique<controls::MessageBarComponent>();
    messageBar_->addMessageBarListener(this);
    // Each container hangs below the one before it, and its constructor asks the frame for the
    // side toolbars. So the toolbars come first, then containers 0, 1 and 2 in that order.
    containers_[0] = std::make_unique<PatcherFrameBarContainerComponent>(
        *this, toolbars_[PatcherToolbarComponent::top].get(), nullptr);
    containers_[1] = std::make_unique<PatcherFrameBarContainerComponent>(*this, containers_[0].get(), findBar_.get());
    containers_[2] =
        std::make_unique<PatcherFrameBarContainerComponent>(*this, containers_[1].get(), messageBar_.get());
    // An empty toolbar is hidden, and toolbarCounts() gives a hidden toolbar no room.
    for (auto& t : toolbars_)
        t->setVisible(t->getNumItems() > 0);
    for (int i = 2; i >= 0; --i)
        focusContainer_->addAndMakeVisible(*containers_[i]);
    auto& top = *toolbars_[PatcherToolbarComponent::top];
    top.toBehind(toolbars_[PatcherToolbarComponent::bottom].get());
    // Each step lands in front of the previous one, so the order from back to front becomes left,
    // right, container 2, 1, 0, top toolbar, bottom toolbar.
    for (juce::Component* c : {static_cast<juce::Component*>(toolbars_[PatcherToolbarComponent::left].get()),
                               static_cast<juce::Component*>(toolbars_[PatcherToolbarComponent::right].get()),
                               static_cast<juce::Component*>(containers_[2].get()),
                               static_cast<juce::Component*>(containers_[1].get()),
                               static_cast<juce::Component*>(containers_[0].get())})
        c->toBehind(&top);  // each lands just behind the top toolbar: a hidden bar slides under the one above it
    toolbars_[PatcherToolbarComponent::bottom]->addProgressBar();
    // Listening starts only here because a resize of the canvas calls layout(), which uses the
    // toolbars and containers built above.
    if (auto* pc = patcherComponent_.get())
        pc->addComponentListener(this);
    juce::Desktop::getInstance().getAnimator().addChangeListener(this);
}

PatcherFrameComponent::~PatcherFrameComponent()
{
    // Goes first, so that no animation message can reach a frame that is half taken down.
    juce::Desktop::getInstance().getAnimator().removeChangeListener(this);
    saveByName_.reset();
    messageBar_->removeMessageBarListener(this);
    // The tabs give the canvas back and free the views of the other tabs.
    delete getTabbedComponent();
    // The canvas is held weakly and may already be gone. If it still sits in the focus container
    // it is detached, not deleted.
    if (auto* pc = patcherComponent_.get()) {
        pc->removeComponentListener(this);
        // The view owns its canvas and frees it itself.
        if (pc->getParentComponent() == focusContainer_.get())
            focusContainer_->removeChildComponent(pc);
    }
    // The containers hold their bars by plain pointer and detach them on destruction, so they must
    // go before findBar_ and messageBar_ are freed at the end.
    for (auto& c : containers_)
        c.reset();
    clickScreen_.reset();
    drawer_.reset();
    divider_.reset();
    for (int i : {3, 2, 1, 0})
        toolbars_[i].reset();
    focusContainer_.reset();
    findBar_.reset();
    messageBar_.reset();
}

juce::Component* PatcherFrameComponent::patcherComponent()
{
    return patcherComponent_.get();
}

juce::Component* PatcherFrameComponent::getContent()
{
    // Once there are tabs, they take the canvas's place as the component that layout() sizes.
    if (auto* tabs = tabbedComponent_.get())
        return tabs;
    return patcherComponent_.get();
}

object* PatcherFrameComponent::getActivePatcherview()
{
    // With tabs the active view is that of the current tab, which need not be the view the frame
    // was made for.
    if (auto* tabs = getTabbedComponent())
        return tabs->getCurrentTabView();
    return view_;
}

juce::Component* PatcherFrameComponent::getActivePatcherComponent()
{
    return patcherview::patcher_component_of(getActivePatcherview());
}

bool PatcherFrameComponent::isFullScreen() const
{
    auto* peer = getPeer();
    return peer && peer->isFullScreen();
}

void PatcherFrameComponent::setToolbarMode(int mode, bool animate)
{
    // Completes a running change under the old mode before the mode is replaced.
    cancelCurrentWindowAnimation();
    // Mode 2 is kept only for the two toolbar ids below; any other view, or none, falls back to
    // mode 1.
    if (mode == 2) {
        symbol* id = view_ ? object_attr_getsym(view_, gensym("toolbarid")) : nullptr;
        const bool pinnable = id && (id == gensym("patchereditor") || id == gensym("arvoeditor9"));
        mode = pinnable ? 2 : 1;
    }
    toolbarMode_ = mode;
    // A full-screen window cannot grow, so the content makes room instead. Without animation in a
    // normal window only the mode is stored, and it takes effect at the next layout().
    if (isFullScreen()) {
        layout(0);
    } else if (animate) {
        // Set first, so that layout() counts each visible toolbar during the animation and splits
        // the side room between left and right.
        allToolbarsChanged_ = true;
        updateWindowBounds();
    }
}

void PatcherFrameComponent::setFindVisible(bool show, bool selectAllVisible)
{
    if (!findBar_)
        return;
    // Asked before the bar is deactivated, since that may already take the focus away.
    const bool hadFocus = findBar_->hasKeyboardFocus(true);
    findBar_->setSelectAllVisible(selectAllVisible);
    // The bar stays visible even when it is being hidden; the container slides it out of sight
    // behind the top toolbar.
    findBar_->setVisible(true);
    findBar_->activateFind(show);
    containers_[1]->slide(show, findSlideTime);
    // Hands the keyboard back to the canvas, but only if the find bar had it, so focus elsewhere
    // is not disturbed.
    if (hadFocus && !show)
        focus_canvas(patcherComponent());
    // Comes after the slide, because the height of the shown bars follows from the offset that
    // slide() has just set.
    layout(0);
}

bool PatcherFrameComponent::anyTopBarsHaveFocus()
{
    for (auto& c : containers_)
        if (c->hasKeyboardFocus(true))
            return true;
    return false;
}

void PatcherFrameComponent::sizeClickScreen()
{
    if (!clickScreen_)
        return;
    const auto& b = clickScreenBorder_;
    // Each border side acts as a switch: a nonzero value leaves out that toolbar's own thickness,
    // not the value itself. With a frame of 800, a left toolbar of 30 and a border of 1 on the
    // left only, the screen starts at 30 and is 770 wide.
    int bars = 0;
    for (auto& c : containers_)
        if (c->getBar())
            bars += c->getHeight();
    const int lw = toolbars_[PatcherToolbarComponent::left]->getWidth();
    const int rw = toolbars_[PatcherToolbarComponent::right]->getWidth();
    const int th = toolbars_[PatcherToolbarComponent::top]->getHeight();
    const int bh = toolbars_[PatcherToolbarComponent::bottom]->getHeight();
    const int x = b.getLeft() ? lw : 0;
    const int y = (b.getTop() ? th : 0) + bars;
    const int w = getWidth() - (b.getLeft() ? lw : 0) - (b.getRight() ? rw : 0);
    const int h = getHeight() - (b.getTop() ? th : 0) - (b.getBottom() ? bh : 0) - bars;
    clickScreen_->setBounds(x, y, std::max(0, w), std::max(0, h));
}

void PatcherFrameComponent::addClickScreen(object* owner, juce::BorderSize<int> border)
{
    // A new click screen replaces an earlier one. The border is kept so that resized() can work
    // out the bounds again.
    clickScreen_ = std::make_unique<PatcherFrameClickScreenComponent>(owner);
    clickScreenBorder_ = border;
    sizeClickScreen();
    addAndMakeVisible(*clickScreen_);
    clickScreen_->setAlwaysOnTop(true);
}

void PatcherFrameComponent::resized()
{
    // A frame of another size has to decide anew whether the drawer fits beside the content.
    growInside_ = false;
    layout(0);
    if (clickScreen_)
        sizeClickScreen();
}

void PatcherFrameComponent::componentMovedOrResized(juce::Component& c, bool, bool wasResized)
{
    // Plain moves are ignored. While the content is animated, its size changes arrive here step by
    // step, which is how the drawer follows it.
    if (wasResized && (&c == patcherComponent() || &c == tabbedComponent_.get()))
        layout(0);
}

void PatcherFrameComponent::dividerBarDragStart()
{
    // The starting width is kept apart from the running one, so a drag that ends up closing the
    // drawer can restore it.
    dragStartWidth_ = dragWidth_ = drawer_ ? drawer_->getWidth() : 0;
    if (toolbarMode_ != 2)
        return;
    for (int p : {PatcherToolbarComponent::right, PatcherToolbarComponent::left, PatcherToolbarComponent::top,
                  PatcherToolbarComponent::bottom})
        if (toolbars_[p]->isShowing())
            toolbars_[p]->slideOut();
}

void PatcherFrameComponent::dividerBarDragged(int delta)
{
    if (!drawer_ || !drawerOpen_)
        return;
    // The drawer may shrink to nothing (released at 49 or less it closes) and grow up to the
    // frame's width less the divider.
    const int widest = std::max(0, getWidth() - (divider_ ? divider_->getWidth() : 0));
    // The drawer lies to the right of the divider, so moving left widens it: from 300, a delta of
    // -20 gives 320.
    dragWidth_ = std::clamp(dragWidth_ - delta, 0, widest);
    // At least 1 is passed because layout() takes 0 to mean that the width stays as it is.
    layout(std::max(1, dragWidth_));
}

void PatcherFrameComponent::dividerBarDragStop()
{
    // A negative start width marks that no drag is under way, so a second stop without a new start
    // does nothing.
    if (!drawer_ || !drawerOpen_ || dragStartWidth_ < 0)
        return;
    const int width = dragWidth_;
    const int start = dragStartWidth_;
    dragStartWidth_ = -1;
    // Dragging from 300 down to 40 closes the drawer but remembers 300, so it opens at a usable
    // width next time.
    if (width <= 49) {
        drawer_->rememberedWidth = start;
        closeDrawer();
        return;
    }
    drawer_->rememberedWidth = width;
    // The controller keeps the width as well, and openDrawer() reads it when it creates a drawer.
    if (object* controller = view_ ? static_cast<object*>(object_attr_getobj(view_, gensym("drawercontroller"))) : nullptr)
        object_attr_setlong(controller, gensym("drawerwidth"), width);
}

void PatcherFrameComponent::updateToolbarTimers()
{
    for (auto& t : toolbars_)
        t->updateTimer();
}

void PatcherFrameComponent::updateToolbars()
{
    for (auto& t : toolbars_)
        t->updateItems();
}

bool PatcherFrameComponent::hasToolbar(int side)
{
    return side >= 0 && side < 4 && toolbars_[side_to_position[side]]->getNumItems() > 0;
}

bool PatcherFrameComponent::isToolbarPinned(int side)
{
    // A side outside 0 to 3 counts as pinned, whereas hasToolbar() answers false for it.
    return side < 0 || side >= 4 || toolbars_[side_to_position[side]]->pinned;
}

int PatcherFrameComponent::getShownBarHeight(int container)
{
    if (container < 0 || container >= 3)
        return 0;
    auto& c = *containers_[container];
    // Goes by the offset and not the current position, so a bar counts in full as soon as it
    // starts sliding in and not at all once it starts sliding out. A container without a bar
    // counts as 0.
    return c.getBar() && c.belowPositioner().offset == 0 ? c.getHeight() : 0;
}

int PatcherFrameComponent::getCountedToolbarThickness(int side)
{
    return side >= 0 && side < 4 ? countedToolbarSize(side_to_position[side]) : 0;
}

int PatcherFrameComponent::getOpenDividerWidth()
{
    // In kiosk mode drawerOpen_ can still be set while the divider is hidden, so it is checked
    // separately.
    return drawerOpen_ && !kiosk_ && divider_ && divider_->isVisible() ? divider_->getWidth() : 0;
}

int PatcherFrameComponent::getOpenDrawerWidth()
{
    return drawerOpen_ && !kiosk_ && drawer_ && drawer_->isVisible() ? drawer_->getWidth() : 0;
}

juce::Rectangle<int> PatcherFrameComponent::getBoundsForPatcherComponentBounds(juce::Rectangle<int> c)
{
    return app::getBoundsForPatcherComponentBounds(c, frame_terms(*this));
}

void install_patcher_frame()
{
    // The user's choices not to see a kind of error again live in the simple preferences.
    controls::MessageBarComponent::isSuppressed = [](symbol* id) {
        // Stays 0 when there are no preferences or no entry for this id, and the message is then
        // not suppressed.
        t_atom_long value = 0;
        if (auto prefs = patcherview::neighbours().simpleprefs)
            if (t_dictionary* d = prefs())
                dictionary_getlong(d, id, &value);
        return value != 0;
    };
    controls::MessageBarComponent::suppress = [](symbol* id, long on) {
        if (auto prefs = patcherview::neighbours().simpleprefs)
            if (t_dictionary* d = prefs())
                dictionary_appendlong(d, id, on);
    };
    controls::FindComponent::paintBarBackground = [](juce::Component& bar, juce::Graphics& g, bool active) {
        auto* lf = dynamic_cast<KivLookAndFeel*>(&bar.getLookAndFeel());
        if (lf)
            lf->paintBarBackground(g, bar.getWidth(), bar.getHeight(), false, active);
        // Reports whether the background was painted; a look and feel of another class gives
        // false.
        return lf != nullptr;
    };
    // The new frame is handed out as a plain pointer, and nothing here keeps or deletes it.
    patcherview::neighbours().make_frame = [](object* view) -> patcherview::PatcherFrame* {
        return new PatcherFrameComponent(view);
    };
    install_toolbar_services();
}

}  // namespace kiv::app

namespace kiv::app {

void PatcherFrameComponent::rebuildToolbars()
{
    bool changed = false;
    for (auto& t : toolbars_) {
        const bool had = t->getNumItems() > 0;
        t->toolbarChanged();
        // Only a change between empty and not empty matters here: going from 0 items to 1 shows
        // the toolbar and lays out again, while going from 3 to 5 does neither.
        if (had != (t->getNumItems() > 0)) {
            t->setVisible(t->getNumItems() > 0);
            changed = true;
        }
    }
    if (changed && !insideLayout_)
        layout(0);
}

bool PatcherFrameComponent::getToolbarItemScreenBounds(symbol* command, juce::Rectangle<int>& bounds, int& bar)
{
    // Takes the first visible match, going by toolbar position and then item order. When nothing
    // matches, bounds and bar are left untouched.
    for (int position = 0; position < 4; ++position) {
        auto& t = *toolbars_[position];
        for (int i = 0; i < t.juce::Toolbar::getNumItems(); ++i)
            if (auto* item = dynamic_cast<PatcherToolbarItemComponent*>(t.getItemComponent(i));
                item && item->getItem() && item->getItem()->name == command && item->isVisible()) {
                bounds = item->getScreenBounds();
                bar = position;
                return true;
            }
    }
    return false;
}

object* PatcherFrameComponent::getToolbarItemObject(symbol* command)
{
    // Unlike the search for screen bounds, this one also finds items that are hidden.
    for (auto& t : toolbars_)
        for (int i = 0; i < t->juce::Toolbar::getNumItems(); ++i)
            if (auto* item = dynamic_cast<PatcherToolbarItemComponent*>(t->getItemComponent(i));
                item && item->getItem() && item->getItem()->name == command)
                return item->getControlObject();
    return nullptr;
}

void PatcherFrameComponent::layoutToolbarItems()
{
    for (auto& t : toolbars_)
        t->resized();
}

bool PatcherFrameComponent::getProgress(float& value, symbol*& colour)
{
    // Without a progress bar the result is false and neither output is written.
    auto* p = toolbars_[PatcherToolbarComponent::bottom]->getProgressBar();
    if (!p)
        return false;
    value = p->progress;
    colour = p->colourName;
    return true;
}

void PatcherFrameComponent::setProgress(float value)
{
    if (auto* p = toolbars_[PatcherToolbarComponent::bottom]->getProgressBar())
        p->setProgress(value);
}

void PatcherFrameComponent::setProgressColour(symbol* colour)
{
    if (auto* p = toolbars_[PatcherToolbarComponent::bottom]->getProgressBar()) {
        // The colour is a plain field, so the bar has to be told to repaint.
        p->colourName = colour;
        p->repaint();
    }
}

juce::String PatcherFrameComponent::getFindText()
{
    return findBar_->getField().getText();
}


void PatcherFrameComponent::removeClickScreen()
{
    // Does nothing when no click screen is up, so it may be called more than once.
    if (clickScreen_)
        removeChildComponent(clickScreen_.get());
    clickScreen_.reset();
}

}  // namespace kiv::app
