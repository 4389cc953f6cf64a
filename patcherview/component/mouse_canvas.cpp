// Mouse on the empty canvas: hover state, the rubber band, drag scrolling and auto-scrolling,
// sizing of the open rectangle, and double-click insertion of a new object box.
#include <cmath>
#include <cstdlib>

#include "boxview/box_component.h"
#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jhittest.h"
#include "kiv/jpatcher.h"
#include "kiv/methodforms.h"
#include "kiv/object.h"
#include "kiv/viewanswers.h"
#include "overlays/cord_deleter.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

using ListenerEvent = void (PatcherComponentListener::*)(juce::Component*);

// Maps a hit-test part to the listener call that ends its hover. Parts without a case, HitTestNone
// among them, give nullptr, and updateMouseNearParameters then sends nothing.
ListenerEvent exit_event(long part)
{
    switch (part) {
        case HitTestInlet: return &PatcherComponentListener::mouseExitInletArea;
        case HitTestOutlet: return &PatcherComponentListener::mouseExitOutletArea;
        case HitTestLine: return &PatcherComponentListener::mouseExitLine;
        case HitTestLineLocked: return &PatcherComponentListener::mouseExitLineLocked;
        default: return nullptr;
    }
}

// Counterpart of exit_event. The two switches must cover the same parts, or listeners would get an
// enter without its exit.
ListenerEvent enter_event(long part)
{
    switch (part) {
        case HitTestInlet: return &PatcherComponentListener::mouseEnterInletArea;
        case HitTestOutlet: return &PatcherComponentListener::mouseEnterOutletArea;
        case HitTestLine: return &PatcherComponentListener::mouseEnterLine;
        case HitTestLineLocked: return &PatcherComponentListener::mouseEnterLineLocked;
        default: return nullptr;
    }
}

// A source such as a touch has no resting pointer. The enter, exit and move handlers ignore it so
// that a tap does not leave hover state behind.
bool can_hover(const juce::MouseEvent& e) { return e.source.canHover(); }

// Halves away from zero.
double round_half_away(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Sends a notification from the view's object with no data. An editor without a view skips it.
void send_view(t_patcherview* view, const char* selector)
{
    if (view)
        object_notify(view, gensym(selector), nullptr);
}

}  // namespace

// Events reach the editor both from the canvas, which it listens to, and from other components.
// Converting them here lets the handlers compare positions in canvas pixels whichever component
// was hit.
juce::MouseEvent PatcherComponent::relativeToCanvas(const juce::MouseEvent& e)
{
    return e.eventComponent == contentComponent.get() ? e : e.getEventRelativeTo(contentComponent.get());
}

// A gesture belongs to the input source that began it. Type and index are both compared, so a
// second finger or another device cannot drag or release it.
bool PatcherComponent::isPressingSource(const juce::MouseEvent& e) const
{
    return mouseIsDown && static_cast<int>(e.source.getType()) == mouseSourceType && e.source.getIndex() == mouseSourceIndex;
}

// Keeps hover events paired: a change of part, component or index sends the exit for the old part
// and then the enter for the new one. Moving from segment 1 to segment 2 of one cord therefore
// counts as leaving and entering.
void PatcherComponent::updateMouseNearParameters(long part, juce::Component* component, long index)
{
    if (part == nearPart && component == nearComponent.getComponent() && index == nearIndex)
        return;
    // The exit goes out while the near fields still describe the old part; the enter below follows
    // once they describe the new one.
    if (auto exit = exit_event(nearPart))
        notifyListeners(exit);
    nearPart = part;
    nearComponent = component;
    nearIndex = index;
    if (auto enter = enter_event(part))
        notifyListeners(enter);
}

// Records which source holds the button. isPressingSource compares later drags and releases with
// these fields, so a press that skips this call would have them ignored.
void PatcherComponent::beginMouseDown(const juce::MouseEvent& e, juce::Component* component)
{
    mouseIsDown = true;
    mouseDownComponent = component;
    mouseSourceType = static_cast<int>(e.source.getType());
    mouseSourceIndex = e.source.getIndex();
}

void PatcherComponent::grabEditorKeyboardFocus()
{
    // JUCE expects a component to be showing when it takes the focus, so a hidden canvas is left
    // alone. The editor takes the focus itself when it has no canvas.
    if (!contentComponent)
        grabKeyboardFocus();
    else if (contentComponent->isShowing())
        contentComponent->grabKeyboardFocus();
}

// Repaints both the box that loses the mark and the one that gains it. A null box just clears the
// mark, as each accepted press on the canvas does.
void PatcherComponent::setCurrentUseBox(BoxComponent* box)
{
    if (currentUseBox.getComponent() == box)
        return;
    if (auto* old = currentUseBox.getComponent())
        old->repaint();
    currentUseBox = box;
    if (box)
        box->repaint();
}

bool PatcherComponent::getLockedLineEdit() const
{
    return object_attr_getlong(patcher, gensym("lockededit")) != 0;
}

void PatcherComponent::repaintDragRect()
{
    // A press sets the band to 0 by 0 at the pointer, so a plain click repaints nothing. The extra
    // pixel on each side covers an outline drawn on the edge.
    if (dragRect.getWidth() != 0 || dragRect.getHeight() != 0)
        contentComponent->repaint(dragRect.expanded(1));
}

void PatcherComponent::mouseEnter(const juce::MouseEvent& e)
{
    // Hover is frozen while a button is held; mouseUp brings it up to date afterwards.
    if (mouseIsDown || !can_hover(e))
        return;
    // A view shown inside a box of another patcher reports to that patcher's box-mouse watchers.
    auto* outerBox = findParentComponentOfClass<BoxComponent>();
    if (auto* outer = outerBox ? outerBox->getPatcherComponent() : nullptr)
        if (outer->getLocked())
            outerBox->showAnnotation();
}

void PatcherComponent::mouseExit(const juce::MouseEvent& e)
{
    if (mouseIsDown || !can_hover(e))
        return;
    // Cleared whatever the outer patcher's lock state, so an annotation shown while it was locked
    // goes away even if it has been unlocked since.
    if (auto* outerBox = findParentComponentOfClass<BoxComponent>())
        outerBox->clearAnnotation();
    updateMouseNearParameters(HitTestNone, nullptr, 0);
}

void PatcherComponent::mouseMove(const juce::MouseEvent& event)
{
    if (mouseIsDown || !can_hover(event))
        return;
    const juce::MouseEvent e = relativeToCanvas(event);
    lastMousePosition = e.getPosition();
    mouseHistory.push_back(lastMousePosition);
    freeInspectorButtonIfSafe();
    // While cords are being drawn, a move just drags their loose end. Returning here leaves the
    // near part, the cursor and the cord deleter untouched.
    if (gestures().hasPendingLines(*this)) {
        gestures().updatePendingLinesEndpoint(*this, e.getPosition());
        return;
    }
    int segment = 1;
    auto* line = gestures().lineUnderEvent(*this, event, &segment);
    // The gestures get the first say; the direct lookup still finds a cord when they report none,
    // as the base MouseGestures does.
    if (!line)
        line = cord_view_at(*this, e.getPosition(), &segment);
    if (line) {
        const bool locked = getLocked();
        updateMouseNearParameters(locked ? HitTestLineLocked : HitTestLine, line, segment);
        if (!locked)
            notifyListeners(&PatcherComponentListener::mouseMoveOverLine);
        else if (getLockedLineEdit())
            show_cord_deleter(*this, dynamic_cast<PatchlineComponent*>(line), worldToCanvas(e.x, e.y));
        return;
    }
    // Reached when no cord is under the pointer: the deleter and the hover from an earlier move
    // must both go before the cursor is chosen.
    hide_cord_deleter(*this);
    updateMouseNearParameters(HitTestNone, nullptr, 0);
    if (getLocked())
        return;
    bool right = false, bottom = false, deviceWidth = false;
    canSizeOpenRect(e.getPosition(), right, bottom, deviceWidth);
    using C = juce::MouseCursor;
    contentComponent->setMouseCursor(right && bottom ? C::BottomRightCornerResizeCursor
                                     : right         ? C::RightEdgeResizeCursor
                                     : bottom        ? C::BottomEdgeResizeCursor
                                                     : C::NormalCursor);
}

void PatcherComponent::mouseDown(const juce::MouseEvent& event)
{
    // One gesture at a time: a second button or finger pressed during a gesture must not overwrite
    // its start position and modifiers.
    if (mouseIsDown)
        return;
    const juce::MouseEvent e = relativeToCanvas(event);
    const juce::ModifierKeys mods = full_modifiers(e);
    clickHandled = false;
    // Comes before the early returns below, because each of those presses still needs its drag and
    // release to be recognised.
    beginMouseDown(e, this);
    mouseDownModifiers = mods;
    grabEditorKeyboardFocus();
    secondaryClickPending = false;
    lineClickHandled = false;
    mouseDownPosition = lastMousePosition = e.getPosition();
    mouseHistory.assign(1, lastMousePosition);
    dragRect = {lastMousePosition.x, lastMousePosition.y, 0, 0};
    setCurrentUseBox(nullptr);
    viewport->getMappingOverlay().repaint();

    if (getLocked()) {
        // mouseUp chooses its path by this flag and not by the current lock state, so a patcher
        // locked or unlocked during the press still gets the release that matches its press.
        lockedAtMouseDown = true;
        if (mods.isShiftDown() && command_down(mods)) {
            dragScrolling = true;
            dragScrollOffset = {};
            return;
        }
        // The empty canvas of a view shown inside a box covers that box: a popup click on it
        // is the box's, for its context menu.
        if (popup_click(mods))
            if (auto* holder = findParentComponentOfClass<BoxComponent>())
                holder->showLockedContextMenu(event.getEventRelativeTo(holder));
        return;
    }
    lockedAtMouseDown = false;
    send_view(patcherView, "startdrag");

    auto& g = gestures();
    // Pending cords claim the press first. In order: Option takes back a corner in segmented mode,
    // a press without Command on a box's inlet or outlet completes the cord, a press elsewhere in
    // direct mode drops it, and in segmented mode it adds a corner.
    if (g.hasPendingLines(*this)) {
        if (segmentedConnecting && option_down(mods)) {
            g.removePendingLineCorner(*this);
            return;
        }
        if (!command_down(mods) && (nearPart == HitTestInlet || nearPart == HitTestOutlet) &&
            as_box_component(nearComponent.getComponent())) {
            g.finishPendingLine(*this, e);
            return;
        }
        if (!segmentedConnecting) {
            g.abandonPendingLine(*this, false);
            return;
        }
        g.insertPendingLineEndpoint(*this, worldToCanvas(e.x, e.y));
        // Adding the endpoint may have ended the pending cords; the press is then handled like an
        // ordinary one below.
        if (g.hasPendingLines(*this))
            return;
    }
    int segment = 1;
    if (auto* line = g.lineUnderEvent(*this, event, &segment)) {
        mouseDownPart = HitTestLine;
        g.clickOnLine(*this, event, line, segment);
        return;
    }
    mouseDownPart = HitTestNone;
    const bool popup = popup_click(mods);
    // Shift keeps the selected boxes so that the band can toggle against them, and a popup click
    // leaves the selection as it was.
    if (!mods.isShiftDown() && !popup) {
        selectedBoxes.deselectAll();
        groupIndividualSelection = nullptr;
    }
    bool right = false, bottom = false, deviceWidth = false;
    canSizeOpenRect(e.getPosition(), right, bottom, deviceWidth);
    if (right || bottom) {
        openRectSizeRight = right;
        openRectSizeBottom = bottom;
        openRectDeviceWidth = deviceWidth;
        // The rectangle at the press is kept for the whole gesture. mouseDrag adds the total
        // distance to it each time, so rounding or clamping in one step does not build up in the
        // next.
        object_attr_getdouble_array(patcher, gensym("openrect"), 4, openRect);
        // The device width takes the width's slot, which lets mouseDrag compute either kind of
        // sizing from openRect[2].
        if (deviceWidth)
            openRect[2] = object_attr_getfloat(patcher, gensym("devicewidth"));
        if (controller)
            object_method(controller, gensym("begintransaction_localized"),
                          gensym(deviceWidth ? "Change Device Width" : "Change Initial Window Position"));
        // The whole sizing is one transaction. mouseUp ends it, or the destructor if the editor
        // goes away in mid-drag; left open, it would swallow later edits.
        gestureTransactionOpen = true;
        notifyListeners(&PatcherComponentListener::sizeOpenRectBegin);
        return;
    }
    if (mods.isShiftDown() && command_down(mods)) {
        dragScrolling = true;
        dragScrollOffset = {};
    } else if (!mods.isShiftDown() && !popup) {
        setSelectedLines(std::vector<object*>{});
    }
}

void PatcherComponent::mouseDrag(const juce::MouseEvent& event)
{
    if (!isPressingSource(event) || isCurrentlyBlockedByAnotherModalComponent())
        return;
    // Tested before the lock check, since Shift-Command scrolling also works in a locked patcher.
    if (dragScrolling) {
        handleDragScroll(event);
        return;
    }
    if (getLocked() || (patcherView && patcherView->ismappingenabled))
        return;
    const juce::MouseEvent e = relativeToCanvas(event);
    autoScrolling = true;
    // Runs before the position check because a pointer resting outside the view must keep
    // scrolling. Once the canvas has moved, the next repeated event has a new canvas position and
    // the gesture goes on from there.
    handleDragAutoScroll(event);
    if (e.getPosition() == lastMousePosition) {
        autoScrolling = false;
        return;
    }
    auto& g = gestures();
    if (g.hasPendingLines(*this)) {
        g.updatePendingLinesEndpoint(*this, e.getPosition());
    } else if (g.dragOnLine(*this, e)) {
    } else if (openRectSizeRight || openRectSizeBottom) {
        const juce::Point<double> from = worldToCanvas(mouseDownPosition.x, mouseDownPosition.y);
        const juce::Point<double> to = worldToCanvas(e.x, e.y);
        // Uses the distance from the press, not the pointer position, so the edge does not jump
        // when grabbed slightly off. With a width of 400, a press at 401 and a pointer at 451 give
        // 450; a pointer at -100 would give -101 and is held at 5.
        const double w = openRectSizeRight ? std::max(5.0, openRect[2] + (to.x - from.x)) : openRect[2];
        const double h = openRectSizeBottom ? std::max(5.0, openRect[3] + (to.y - from.y)) : openRect[3];
        // The controller takes the attribute's name, the count of values, then the values.
        atom av[6];
        if (openRectDeviceWidth) {
            atom_setsym(av, gensym("devicewidth"));
            atom_setlong(av + 1, 1);
            atom_setfloat(av + 2, w);
            if (controller)
                object_method_typed(controller, gensym("setpatcherattr"), 3, av, nullptr);
            else
                object_attr_setfloat(patcher, gensym("devicewidth"), w);
        } else {
            const double r[4] = {openRect[0], openRect[1], w, h};
            atom_setsym(av, gensym("openrect"));
            atom_setlong(av + 1, 4);
            for (int i = 0; i < 4; ++i)
                atom_setfloat(av + 2 + i, r[i]);
            if (controller)
                object_method_typed(controller, gensym("setpatcherattr"), 6, av, nullptr);
            else
                object_attr_setvalueof(patcher, gensym("openrect"), 4, av + 2);
        }
        notifyListeners(&PatcherComponentListener::sizedOpenRect);
    } else if (mouseDownPart == HitTestNone) {
        const juce::Point<int> a = mouseDownPosition, b = e.getPosition();
        // Works for drags in any direction and includes both end pixels: from (10, 10) to (4, 30)
        // the band starts at (4, 10) and is 7 by 21.
        const juce::Rectangle<int> band(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x) + 1,
                                        std::abs(b.y - a.y) + 1);
        // On the first step, old marks are wiped and the current selection is marked. Toggling
        // compares with these marks, because the live selection is rewritten at each step.
        if (!dragRectActive) {
            dragRectActive = true;
            for (auto& c : boxComponents)
                c->getProperties().remove(PROP_SELECTED_AT_DRAG_START);
            for (auto& c : lineComponents)
                c->getProperties().remove(PROP_SELECTED_AT_DRAG_START);
            for (auto* c : selectedBoxes)
                c->getProperties().set(PROP_SELECTED_AT_DRAG_START, true);
            for (object* l : selectedLines)
                if (auto* c = getLineComponent(l))
                    c->getProperties().set(PROP_SELECTED_AT_DRAG_START, true);
        } else {
            // The old area must be repainted before dragRect is replaced, or a shrinking band
            // would leave traces.
            repaintDragRect();
        }
        dragRect = band;
        repaintDragRect();
        const juce::ModifierKeys mods = full_modifiers(e);
        // Boxes are selected by any band, cords just with Option held, and Shift toggles. The
        // modifiers are read at each step, so pressing a key in mid-drag changes the result.
        selectWithin(true, option_down(mods), &dragRect, mods.isShiftDown());
    }
    lastMousePosition = e.getPosition();
    mouseHistory.push_back(lastMousePosition);
    autoScrolling = false;
}

void PatcherComponent::mouseUp(const juce::MouseEvent& event)
{
    if (!isPressingSource(event))
        return;
    const juce::MouseEvent e = relativeToCanvas(event);
    const juce::ModifierKeys mods = full_modifiers(e);
    const bool popup = popup_click(mods);
    // Ends the press. The index of -1 matches no source, and clearing mouseIsDown lets hover and
    // new presses through again.
    auto release = [this] {
        mouseDownComponent = nullptr;
        mouseIsDown = false;
        mouseSourceIndex = -1;
    };
    if (lockedAtMouseDown) {
        release();
        if (popup) {
            if (secondaryClickPending) {
                secondaryClickPending = false;
                return;
            }
            secondaryClickPending = true;
        }
        // A Command-click in a locked view sends the edit command. A Shift-Command drag also ends
        // with Command down, so scrolling is excluded.
        if (command_down(mods) && !dragScrolling && patcherView)
            patcherview_update_command(reinterpret_cast<object*>(patcherView), gensym("edit"), nullptr);
        dragScrolling = false;
        return;
    }
    // Saved before the flag is cleared, because the double-click test and the scale menu below
    // both need to know whether this press drew a band.
    const bool hadBand = dragRectActive;
    dragRectActive = false;
    auto& g = gestures();
    if (g.hasPendingLines(*this) && (command_down(mods) || !g.keepsPendingLinesOnRelease(*this))) {
        if (command_down(mods))
            g.abandonPendingLine(*this, false);
        else
            g.finishPendingLine(*this, e);
        release();
        send_view(patcherView, "enddrag");
        return;
    }
    // With cords still pending the transaction stays open, so that it covers the rest of their
    // drawing.
    if (gestureTransactionOpen && !g.hasPendingLines(*this)) {
        if (controller)
            object_method(controller, gensym("endtransaction"));
        gestureTransactionOpen = false;
    }
    const bool anyModifier = mods.isShiftDown() || control_down(mods) || option_down(mods) || command_down(mods);
    // Inserts a box when this press and the one before it both began on empty canvas, so a click
    // on a cord followed by one beside it does not count. lastMouseDownPart still holds the
    // earlier press here; it is updated further down.
    if (!hadBand && !anyModifier && mouseDownPart == HitTestNone && lastMouseDownPart == HitTestNone &&
        e.getNumberOfClicks() == 2 && e.getLengthOfMousePress() < juce::MouseEvent::getDoubleClickTimeout())
        showObjectPalette(e.getPosition());

    bool refreshHover = true;
    if (mouseDownPart == HitTestNone) {
        if (command_down(mods) && !dragScrolling) {
            // A Command release refreshes the hover just when clickHandled was set after the press
            // cleared it.
            refreshHover = clickHandled;
        } else if (popup) {
            if (secondaryClickPending) {
                secondaryClickPending = false;
            } else {
                secondaryClickPending = true;
                refreshHover = false;
            }
        }
    }
    if (hadBand && command_down(mods))
        g.showScaleMenu(*this);
    if (openRectSizeRight || openRectSizeBottom) {
        openRectSizeRight = openRectSizeBottom = false;
        notifyListeners(&PatcherComponentListener::sizeOpenRectEnd);
    }
    lastMouseDownPart = mouseDownPart;
    mouseDownPart = 0;
    mouseDownIndex = 0;
    interactionInProgress = false;
    lineClickHandled = false;
    dragScrolling = false;
    // dragRect keeps its last size after the gesture, so this repaints where the band stood, now
    // that dragRectActive is off.
    repaintDragRect();
    send_view(patcherView, "enddrag");
    // Bounds changes put off during the gesture are applied now, after interactionInProgress has
    // been cleared, in the same order as endInteraction.
    if (boundsUpdatePending)
        doUpdateBounds(false);
    release();
    if (!refreshHover)
        return;
    int segment = 1;
    // Moves were ignored while the button was down, so the hover is worked out afresh from where
    // the pointer was released.
    if (auto* line = g.lineUnderEvent(*this, event, &segment)) {
        updateMouseNearParameters(HitTestLine, line, segment);
        notifyListeners(&PatcherComponentListener::mouseUpOverLine);
    } else {
        updateMouseNearParameters(HitTestNone, nullptr, 0);
    }
}

// Insertion on a double click happens in mouseUp, which also knows about the band, the modifiers
// and the previous press.
void PatcherComponent::mouseDoubleClick(const juce::MouseEvent&) {}

// Pinches stop here; JUCE's default would pass them on to the parent.
void PatcherComponent::mouseMagnify(const juce::MouseEvent&, float) {}

void PatcherComponent::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // As the canvas's listener this would hand the canvas's wheel, already scrolled, to the parent.
    if (e.eventComponent == this)
        juce::Component::mouseWheelMove(e, wheel);
}

// Replaces the selection with what the band touches; a null rect counts as touching everything.
// With toggle, the marks set by mouseDrag decide which items are inverted.
void PatcherComponent::selectWithin(bool selectBoxes, bool selectLines, const juce::Rectangle<int>* rect, bool toggle)
{
    if (getLocked())
        return;
    const bool presentation = getPresentation();
    auto wanted = [&](juce::Component& c, bool inBand) {
        // Toggling is an exclusive or with the state at the start of the drag: a box selected then
        // is dropped while the band touches it and returns when the band moves off, however many
        // drag events come between.
        return toggle ? inBand != static_cast<bool>(c.getProperties()[PROP_SELECTED_AT_DRAG_START]) : inBand;
    };
    if (selectBoxes) {
        const bool bglocked = jpatcher_get_bglocked(reinterpret_cast<object*>(patcher)) != 0;
        std::vector<SelectableComponent*> chosen;
        for (auto& c : boxComponents) {
            object* b = c->getObject();
            // Background boxes are skipped when the background is locked or their layer is hidden,
            // other boxes when theirs is hidden.
            if (jbox_get_background(b) ? (bglocked || !backgroundBoxesLayer->isVisible()) : !boxesLayer->isVisible())
                continue;
            if (presentation && !jbox_get_presentation(b))
                continue;
            const int m = c->getMarginForScreen();
            // The margin around a box is not part of it: a 100 by 30 view with a margin of 5 is
            // tested as 90 by 20.
            const juce::Rectangle<int> own = c->getBounds().reduced(m);
            const bool inBand = !rect || (!own.isEmpty() && !rect->isEmpty() && own.intersects(*rect));
            if (!wanted(*c, inBand))
                continue;
            // A group may add its own members to chosen; the box is added here just when the group
            // did not handle it.
            if (!gestures().handleBoxGroup(*this, c.get(), &chosen))
                chosen.push_back(c.get());
        }
        selectedBoxes.setSelectedComponents(chosen);
    }
    // Presentation mode leaves the cord selection alone. Otherwise a hidden cords layer yields an
    // empty list, which clears it.
    if (selectLines && !presentation) {
        std::vector<object*> lines;
        if (cordsLayer->isVisible())
            for (auto& c : lineComponents) {
                auto* cord = dynamic_cast<PatchlineComponent*>(c.get());
                int segment = 0;
                const bool inBand = !rect || (cord && cord->intersects(*rect, &segment));
                if (cord && wanted(*cord, inBand))
                    lines.push_back(cord->getObject());
            }
        setSelectedLines(lines);
    }
}

// Reports which edges lie within 2 units of the point, in patcher coordinates so that zoom does
// not matter. deviceWidth is set to true but not to false, so callers must pass it in as false.
void PatcherComponent::canSizeOpenRect(juce::Point<int> pixel, bool& right, bool& bottom, bool& deviceWidth)
{
    // Both directions are allowed unless the view's owner has the method and changes these values.
    t_atom_long allowWidth = 1, allowHeight = 1;
    if (object* owner = patcherView ? static_cast<object*>(object_attr_getobj(patcherView, gensym("owner"))) : nullptr)
        if (zgetfn(owner, gensym("cansizeopenrect")))
            object_method(owner, gensym("cansizeopenrect"), &allowWidth, &allowHeight);
    if (!allowHeight)
        deviceWidth = true;
    const juce::Point<double> p = worldToCanvas(pixel.x, pixel.y);
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(patcher, gensym("openrect"), 4, r);
    double w = r[2], h = r[3];
    if (deviceWidth) {
        w = object_attr_getfloat(patcher, gensym("devicewidth"));
        h = object_attr_getfloat(patcher, gensym("deviceheight"));
    }
    // The edge is at x = w, whatever the rectangle's own origin. With w 400 and h 300, x from 398
    // to 402 counts as long as y is below 302; a height under 1 lifts the limit on y.
    right = allowWidth && w > 0 && std::abs(p.x - w) <= 2 && (h < 1 || p.y < h + 2);
    bottom = allowHeight && h != 0 && std::abs(p.y - h) <= 2 && (w < 1 || p.x < w + 2);
}

void PatcherComponent::showObjectPalette(juce::Point<int> pixel)
{
    juce::Point<double> p = worldToCanvas(pixel.x, pixel.y);
    if (patcherView && patcherView->gridsnap)
        jpatcher_snappointtogrid(patcher, &p.x, &p.y);
    // Rounds after snapping, and symmetrically about zero: 12.5 becomes 13 and -12.5 becomes -13.
    if (object_attr_getlong(patcher, gensym("integercoordinates")))
        p = {round_half_away(p.x), round_half_away(p.y)};
    // A point that is exactly (0, 0) after snapping and rounding is replaced by the centre of the
    // visible area.
    if (p.x == 0 && p.y == 0) {
        const auto visible = viewport->getViewArea();
        p = viewedToCanvas(visible.getCentre());
    }
    if (patcherView)
        view_inserttextobj_autocomplete(patcherView, 0, nullptr, t_pt{p.x, p.y}, 1);
}

void PatcherComponent::handleDragScroll(const juce::MouseEvent& event)
{
    const juce::MouseEvent e = event.getEventRelativeTo(this);
    const juce::Point<int> press = getLocalPoint(contentComponent.get(), mouseDownPosition);
    const juce::Point<int> d = e.getPosition() - (press + dragScrollOffset);
    dragScrollOffset += d;
    // Subtracting makes the content follow the hand: a step of 10 to the right lowers the
    // reference x by 10.
    if (viewport->getViewedComponent())
        viewport->setReferencePosition(viewport->getReferencePosition() - d);
}

int PatcherComponent::autoScrollStep(int position, int visible)
{
    // Zero inside the view, otherwise the signed distance past the edge, so scrolling speeds up as
    // the pointer goes further out. With 400 visible, 430 gives a step of 6 and -23 gives -4; less
    // than 5 pixels out gives 0.
    const int overshoot = position < 0 ? position : position > visible ? position - visible : 0;
    return std::min(overshoot / 5, 100);
}

void PatcherComponent::handleDragAutoScroll(const juce::MouseEvent& event)
{
    if (!viewport->getViewedComponent())
        return;
    const juce::MouseEvent e = event.getEventRelativeTo(viewport.get());
    const int w = viewport->getMaximumVisibleWidth(), h = viewport->getMaximumVisibleHeight();
    if (!(e.x < 1 || e.x >= w || e.y < 1 || e.y >= h))
        return;
    // Without repeated drag events, scrolling would stop as soon as the pointer rested outside the
    // view.
    beginDragAutoRepeat(50);
    const juce::Point<int> step(autoScrollStep(e.x, w), autoScrollStep(e.y, h));
    const juce::Point<int> content(contentComponent->getWidth(), contentComponent->getHeight());
    juce::Point<int> p = viewport->getReferencePosition() + step;
    p = {std::min(p.x, content.x - w), std::min(p.y, content.y - h)};
    // The lower limit is applied last, for content smaller than the view: 300 wide in a view of
    // 400 gives -100 above and must end at 0.
    p = {p.x < 1 ? 0 : p.x, p.y < 1 ? 0 : p.y};
    viewport->setReferencePosition(p);
}

}  // namespace kiv::patcherview
