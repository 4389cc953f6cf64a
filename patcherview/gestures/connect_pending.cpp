// Pending cords: made at an outlet or inlet, their free ends following the pointer, completed
// onto the highlighted port or thrown away with a retract animation.
#include <algorithm>

#include "boxview/box_component.h"
#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "gestures/connect_controller.h"
#include "gestures/connect_target.h"
#include "gestures/editing_gestures.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jhittest.h"
#include "kiv/jpatchline.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {
namespace {

// Runs the life of pending cords, which are real cord objects plugged at one end and listed in
// connect.pendingLines. makePendingLine adds one, updatePendingLinesEndpoint moves the free ends
// and refreshes the highlighted port, and finishPendingLine plugs the cords into that port.
// Finishing also passes through abandonPendingLine, which retracts whatever is still listed,
// closes the gesture's transaction and resets the shared state. A cord leaves the list before it
// is completed or freed, so it is not handled twice.
t_jpatchline* cord(object* line)
{
    return reinterpret_cast<t_jpatchline*>(line);
}

object* view_of(PatcherComponent& pc)
{
    return reinterpret_cast<object*>(pc.getPatcherView());
}

// The horizontal distance between ports 0 and 1 of the kind, 0 when the box has fewer.
double port_spacing(object* box, object* view, bool outlets)
{
    auto* b = reinterpret_cast<t_jbox*>(box);
    if ((outlets ? jbox_numoutlets(b) : jbox_numinlets(b)) < 2)
        return 0;
    // A port that cannot be placed counts as no spacing, and the caller then falls back to another
    // distance.
    t_rect r0{}, r1{};
    if (jbox_ioplacement(b, view, 0, &r0, nullptr, outlets) != 0 || jbox_ioplacement(b, view, 1, &r1, nullptr, outlets) != 0)
        return 0;
    return r1.x - r0.x;
}

// Recent pointer positions in canvas coordinates, newest first, at most 10.
std::vector<juce::Point<double>> recent_history(PatcherComponent& pc)
{
    std::vector<juce::Point<double>> out;
    for (auto it = pc.mouseHistory.rbegin(); it != pc.mouseHistory.rend() && out.size() < 10; ++it)
        out.push_back(pc.worldToCanvas(it->x, it->y));
    return out;
}

void add_selected_line(PatcherComponent& pc, object* line)
{
    auto lines = pc.getSelectedLines();
    if (std::ranges::find(lines, line) == lines.end()) {
        lines.push_back(line);
        pc.setSelectedLines(lines);
    }
}

}  // namespace

// Cancelling wins over shift: it gives 0 even with shift held, while otherwise shift gives 2000
// and no shift 125.
double abandon_retract_ms(bool cancel, bool shift)
{
    return cancel ? 0.0 : shift ? 2000.0 : 125.0;
}

// Returns null when the cord cannot be created; otherwise the cord is listed as pending and its
// free end is already at the mouse.
object* EditingGestures::makePendingLine(PatcherComponent& pc, object* box, long index, bool fromOutlet)
{
    pc.interactionInProgress = true;
    atom av[5];
    // The arguments are the patcher, the outlet's box and index, then the inlet's box and index.
    // The free end is given as box 0 with index -1.
    atom_setobj(av, pc.getPatcher());
    if (fromOutlet) {
        atom_setobj(av + 1, box);
        atom_setlong(av + 2, index);
        atom_setlong(av + 3, 0);
        atom_setlong(av + 4, -1);
    } else {
        atom_setlong(av + 1, 0);
        atom_setlong(av + 2, -1);
        atom_setobj(av + 3, box);
        atom_setlong(av + 4, index);
    }
    // Set before the endpoint update below, which uses it to decide which end of the cord is free.
    connect.connectingFromOutlet = fromOutlet;
    auto* line = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, av));
    if (!line)
        return nullptr;
    connect.pendingLines.push_back(line);
    pc.notifyListeners(&PatcherComponentListener::mouseConnectBegin);
    jpatchline_set_straightthresh(line, pc.segmentedConnecting ? 5.0 : 0.0);
    // No mouse event is passed in, so the position comes from the main mouse source in screen
    // coordinates.
    const juce::Point<int> pixel =
        pc.getCanvas().getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).roundToInt();
    const juce::Point<double> at = pc.worldToCanvas(pixel.x, pixel.y);
    // Creates the point that updatePendingLinesEndpoint then moves: -1 addresses the last point
    // for a cord from an outlet, 0 the first for a cord from an inlet.
    jpatchline_insertsegment(cord(line), fromOutlet ? -1 : 0, at.x, at.y);
    updatePendingLinesEndpoint(pc, pixel);
    return line;
}

void EditingGestures::startConnecting(PatcherComponent& pc, object* box, long index, bool fromOutlet)
{
    makePendingLine(pc, box, index, fromOutlet);
}

// Puts each free end at the pointer, shifted sideways by its port distance from the dragged cord.
// With a spacing of 15 and a shift of 2, the end lies 30 to the right of the pointer.
void EditingGestures::updatePendingLinesEndpoint(PatcherComponent& pc, juce::Point<int> canvasPixel)
{
    if (connect.pendingLines.empty())
        return;
    const juce::Point<double> p = pc.worldToCanvas(canvasPixel.x, canvasPixel.y);
    // The start box may have been deleted during the drag: only a box this view still shows is read.
    object* startBox = pc.getBoxComponent(connect.connectStartBox) ? connect.connectStartBox : nullptr;
    object* target = as_box_component(pc.nearComponent.getComponent()) ? pc.getBoxOfComponent(pc.nearComponent)
                                                                         : startBox;
    if (target) {
        // The inlet spacing counts only for cords coming from an outlet. When it is 0 the outlet
        // spacing is used, and 40 when that is 0 too.
        const double inlets = connect.connectingFromOutlet ? port_spacing(target, view_of(pc), false) : 0;
        const double outlets = port_spacing(target, view_of(pc), true);
        connect.connectStartOffset = inlets != 0 ? inlets : outlets != 0 ? outlets : 40.0;
    }
    const t_atom_long end = connect.connectingFromOutlet ? -1 : 0;
    // Works on a copy, so the loop stays valid should pendingLines change while the cords are
    // being called.
    const std::vector<object*> lines = connect.pendingLines;
    for (object* line : lines) {
        const double dx = static_cast<double>(connect.shiftOf(line)) * connect.connectStartOffset;
        jpatchline_setmidpoint(cord(line), end, p.x + dx, p.y);
        if (connect.reconnecting && connect.reconnectMovesLine) {
            atom one;
            atom_setlong(&one, 1);
            object_method_typed(line, gensym("straighten"), 1, &one, nullptr);
        }
    }
    updateHighlightedInletOrOutlet(pc, p.x, p.y);
}

// Passes the chosen port on as the near part, box view and index. finishPendingLine takes its
// target from those, so the drop goes by the highlight and not by a new search.
void EditingGestures::updateHighlightedInletOrOutlet(PatcherComponent& pc, double x, double y)
{
    if (connect.pendingLines.empty())
        return;
    const ConnectTarget t = choose_connect_target(pc.getPatcher(), view_of(pc), connect, pc.segmentedConnecting,
                                                  recent_history(pc), x, y);
    pc.updateMouseNearParameters(t.part, t.box ? pc.getBoxComponent(t.box) : nullptr, t.index);
}

// Plugs the pending cords into the highlighted port, or lets abandonPendingLine retract them when
// there is none. With shift held over a target, a new pending cord starts from the same port.
void EditingGestures::finishPendingLine(PatcherComponent& pc, const juce::MouseEvent& e)
{
    pc.clickHandled = true;
    object* target = nullptr;
    if (pc.nearPart == HitTestInlet || pc.nearPart == HitTestOutlet)
        if (as_box_component(pc.nearComponent.getComponent()))
            target = pc.getBoxOfComponent(pc.nearComponent);
    bool made = false, inPlace = false;
    object* restartBox = nullptr;
    long restartIndex = -1;
    t_dictionary* formatting = nullptr;
    const bool fromOutlet = connect.connectingFromOutlet;
    if (target) {
        // A moved cord dropped on its own port is no edit. The transaction is dropped without
        // running its undo list, and the flag is cleared so that abandonPendingLine does not close
        // it again.
        if (connect.reconnecting && connect.reconnectMovesLine && target == connect.connectStartBox &&
            pc.nearIndex == connect.connectStartIndex) {
            inPlace = true;
            if (pc.gestureTransactionOpen)
                cancel_transaction(pc, false);
            pc.gestureTransactionOpen = false;
        }
        bool select = true;
        // The anchored end and the formatting are read before the loop, which may free this cord.
        // In this mode the completed cords are not added to the selection.
        if (full_modifiers(e).isShiftDown() && !connect.pendingLines.empty()) {
            object* first = connect.pendingLines.front();
            restartBox = reinterpret_cast<object*>(fromOutlet ? cord(first)->box1 : cord(first)->box2);
            restartIndex = fromOutlet ? cord(first)->outletnum : cord(first)->inletnum;
            if (restartBox && restartIndex >= 0) {
                formatting = jpatchline_getformatting(cord(first));
                select = false;
            } else {
                restartBox = nullptr;
            }
        }
        while (!connect.pendingLines.empty()) {
            object* line = connect.pendingLines.front();
            connect.pendingLines.erase(connect.pendingLines.begin());
            // Cords moved together keep their port distances: near index 1 with shift -2 gives -1,
            // which is refused, and that cord is freed.
            const long index = pc.nearIndex + connect.shiftOf(line);
            connect.reconnectIndex.erase(line);
            if (select)
                add_selected_line(pc, line);
            // An in-place drop plugs the cord directly instead of through the controller, because
            // its transaction has just been cancelled.
            const bool ok = index >= 0 && (inPlace ? jpatchline_completeconnection(cord(line), target, index) == 0 &&
                                                         cord(line)->connected
                                                   : complete_connection(pc, line, target, index));
            if (ok)
                made = true;
            else
                object_free(line);  // a refused cord would stay behind half-plugged
        }
    }
    // No cord was plugged in, so the open transaction gets the removal key before it is closed
    // below.
    if (!made && !inPlace && pc.gestureTransactionOpen)
        rename_transaction(pc, "removeline");
    // Needed after success too: the list is then empty, and the call only closes the transaction
    // and resets the gesture state.
    abandonPendingLine(pc, false);
    if (restartBox) {
        // The new cord has to come after abandonPendingLine, which would retract it and clear
        // lineJustCompleted. With that flag set, keepsPendingLinesOnRelease lets the cord outlive
        // the mouse release.
        if (object* line = makePendingLine(pc, restartBox, restartIndex, fromOutlet))
            if (formatting)
                jpatchline_applyformatting(cord(line), formatting);
        connect.lineJustCompleted = true;
    }
    if (formatting)
        object_free(formatting);
}

// Ends the gesture whether or not cords are left; cancel retracts them without delay.
void EditingGestures::abandonPendingLine(PatcherComponent& pc, bool cancel)
{
    pc.clickHandled = true;
    // Recorded now because the loop empties the list before the transaction is decided.
    const bool hadLines = !connect.pendingLines.empty();
    const double ms = abandon_retract_ms(cancel, juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown());
    while (!connect.pendingLines.empty()) {
        object* line = connect.pendingLines.front();
        connect.pendingLines.erase(connect.pendingLines.begin());
        jpatchline_free_animated(cord(line), ms);
    }
    connect.reconnectIndex.clear();
    pc.notifyListeners(&PatcherComponentListener::mouseConnectEnd);
    if (pc.gestureTransactionOpen) {
        set_controller_view(pc, true);
        // Only a cancelled move runs the undo list, which brings back the cords removed at its
        // start. The other cases end the transaction normally.
        if (hadLines && connect.reconnecting && connect.reconnectMovesLine && cancel)
            cancel_transaction(pc, true);
        else
            end_transaction(pc);
        set_controller_view(pc, false);
        pc.gestureTransactionOpen = false;
    }
    if (auto* layer = pc.getHideWhenDraggingLayer())
        for (auto* child : layer->getChildren())
            child->setVisible(true);
    // Reset only now, since the choice between cancelling and ending above still reads these
    // flags.
    connect.reconnecting = false;
    connect.reconnectMovesLine = false;
    connect.lineJustCompleted = false;
    connect.connectStartBox = nullptr;
    connect.connectStartOffset = 0;
    pc.interactionInProgress = false;
}

// Adds a corner at the free end of the first pending cord only; any others are left as they are.
void EditingGestures::insertPendingLineEndpoint(PatcherComponent&, juce::Point<double> canvasPoint)
{
    if (connect.pendingLines.empty())
        return;
    jpatchline_insertsegment(cord(connect.pendingLines.front()), connect.connectingFromOutlet ? -1 : 0, canvasPoint.x,
                             canvasPoint.y);
}

bool EditingGestures::keepsPendingLinesOnRelease(PatcherComponent& pc)
{
    return pc.segmentedConnecting || connect.lineJustCompleted;
}

void EditingGestures::removePendingLineCorner(PatcherComponent&)
{
    if (connect.pendingLines.empty())
        return;
    object* first = connect.pendingLines.front();
    const t_atom_long count = jpatchline_get_nummidpoints(first);
    // The free end is the last point or point 0, so the segment next to it goes: of 4 midpoints,
    // number 2 from an outlet and number 1 from an inlet. A single midpoint is the free end itself
    // and stays.
    if (count >= 2)
        jpatchline_removesegment(cord(first), connect.connectingFromOutlet ? count - 2 : 1);
}

// Drops the gesture's references to the cord without freeing it; a cord that is not referenced
// here changes nothing.
void EditingGestures::forgetLine(PatcherComponent&, object* line)
{
    std::erase(connect.pendingLines, line);
    connect.reconnectIndex.erase(line);
    if (connect.draggedLine && connect.draggedLine->getObject() == line)
        connect.draggedLine = nullptr;
}

}  // namespace kiv::patcherview
