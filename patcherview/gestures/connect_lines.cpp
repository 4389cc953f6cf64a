// Cords under the pointer: finding the one hit, pressing it, dragging one of its segments, and
// re-connecting it by dragging the handle at one of its ends.
#include <algorithm>

#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "gestures/connect_controller.h"
#include "gestures/editing_gestures.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jhittest.h"
#include "kiv/jpatchline.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Turns presses and drags on existing cords into edits. lineUnderEvent finds the cord view,
// clickOnLine settles selection and may arm a segment drag, and dragOnLine then either moves that
// segment or starts a re-connection. A re-connection replaces the old cords with pending ones
// anchored at their far ends, which the pending-cord methods of the same class move and finish.
// The shared state sits in connect and in the PatcherComponent, where gestureTransactionOpen keeps
// one gesture inside one transaction.
t_jpatchline* cord(object* line)
{
    return reinterpret_cast<t_jpatchline*>(line);
}

bool is_selected(PatcherComponent& pc, object* line)
{
    const auto lines = pc.getSelectedLines();
    return std::ranges::find(lines, line) != lines.end();
}

// The cord's "midpoints" as x y pairs.
std::vector<double> read_midpoints(object* line)
{
    t_atom_long n = 0;
    atom* av = nullptr;
    std::vector<double> out;
    if (object_attr_getvalueof(line, gensym("midpoints"), &n, &av) == 0)
        for (t_atom_long i = 0; i < n; ++i)
            out.push_back(atom_getfloat(av + i));
    // The attribute getter allocated this array because av went in as null, so it is released
    // here, also when the call reported an error.
    if (av)
        sysmem_freeptr(av);
    return out;
}

void write_midpoints(object* line, const std::vector<double>& values)
{
    std::vector<atom> av(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        atom_setfloat(&av[i], values[i]);
    object_attr_setvalueof(line, gensym("midpoints"), static_cast<t_atom_long>(av.size()), av.data());
}

}  // namespace

// Looks in order at the handle under the mouse, the selected cords and then the other cords, so a
// selected cord wins where several overlap. segment is written only when a cord is hit by its
// segments; for a handle or a miss it keeps the value the caller gave it.
PatchlineComponent* EditingGestures::lineUnderEvent(PatcherComponent& pc, const juce::MouseEvent& e, int* segment)
{
    if (auto* handle = dynamic_cast<PatchlineHandleComponent*>(pc.handleUnderMouse.getComponent()))
        if (handle->cordView)
            return handle->cordView;
    juce::Component& layer = pc.getCordsLayer();
    if (!layer.isVisible())
        return nullptr;
    const int s = PatchlineComponent::hitSquare(pc.getZoomFactor());
    const juce::Point<int> at = layer.getLocalPoint(e.eventComponent, e.getPosition());
    // The square is centred on the pointer with integer halves: a side of 7 at x 100 starts at 97
    // and covers pixels 97 to 103.
    const juce::Rectangle<int> square(at.x - s / 2, at.y - s / 2, s, s);
    auto hits = [&](juce::Component* c) -> PatchlineComponent* {
        auto* line = dynamic_cast<PatchlineComponent*>(c);
        int found = 0;
        if (!line || !line->isVisible() || !line->intersects(square, &found))
            return nullptr;
        if (segment)
            *segment = found;
        return line;
    };
    for (object* selected : pc.getSelectedLines())
        if (auto* line = hits(pc.getLineComponent(selected)))
            return line;
    for (auto* child : layer.getChildren())
        if (auto* line = hits(child))
            return line;
    return nullptr;
}

// The modifiers are tried in a fixed order: command removes a segment, shift extends the
// selection, a popup click only selects, and what is left may arm a segment drag. draggedLine is
// cleared first so that a drag left from an earlier press cannot continue.
void EditingGestures::clickOnLine(PatcherComponent& pc, const juce::MouseEvent& e, PatchlineComponent* line, int segment)
{
    if (!line)
        return;
    const juce::ModifierKeys mods = full_modifiers(e);
    connect.draggedLine = nullptr;
    pc.mouseDownPart = HitTestLine;
    pc.mouseDownModifiers = mods;
    pc.mouseDownComponent = line;
    pc.notifyListeners(&PatcherComponentListener::mouseDownOverLine);
    object* l = line->getObject();
    // remove_segment gets one less than the hit number, so hit 3 passes 2. Hit 0 would pass -1 and
    // is handled as an ordinary click instead.
    if (command_down(mods) && segment > 0) {
        remove_segment(pc, l, segment - 1);
        return;
    }
    const bool popup = popup_click(mods);
    if (mods.isShiftDown()) {
        if (!is_selected(pc, l)) {
            auto lines = pc.getSelectedLines();
            lines.push_back(l);
            pc.setSelectedLines(lines);
            pc.lineClickHandled = true;
        }
        if (popup)
            pc.secondaryClickPending = !pc.secondaryClickPending;
        return;
    }
    // A cord that is already selected leaves the selection alone, so a group can be dragged by one
    // of its members; otherwise this cord replaces all selected boxes and cords.
    if (!is_selected(pc, l)) {
        pc.getSelectedBoxSet().deselectAll();
        pc.groupIndividualSelection = nullptr;
        pc.setSelectedLines(std::vector<object*>{l});
    }
    if (popup) {
        pc.secondaryClickPending = !pc.secondaryClickPending;
        return;
    }
    // With 3 midpoints, hits 1 and 2 arm a drag, while 0 and 3 only select.
    if (segment > 0 && segment < jpatchline_get_nummidpoints(l)) {
        connect.draggedLine = line;
        connect.draggedSegment = segment;
        // Opened at the press so that the later move steps fall into one transaction; the flag
        // prevents a second begin while one is open.
        if (!pc.gestureTransactionOpen) {
            begin_transaction(pc, "movesegment");
            pc.gestureTransactionOpen = true;
        }
        connect.lineDragFirstStep = true;
    }
}

// An armed segment takes precedence over a handle. False means that the press was not on a cord or
// that there is nothing here to drag.
bool EditingGestures::dragOnLine(PatcherComponent& pc, const juce::MouseEvent& e)
{
    if (pc.mouseDownPart != HitTestLine)
        return false;
    if (connect.draggedLine) {
        dragSegment(pc, e);
        return true;
    }
    if (!pc.handleUnderMouse)
        return false;
    dragConnection(pc, e);
    return true;
}

// Moves the segment by the distance since lastMousePosition, not since the press: if the two
// positions convert to x 100 and 104, dx is 4. Both go through worldToCanvas first, so the step is
// in the cord's coordinates.
void EditingGestures::dragSegment(PatcherComponent& pc, const juce::MouseEvent& e)
{
    pc.interactionInProgress = true;
    const juce::Point<int> now = pc.getCanvas().getLocalPoint(e.eventComponent, e.getPosition());
    const juce::Point<double> from = pc.worldToCanvas(pc.lastMousePosition.x, pc.lastMousePosition.y);
    const juce::Point<double> to = pc.worldToCanvas(now.x, now.y);
    move_segment(pc, connect.draggedLine->getObject(), connect.lineDragFirstStep, connect.draggedSegment, to.x - from.x,
                 to.y - from.y);
    // The next steps of this drag are reported as continuations; clickOnLine sets the flag again
    // at the next press.
    connect.lineDragFirstStep = false;
}

// Does its work once per gesture: reconnecting is set on the first drag event, and later events
// return at once. The selected cords that share the box at the dragged end are re-made as pending
// cords, and without option the old ones are removed.
void EditingGestures::dragConnection(PatcherComponent& pc, const juce::MouseEvent& e)
{
    if (connect.reconnecting)
        return;
    if (auto* layer = pc.getHideWhenDraggingLayer())
        for (auto* child : layer->getChildren())
            if (!child->isMouseButtonDown())
                child->setVisible(false);
    auto* handle = dynamic_cast<PatchlineHandleComponent*>(pc.handleUnderMouse.getComponent());
    if (!handle || !handle->cordView || !dynamic_cast<PatchlineComponent*>(pc.nearComponent.getComponent()))
        return;
    // The handle at point 0 sits on the outlet end; the cords are then re-made from their inlet.
    const bool inletEnd = handle->pointIndex != 0;
    const bool duplicate = option_down(full_modifiers(e));
    // These fields must be set before the first makePendingLine, which already places the free end
    // and reads them while doing so.
    connect.reconnecting = true;
    connect.reconnectMovesLine = !duplicate;
    connect.connectStartOffset = 0;
    pc.segmentedConnecting = false;
    if (!pc.gestureTransactionOpen) {
        begin_transaction(pc, duplicate ? "dupconnection" : "movelines");
        pc.gestureTransactionOpen = true;
    }
    object* handled = handle->cordView->getObject();
    auto endBox = [inletEnd](object* l) { return reinterpret_cast<object*>(inletEnd ? cord(l)->box2 : cord(l)->box1); };
    auto endIndex = [inletEnd](object* l) { return inletEnd ? cord(l)->inletnum : cord(l)->outletnum; };
    // Remembers the port the handle was pulled from. finishPendingLine compares the drop with it
    // to recognise a cord put back where it was.
    connect.connectStartBox = handled ? endBox(handled) : nullptr;
    connect.connectStartIndex = handled ? endIndex(handled) : -1;

    const juce::Point<int> pixel = pc.getCanvas().getLocalPoint(e.eventComponent, e.getPosition());
    const juce::Point<double> pointer = pc.worldToCanvas(pixel.x, pixel.y);
    const bool mapping = pc.getPatcherView() && pc.getPatcherView()->ismappingenabled;
    const std::vector<object*> candidates = mapping ? std::vector<object*>{} : pc.getSelectedLines();
    std::vector<object*> moved;
    // candidates is a copy, so changing the selection inside the loop does not disturb the
    // iteration.
    for (object* old : candidates) {
        if (endBox(old) != connect.connectStartBox)
            continue;
        std::vector<double> midpoints;
        t_atom_long wiretapId = 0, wiretapFlags = 0;
        if (connect.reconnectMovesLine) {
            midpoints = read_midpoints(old);
            wiretapId = cord(old)->wiretapid;
            wiretapFlags = cord(old)->wiretapflags;
            moved.push_back(old);
        } else {
            pc.setSelectedLines(std::vector<object*>{});
        }
        t_dictionary* formatting = jpatchline_getformatting(cord(old));
        // The new cord is plugged at the end that is not being dragged: at the old outlet when the
        // inlet end moves, at the old inlet otherwise.
        object* fresh = inletEnd ? makePendingLine(pc, reinterpret_cast<object*>(cord(old)->box1), cord(old)->outletnum, true)
                                 : makePendingLine(pc, reinterpret_cast<object*>(cord(old)->box2), cord(old)->inletnum, false);
        if (fresh) {
            connect.reconnectIndex[fresh] = endIndex(old);
            if (auto* view = dynamic_cast<PatchlineComponent*>(pc.getLineComponent(fresh))) {
                // The handle in the user's hand passes to the cord that replaces its own, since
                // the old cord may be removed below.
                if (endIndex(old) == connect.connectStartIndex)
                    view->movePatchlineHandleComponentToThisLine(handle);
                auto lines = pc.getSelectedLines();
                lines.push_back(fresh);
                pc.setSelectedLines(lines);
            }
            object_attr_setsym(fresh, gensym("defpaintmethod"), jpatchline_gettype(cord(old)));
            // The pointer becomes the free end's point, last for an inlet end and first for an
            // outlet end. Midpoints 10 20 30 40 with the pointer at 50 60 become 10 20 30 40 50 60
            // or 50 60 10 20 30 40. An old cord without midpoints leaves the point that
            // makePendingLine inserted.
            if (!midpoints.empty()) {
                if (inletEnd) {
                    midpoints.push_back(pointer.x);
                    midpoints.push_back(pointer.y);
                } else {
                    midpoints.insert(midpoints.begin(), {pointer.x, pointer.y});
                }
                write_midpoints(fresh, midpoints);
            }
            if (formatting)
                jpatchline_applyformatting(cord(fresh), formatting);
            if ((wiretapId || wiretapFlags) && zgetfn(fresh, gensym("addwiretap")))
                object_method(fresh, gensym("addwiretap"), reinterpret_cast<void*>(wiretapId),
                              reinterpret_cast<void*>(wiretapFlags));
        }
        if (formatting)
            object_free(formatting);
    }
    // The old cords go only after the loop, which still reads their boxes, type and formatting.
    // When duplicating, the list is empty and nothing is removed.
    remove_lines(pc, moved);
    // makePendingLine placed each end before the cord's reconnectIndex and midpoints were set, so
    // all free ends are placed again.
    updatePendingLinesEndpoint(pc, pixel);
}

}  // namespace kiv::patcherview
