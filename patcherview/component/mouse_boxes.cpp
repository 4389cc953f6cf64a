// Mouse over boxes: each box view asks its editor whether an event edits the patcher (select,
// move, size, connect, edit text) or belongs to the box, as it would in a locked patcher.
#include "boxview/box_component.h"
#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jhittest.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "menus/circle_menu.h"
#include "overlays/overlays.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

bool frame_or_content(long part) { return part == HitTestFrame || part == HitTestContent; }

// Marks on the view that the current press belongs to the box. mouseDown sets it, mouseDrag and
// mouseExit leave the event to the box while it is set, and mouseUp clears it.
void set_unlocked_interaction(t_patcherview* view, bool on)
{
    if (view)
        object_attr_setchar(view, gensym("unlockedinteraction"), on ? 1 : 0);
}

bool unlocked_interaction(t_patcherview* view)
{
    return view && object_attr_getchar(view, gensym("unlockedinteraction")) != 0;
}

bool preference_on(const char* name)
{
    return preference_long(name) != 0;
}

// A "newobj" box asks its object for "dblclick" or "mousedoubleclick", other boxes themselves.
bool wants_double_click(BoxComponent* box)
{
    object* b = box->getObject();
    if (object_classname(b) == gensym("newobj")) {
        object* o = jbox_get_object(b);
        return o && (zgetfn(o, gensym("dblclick")) || zgetfn(o, gensym("mousedoubleclick")));
    }
    return zgetfn(b, gensym("mousedoubleclick")) != nullptr;
}

}  // namespace

// As in the other handlers here, true leaves the event to the box and false keeps it for the
// editor. While a button is down boxUnderMouse is not changed, so a drag across other boxes does
// not move it.
bool PatcherComponent::mouseEnter(const juce::MouseEvent& e, BoxComponent* box)
{
    if (getLocked() || (getAutoLockUnselected(box) && !box->isSelected()))
        return true;
    if (!e.mods.isAnyMouseButtonDown()) {
        boxUnderMouse = box;
        notifyListeners(&PatcherComponentListener::mouseEnterBox);
    }
    return false;
}

// Decides first whether the box takes the press and returns true if so. Otherwise the press goes
// to a pending cord, then to a cord under the pointer, then to the box's ports, selection and
// text. Ending an edit or running a menu can delete the box, so held is tested after such calls
// before box is used again.
bool PatcherComponent::mouseDown(const juce::MouseEvent& event, BoxComponent* box, long part, long index,
                                 bool editOnClickAllowed, bool boxWantsClick)
{
    const juce::MouseEvent e = relativeToCanvas(event);
    const juce::ModifierKeys mods = full_modifiers(e);
    juce::Component::SafePointer<BoxComponent> held(box);
    // A further press during a running gesture, such as a second button or finger, must not
    // overwrite the state that the first one recorded.
    if (mouseIsDown)
        return getLocked() || getAutoLockUnselected(box);
    if (circle_button_clicked(*this, event, box, part))
        return false;

    beginMouseDown(e, box);
    const bool locked = getLocked();
    lockedAtMouseDown = locked;
    mouseDownPosition = e.getPosition();
    secondaryClickPending = false;
    const bool autolock = getAutoLockUnselected(box);
    const bool operateSelected = patcherView && object_attr_getlong(patcherView, gensym("operateselected")) != 0;
    const bool ignores = jbox_get_ignoreclick(box->getObject()) != 0;
    auto& g = gestures();
    const bool pending = g.hasPendingLines(*this);

    bool takes = true;
    PatchlineComponent* lineUnder = nullptr;
    int segment = 1;
    // The first test that matches decides, so the order is the precedence; in a locked patcher the
    // box takes the press without any test. Take the content of an unselected, autolocked box that
    // is not in use: a plain click reaches the last line and goes to the box, while the same click
    // with shift gives false there and selects it.
    if (!locked) {
        if (part == HitTestSizing || pending)
            takes = false;
        else if ((command_down(mods) || boxWantsClick) && !ignores)
            takes = true;
        else if (part == HitTestInlet || part == HitTestOutlet || part == HitTestFrame)
            takes = false;
        else if (currentUseBox.getComponent() == box)
            takes = true;
        else if (part != HitTestContent || !autolock)
            takes = false;
        else if (!operateSelected && box->isSelected())
            takes = false;
        else
            takes = !mods.isShiftDown() && !option_down(mods);
        // A cord over the body wins over the box.
        if ((lineUnder = g.lineUnderEvent(*this, event, &segment)))
            takes = false;
    }
    if (takes)
        set_unlocked_interaction(patcherView, true);
    // A press elsewhere ends the text edit of another box, even when the pressed box takes the
    // click. The outermost editor is asked, not this one. A press on the sizing handle leaves the
    // edit open.
    if (part != HitTestSizing)
        if (BoxComponent* editing = outermostEditor()->getCurrentEditBox())
            if (editing != box)
                editing->endEdit();
    if (!held)
        return false;
    if (takes)
        return true;

    // From here the press belongs to the editor. mouseDrag and mouseUp choose their action by the
    // part stored here, not by what lies under the pointer later.
    mouseDownPart = part;
    mouseDownIndex = index;
    freeInspectorButtonIfSafe();
    // A cord left pending by an earlier click ends with this press, one way or another. Its
    // endpoint is moved to the press before nearPart is read, and it is finished only near an
    // inlet or outlet of a box.
    if (pending) {
        if (command_down(mods) || currentUseBox.getComponent() == box) {
            g.abandonPendingLine(*this, true);
        } else {
            g.updatePendingLinesEndpoint(*this, e.getPosition());
            if ((nearPart == HitTestInlet || nearPart == HitTestOutlet) && as_box_component(nearComponent.getComponent()))
                g.finishPendingLine(*this, e);
            else
                g.abandonPendingLine(*this, false);
        }
    } else if (lineUnder && part != HitTestInlet && part != HitTestOutlet && part != HitTestSizing) {
        // Inlets, outlets and the sizing handle keep the press even with a cord over them.
        g.clickOnLine(*this, event, lineUnder, segment);
    } else {
        if (part != HitTestSizing && part != HitTestOutlet && box->isEditing())
            box->endEdit();
        if (!held)
            return false;
        updateMouseNearParameters(mouseDownPart, box, mouseDownIndex);
        // The modifiers are kept as they were at the press, so letting go of option or shift
        // during the drag does not change what the drag does.
        mouseDownModifiers = mods;
        boxDragStarted = false;
        const bool popup = popup_click(mods);
        // An outlet starts a cord on any click, an inlet only on one that does not ask for a
        // popup; the popup click on an inlet may show the menu below.
        if (part == HitTestOutlet || (part == HitTestInlet && !popup)) {
            selectedBoxes.deselectAll();
            groupIndividualSelection = nullptr;
            setSelectedLines(std::vector<object*>{});
            // Shift inverts the preference for this cord: with it on, a plain press gives a
            // segmented cord and shift does not; with it off, the reverse.
            segmentedConnecting = preference_on("segpatchcords") != mods.isShiftDown();
            g.startConnecting(*this, box->getObject(), mouseDownIndex, part == HitTestOutlet);
        } else if (part == HitTestInlet && popup && patcher && jpatcher_wantsquickref(patcher)) {
            PostCircularMenu::showInletMenu(box, reinterpret_cast<object*>(patcherView));
            if (!held)
                return false;
        } else if (part != HitTestNone) {
            notifyListeners(&PatcherComponentListener::mouseDownOverBox);
        }
        if (frame_or_content(part)) {
            if (mods.isShiftDown() && !option_down(mods)) {
                if (!box->isSelected()) {
                    // The new selection is built in a copy and set in one call. handleBoxGroup
                    // gets the copy first, and the box is added by itself only when that returns
                    // false.
                    std::vector<SelectableComponent*> copy(selectedBoxes.begin(), selectedBoxes.end());
                    if (!g.handleBoxGroup(*this, box, &copy))
                        copy.push_back(box);
                    selectedBoxes.setSelectedComponents(copy);
                    // Tells mouseUp that this press did the selecting. Without it the release of
                    // the same shift-click would deselect the box again.
                    selectedOnMouseDown = true;
                }
            } else {
                const bool wasSelected = box->isSelected();
                // A press on a box already selected keeps the whole selection, so that a drag can
                // move all of it; a third click narrows it to this box. When handleBoxGroup
                // returns true the selection is not touched here.
                if ((!wasSelected || e.getNumberOfClicks() >= 3) && !g.handleBoxGroup(*this, box, nullptr)) {
                    setSelectedLines(std::vector<object*>{});
                    groupIndividualSelection = nullptr;
                    selectedBoxes.selectOnly(box);
                }
                const bool plain = !mods.isShiftDown() && !control_down(mods) && !option_down(mods) && !command_down(mods);
                // A member of a group does not open for text editing until a double click has
                // picked it out as groupIndividualSelection.
                const bool grouped = g.boxIsGrouped(*this, box->getObject()) && !groupIndividualSelection;
                if (box->canEdit() && (preference_on("selecttextonclick_patching") || wasSelected) &&
                    editOnClickAllowed && plain && !grouped) {
                    // The edit is only prepared, since the press may still become a drag; mouseUp
                    // begins it. A single click prepares it, but a repeated click does not when
                    // autolock is on and the box handles double clicks itself.
                    editOnMouseUp = e.getNumberOfClicks() == 1 || !(getAutoLockUnselected(nullptr) &&
                                                                    wants_double_click(box));
                }
            }
        }
    }
    lastMousePosition = e.getPosition();
    mouseHistory.assign(1, lastMousePosition);
    if (patcherView)
        object_notify(patcherView, gensym("startdrag"), nullptr);
    return false;
}

bool PatcherComponent::mouseDrag(const juce::MouseEvent& event, BoxComponent* box)
{
    if (isCurrentlyBlockedByAnotherModalComponent())
        return false;
    // Another pointer than the one that pressed takes no part in the gesture and is answered as if
    // nothing were going on.
    if (!isPressingSource(event))
        return getLocked() || getAutoLockUnselected(box);
    if (unlocked_interaction(patcherView))
        return true;
    const juce::MouseEvent e = relativeToCanvas(event);
    // Runs before the position test, so an event that brings no movement still reaches the
    // auto-scroll.
    handleDragAutoScroll(event);
    if (e.getPosition() == lastMousePosition)
        return false;
    auto& g = gestures();
    // The cord was put off until the pointer moved; clearing the flag makes it start only once.
    if (connectOnDrag) {
        g.startConnecting(*this, box->getObject(), mouseDownIndex, mouseDownPart == HitTestOutlet);
        connectOnDrag = false;
    }
    // dx and dy are the whole way from the press, not the step since the last event. moveBoxes and
    // sizeBoxes get this total each time, so it must not be added up.
    const juce::Point<double> from = worldToCanvas(mouseDownPosition.x, mouseDownPosition.y);
    const juce::Point<double> to = worldToCanvas(e.x, e.y);
    const double dx = to.x - from.x, dy = to.y - from.y;
    if (g.hasPendingLines(*this)) {
        g.updatePendingLinesEndpoint(*this, e.getPosition());
    } else if (g.dragOnLine(*this, e)) {
    } else if (frame_or_content(mouseDownPart)) {
        if (option_down(mouseDownModifiers)) {
            // boxDragStarted lets the duplicate happen once per drag. The transaction opened here
            // stays open until mouseUp, so the copying and the move after it fall into one.
            if (!boxDragStarted) {
                boxDragStarted = true;
                suppressSnapToggle = true;
                if (!gestureTransactionOpen && controller) {
                    object_method(controller, gensym("begintransaction_command"), gensym("dup"));
                    gestureTransactionOpen = true;
                }
                g.duplicateSelection(*this);
            }
        } else if (selectedBoxes.getNumSelected() == 1 && !gestureTransactionOpen && mouseDownModifiers.isShiftDown() &&
                   g.canExtractBox(*this, box->getObject())) {
            // The flag is set even without a controller, because it also keeps the next drag event
            // from extracting the box again.
            if (controller)
                object_method(controller, gensym("begintransaction_localized"), gensym("extract box"));
            gestureTransactionOpen = true;
            g.extractBox(*this, box->getObject());
        }
        // The move is begun on the first drag event that needs it, after any duplicating or
        // extracting, not at the press. A click without a drag therefore leaves movingBoxesActive
        // unset, which mouseUp relies on to tell the two apart.
        if (!movingBoxesActive)
            g.beginMoveSelectedBoxes(*this);
        g.moveBoxes(*this, dx, dy);
    } else if (mouseDownPart == HitTestSizing) {
        if (!sizingBoxesActive)
            g.beginSizeSelectedBoxes(*this, mouseDownIndex);
        g.sizeBoxes(*this, dx, dy);
    }
    lastMousePosition = e.getPosition();
    mouseHistory.push_back(lastMousePosition);
    return false;
}

// Finishes what mouseDown and mouseDrag began. Work goes to the component stored at the press, not
// to the box passed in. The click actions come first because they test the moving, sizing and drag
// flags that are reset further down.
bool PatcherComponent::mouseUp(const juce::MouseEvent& event, BoxComponent* box)
{
    const juce::MouseEvent e = relativeToCanvas(event);
    const juce::ModifierKeys mods = full_modifiers(e);
    if (!isPressingSource(e))
        return getLocked();
    mouseUpPosition = e.getPosition();
    bool result = false;
    bool setSecondary = false;
    auto& g = gestures();
    if (unlocked_interaction(patcherView)) {
        set_unlocked_interaction(patcherView, false);
        result = true;
    } else {
        auto* pressed = as_box_component(mouseDownComponent.getComponent());
        // A click without a drag leaves the cord pending, to be ended by the next press. A release
        // after a drag finishes it, unless the gesture asks to keep it.
        if (g.hasPendingLines(*this)) {
            if (!e.mouseWasClicked() && !g.keepsPendingLinesOnRelease(*this))
                g.finishPendingLine(*this, e);
        } else if (pressed && frame_or_content(mouseDownPart) && !movingBoxesActive && !sizingBoxesActive &&
                   !getLocked() && !boxDragStarted) {
            // A shift-click on a box that was already selected takes it out of the selection only
            // now, so that a shift-drag could still have moved it.
            if (mods.isShiftDown()) {
                if (!selectedOnMouseDown)
                    selectedBoxes.deselect(pressed);
            } else if (!option_down(mods) && !popup_click(mods) && editOnMouseUp) {
                pressed->beginEdit(nullptr);
            }
        }
        const bool secondary = popup_click(mods) && frame_or_content(mouseDownPart) && !option_down(mods) &&
                               !g.hasPendingLines(*this);
        // The flag is set at the end of a popup release and cleared by the next press. A popup
        // release that still finds it set only clears it and skips the resetting below.
        if (secondary && secondaryClickPending) {
            secondaryClickPending = false;
        } else {
            setSecondary = secondary;
            // A duplicating drag released less than 5 pixels from its start is reported to
            // endMoveBoxes as no drag. This has to be worked out before boxDragStarted is reset.
            const bool noDrag = boxDragStarted && e.getDistanceFromDragStart() < 5;
            lastMouseDownPart = mouseDownPart;
            mouseDownPart = 0;
            mouseDownIndex = 0;
            dragRectActive = false;
            editOnMouseUp = false;
            boxDragStarted = false;
            selectedOnMouseDown = false;
            interactionInProgress = false;
            connectOnDrag = false;
            if (sizingBoxesActive) {
                notifyListeners(&PatcherComponentListener::sizeBoxEnd);
                sizingBoxesActive = false;
                sizingMode = 9;
                g.endSizeBoxes(*this);
            }
            if (movingBoxesActive)
                g.endMoveBoxes(*this, noDrag);
            // Closed after sizing and moving have ended, so that whatever those calls still change
            // belongs to the same transaction.
            if (gestureTransactionOpen) {
                if (controller)
                    object_method(controller, gensym("endtransaction"));
                gestureTransactionOpen = false;
            }
            if (!g.hasPendingLines(*this))
                notifyListeners(&PatcherComponentListener::mouseUpOverBox);
            // A bounds update held over until now runs after the move or size has been completed.
            if (boundsUpdatePending)
                doUpdateBounds(false);
        }
    }
    (void)box;
    if (patcherView)
        object_notify(patcherView, gensym("enddrag"), nullptr);
    // Reached whether the box or the editor had the press. Until mouseIsDown is cleared, mouseDown
    // refuses new presses and mouseMove does nothing.
    mouseDownComponent = nullptr;
    mouseIsDown = false;
    mouseSourceIndex = -1;
    if (setSecondary)
        secondaryClickPending = true;
    return result;
}

// Hovering only: a pending cord follows the pointer, otherwise the part under it is found and
// stored as the near part. Nothing is stored while a button is down, since the part chosen at the
// press governs the gesture.
bool PatcherComponent::mouseMove(const juce::MouseEvent& event, BoxComponent* box)
{
    if (mouseIsDown)
        return getLocked();
    hide_cord_deleter(*this);
    const juce::MouseEvent e = relativeToCanvas(event);
    auto& g = gestures();
    if (g.hasPendingLines(*this)) {
        g.updatePendingLinesEndpoint(*this, e.getPosition());
        return false;
    }
    if (getLocked())
        return true;
    int segment = 1;
    auto* line = g.lineUnderEvent(*this, event, &segment);
    const juce::Point<double> p = worldToCanvas(e.x, e.y);
    t_hittestresult part = HitTestNone;
    t_atom_long index = 0;
    jbox_hittest(reinterpret_cast<t_jbox*>(box->getObject()), reinterpret_cast<object*>(patcherView),
                 kiv_modifiers_from_juce_modifier_keys(full_modifiers(e), 0), &part, &index, p.x, p.y);
    juce::Component* near = part == HitTestNone ? nullptr : box;
    long nearAs = part;
    long nearAt = index;
    // A cord over the box is reported in place of the box, except at an inlet or outlet, which
    // keeps precedence. The inspector button is then left as it is.
    if (line && part != HitTestInlet && part != HitTestOutlet) {
        near = line;
        nearAs = HitTestLine;
        nearAt = segment;
    } else if (!circle_button_applies(*this, event, box, part)) {
        inspectorButton.reset();
    } else if (!inspectorButton) {
        // Made once and kept while the pointer stays where it applies. It joins the tools layer
        // before its bounds are worked out.
        auto button = std::make_unique<InspectorButtonComponent>(*this, box);
        toolsLayer->addAndMakeVisible(button.get());
        button->updateComponentBounds();
        inspectorButton = std::move(button);
    }
    // An unlocked box gets the move only when it is autolocked, has a mousemove method and the
    // pointer is over its frame or content.
    const bool result = getAutoLockUnselected(box) && zgetfn(box->getObject(), gensym("mousemove")) &&
                        frame_or_content(part);
    updateMouseNearParameters(nearAs, near, nearAt);
    return result;
}

bool PatcherComponent::mouseExit(const juce::MouseEvent& e, BoxComponent* box)
{
    juce::Component::SafePointer<BoxComponent> held(box);
    // Leaving with the press still on counts as its release. If mouseIsDown is still set
    // afterwards, another pointer holds the press and the near state is left alone.
    if (mouseIsDown && isPressingSource(e))
        mouseUp(e, box);
    if (mouseIsDown)
        return getLocked();
    // Touch input does not hover, so its exit says nothing about what the pointer is near.
    // Listeners hear of the port being left while nearPart still names it.
    if (e.source.canHover()) {
        if (nearPart == HitTestOutlet)
            notifyListeners(&PatcherComponentListener::mouseExitOutletArea);
        else if (nearPart == HitTestInlet)
            notifyListeners(&PatcherComponentListener::mouseExitInletArea);
        updateMouseNearParameters(HitTestNone, nullptr, 0);
    }
    if (boxUnderMouse) {
        // Listeners are told before the field is cleared, so they can still ask which box was
        // left.
        notifyListeners(&PatcherComponentListener::mouseExitBox);
        boxUnderMouse = nullptr;
    }
    if (unlocked_interaction(patcherView) || (held && getAutoLockUnselected(held)) || getLocked())
        return true;
    if (held)
        held->setMouseCursor(juce::MouseCursor::NormalCursor);
    return false;
}

// A double click on a group member selects that box alone; with command held it goes to the box
// instead. Input other than a mouse, such as touch, gets only the lock state as its answer.
bool PatcherComponent::mouseDoubleClick(const juce::MouseEvent& e, BoxComponent* box)
{
    if (e.source.getType() != juce::MouseInputSource::InputSourceType::mouse)
        return getLocked();
    if (getLocked())
        return true;
    const juce::ModifierKeys mods = full_modifiers(e);
    if (!command_down(mods)) {
        if (gestures().boxIsGrouped(*this, box->getObject())) {
            selectedBoxes.deselectAll();
            // Remembering the box lets later presses treat it on its own: mouseDown then no longer
            // counts it as grouped and may open its text.
            groupIndividualSelection = box;
            selectedBoxes.addToSelection(box);
            return false;
        }
        groupIndividualSelection = nullptr;
    }
    if ((getAutoLockUnselected(nullptr) && wants_double_click(box)) || command_down(mods))
        return true;
    // Without command, or autolock with a box that handles double clicks, only the box currently
    // in use gets the event.
    return currentUseBox.getComponent() == box;
}

// In an unlocked patcher the wheel is kept from the box, even from one that autolock would let
// take clicks.
bool PatcherComponent::mouseWheelMoveOverBox(const juce::MouseEvent&, const juce::MouseWheelDetails&, BoxComponent*)
{
    return getLocked();
}

}  // namespace kiv::patcherview
