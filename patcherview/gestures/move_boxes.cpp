// Moving the selected boxes: the start rectangles, one undo transaction per gesture, the boxes'
// origins set from the start plus the distance from the press, and the corners of cords that
// run between two moving boxes carried along.
#include <cmath>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "gestures/editing_gestures.h"
#include "gestures/move_dragover.h"
#include "gestures/move_geometry.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jmarks.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
// The component pointer turns null when its component is deleted, and such a box is left out, so
// its stored object pointer is not handed on.
std::vector<object*> EditingGestures::getMovingBoxes() const
{
    std::vector<object*> out;
    for (const MovingBox& m : movingBoxes)
        if (m.component)
            out.push_back(m.box);
    return out;
}

// Stores each box's start rectangle as properties on its component, from which moveBoxes works out
// every step and which finishMoveOrSizeObjects reads and removes. The boxes are added last to
// first.
void EditingGestures::recordMovingBoxes(PatcherComponent& pc, const std::vector<object*>& boxes)
{
    symbol* which = gesture_rect_attr(pc);
    symbol* other = gensym(pc.getPresentation() ? "patching_rect" : "presentation_rect");
    for (size_t i = boxes.size(); i-- > 0;) {
        object* box = boxes[i];
        juce::Component* c = pc.getBoxComponent(box);
        t_rect r{};
        // A box without a component or a readable rectangle takes no part in the gesture.
        if (!c || jbox_get_rect_for_sym(box, which, &r) != 0)
            continue;
        auto& props = c->getProperties();
        props.set(PatcherComponent::PROP_START_X, r.x);
        props.set(PatcherComponent::PROP_START_Y, r.y);
        props.set(PatcherComponent::PROP_START_WIDTH, r.width);
        props.set(PatcherComponent::PROP_START_HEIGHT, r.height);
        // Starts as a copy of the current mode's rectangle, which remains in use if the other one
        // cannot be read.
        t_rect o = r;
        jbox_get_rect_for_sym(box, other, &o);
        movingBoxes.push_back({c, box, o});
        c->repaint();
    }
}

void EditingGestures::beginMoveSelectedBoxes(PatcherComponent& pc)
{
    const std::vector<object*> boxes = pc.getSelectedBoxes();
    if (mapping_enabled(pc) || boxes.empty())
        return;
    beginMoveBoxes(pc, boxes, "Move", true);
}

// The selection, or a list given by the caller, enters here; moveBoxes then follows for each step
// and endMoveBoxes closes the gesture.
void EditingGestures::beginMoveBoxes(PatcherComponent& pc, const std::vector<object*>& boxes, const char* actionName,
                                     bool interactive)
{
    // Ends the running move, keeping its result, and starts no new one; the caller would have to
    // call again.
    if (pc.movingBoxesActive) {
        endMoveBoxes(pc, false);
        return;
    }
    // A transaction that is already open is joined rather than nested, so the whole gesture undoes
    // in one go. finishMoveOrSizeObjects closes it whichever call opened it.
    if (!pc.gestureTransactionOpen) {
        gesture_begin_transaction(pc, move_transaction_name(actionName ? actionName : "Move", boxes.size()));
        pc.gestureTransactionOpen = true;
    }
    recordMovingBoxes(pc, boxes);
    pc.movingBoxesActive = true;
    // Set anew for each gesture so that the first step to move cord corners saves their old
    // places.
    moveFirstStep = true;
    set_drag_layer_children_visible(pc, false);
    pc.notifyListeners(&PatcherComponentListener::moveBoxBegin, interactive);
    if (t_patcherview* view = pc.getPatcherView())
        object_notify(view, gensym("startmoveboxes"), nullptr);
    pc.interactionInProgress = true;
}

// dx and dy are the whole distance from the start, not from the previous step. A box that started
// at 100 and gets dx 7, then 12, goes to 107, then 112, before pixel alignment, so rounding does
// not add up.
void EditingGestures::moveBoxes(PatcherComponent& pc, double dx, double dy)
{
    if (!pc.movingBoxesActive || movingBoxes.empty())
        return;
    const juce::ModifierKeys mods = juce::ModifierKeys::currentModifiers;
    // Shift holds the move to one axis while the other distance is under 10: (3, 40) becomes (0,
    // 40) and (30, 5) becomes (30, 0), but (12, 40) stays free. Holding Ctrl as well turns this
    // off.
    if (mods.isShiftDown() && !mods.isCtrlDown()) {
        if (std::abs(dy) > std::abs(dx) && std::abs(dx) < 10)
            dx = 0;
        else if (std::abs(dy) < 10)
            dy = 0;
    }
    const bool presentation = pc.getPresentation();
    // A move normally changes only the rectangle of the current mode; with boxDragStarted set it
    // changes both.
    const bool movePresentation = presentation || pc.boxDragStarted;
    const bool movePatching = !presentation || pc.boxDragStarted;
    symbol* which = gesture_rect_attr(pc);
    symbol* other = gensym(presentation ? "patching_rect" : "presentation_rect");
    symbol* patching = gensym("patching_rect");

    // The first box with a readable patching rectangle serves as the gauge for this step. Its
    // place has to be read before the loop moves it, to be compared with its place afterwards.
    object* first = nullptr;
    t_rect before{};
    for (const MovingBox& m : movingBoxes)
        if (m.component && jbox_get_rect_for_sym(m.box, patching, &before) == 0) {
            first = m.box;
            break;
        }

    t_jpatcher* p = pc.getPatcher();
    // Groups the rectangle changes of all boxes into one update, which must be finished before the
    // listeners are told below.
    if (p)
        jpatcher_beginbulkupdate(p);
    for (const MovingBox& m : movingBoxes) {
        juce::Component* c = m.component.getComponent();
        t_rect r{};
        if (!c || jbox_get_rect_for_sym(m.box, which, &r) != 0)
            continue;
        const double sx = start_property(c, PatcherComponent::PROP_START_X, r.x);
        const double sy = start_property(c, PatcherComponent::PROP_START_Y, r.y);
        r.x = pixel_align(pc, sx + dx);
        r.y = pixel_align(pc, sy + dy);
        if (presentation ? movePresentation : movePatching)
            jbox_set_rect_for_sym(m.box, which, &r);
        if (presentation ? movePatching : movePresentation) {
            // The other rectangle keeps its own place, moved by the same distance.
            t_rect o{};
            if (jbox_get_rect_for_sym(m.box, other, &o) == 0) {
                // Uses the distance left after pixel alignment, so both rectangles move by exactly
                // the same amount.
                o.x = m.otherStart.x + (r.x - sx);
                o.y = m.otherStart.y + (r.y - sy);
                jbox_set_rect_for_sym(m.box, other, &o);
            }
        }
    }
    if (p)
        jpatcher_finishbulkupdate(p);

    pc.notifyListeners(&PatcherComponentListener::movedBox);

    t_rect after{};
    // Corners are moved by this step alone, unlike the boxes: a gauge box going from 107 to 112
    // moves them by 5. Taking the difference of real positions includes the alignment, so cords do
    // not drift away from their boxes.
    if (movePatching && first && jbox_get_rect_for_sym(first, patching, &after) == 0)
        moveLinesBetweenMovingBoxes(pc, after.x - before.x, after.y - before.y);
    updateDragoverFeedback(pc, false);
}

void EditingGestures::updateDragoverFeedback(PatcherComponent& pc, bool ending)
{
    update_dragover_feedback(pc, getMovingBoxes(), ending, dragoverBadged);
}

// Affects only cords with both ends on moving boxes. A step of zero returns before moveFirstStep
// is cleared, so the saving of the corners waits for a step that really moves.
void EditingGestures::moveLinesBetweenMovingBoxes(PatcherComponent& pc, double dx, double dy)
{
    t_jpatcher* p = pc.getPatcher();
    if (!p || (dx == 0 && dy == 0))
        return;
    std::vector<atom> boxes = box_atoms(getMovingBoxes());
    t_atom_long count = 0;
    atom* lines = nullptr;
    if (jpatcher_getfullyconnectedlines(p, static_cast<t_atom_long>(boxes.size()), boxes.data(), &count, &lines) != 0)
        return;
    for (t_atom_long i = 0; i < count; ++i) {
        auto* line = static_cast<object*>(atom_getobj(lines + i));
        // Cords without corners follow their boxes by themselves.
        if (line && jpatchline_get_nummidpoints(line) > 0)
            gesture_move_line(pc, line, moveFirstStep, dx, dy);
    }
    // The corners' starting places are saved for undo by the first step that moves them.
    if (count > 0)
        moveFirstStep = false;
    if (lines)
        sysmem_freeptr(lines);
}

// The order matters: listeners hear of the end while the move still counts as active, and the
// dragover marks are cleared while movingBoxes is still filled, since finishMoveOrSizeObjects
// empties it.
void EditingGestures::endMoveBoxes(PatcherComponent& pc, bool cancel)
{
    if (pc.movingBoxesActive) {
        pc.notifyListeners(&PatcherComponentListener::moveBoxEnd);
        pc.movingBoxesActive = false;
    }
    if (t_patcherview* view = pc.getPatcherView())
        object_notify(view, gensym("endmoveboxes"), nullptr);
    updateDragoverFeedback(pc, true);
    finishMoveOrSizeObjects(pc, cancel);
    set_drag_layer_children_visible(pc, true);
    for (object* line : pc.getSelectedLines())
        if (juce::Component* c = pc.getLineComponent(line))
            c->repaint();
}

void EditingGestures::finishMoveOrSizeObjects(PatcherComponent& pc, bool cancel)
{
    // The boxes and their span are taken now because the list is cleared before they are needed
    // for scrolling.
    const std::vector<object*> boxes = getMovingBoxes();
    const juce::Rectangle<double> span = boxes_span(pc, boxes);
    symbol* which = gesture_rect_attr(pc);
    const juce::Identifier* ids[] = {&PatcherComponent::PROP_START_X, &PatcherComponent::PROP_START_Y,
                                     &PatcherComponent::PROP_START_WIDTH, &PatcherComponent::PROP_START_HEIGHT,
                                     &PatcherComponent::PROP_START_FONTSIZE};
    // The list was filled last to first, so walking it backwards records the boxes in the order
    // they were given.
    for (size_t i = movingBoxes.size(); i-- > 0;) {
        juce::Component* c = movingBoxes[i].component.getComponent();
        if (!c)
            continue;
        double v[5];
        for (int k = 0; k < 5; ++k) {
            const juce::var value = c->getProperties()[*ids[k]];
            // A property that was never set reads as 0, as the font size does when
            // recordMovingBoxes alone prepared the box. Removing each one keeps old start values
            // out of the next gesture.
            v[k] = value.isVoid() ? 0.0 : static_cast<double>(value);
            c->getProperties().remove(*ids[k]);
        }
        gesture_record_box(pc, movingBoxes[i].box, which, t_rect{v[0], v[1], v[2], v[3]}, v[4]);
        c->repaint();
    }
    movingBoxes.clear();
    // Comes after the recording loop so that the undo records fall inside the transaction.
    if (pc.gestureTransactionOpen) {
        gesture_end_transaction(pc, cancel);
        pc.gestureTransactionOpen = false;
    }
    pc.interactionInProgress = false;
    if (boxes.empty())
        return;
    // Stays all zero without a view, and then counts as showing nothing.
    t_rect visible{};
    if (t_patcherview* view = pc.getPatcherView())
        object_method(view, gensym("getvisiblecanvasrect"), &visible);
    const juce::Rectangle<double> shown(visible.x, visible.y, visible.width, visible.height);
    // Partial overlap is enough to leave the scroll position alone. An empty span never
    // intersects, so its corner is tested instead.
    if (shown.intersects(span) || (span.isEmpty() && shown.contains(span.getPosition())))
        pc.doUpdateBounds(false);
    else
        pc.scrollViewportToShow(span, true);
}

}  // namespace kiv::patcherview
