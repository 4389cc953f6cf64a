// Sizing boxes by a handle: the edges the sizing mode moves, the aspect ratio kept with Shift
// (always for boxes that only grow in height), sizes the box refuses corrected so that the
// opposite edge stays, and Shift on a box of fixed height scaling its font size.
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "gestures/editing_gestures.h"
#include "gestures/move_geometry.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jmarks.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Asks whether the attribute exists at all, not what it holds, so a box without text is told apart
// from one whose font size is merely small.
bool has_fontsize(object* box)
{
    return object_attr_get(box, gensym("fontsize")) != nullptr;
}

}  // namespace

void EditingGestures::beginSizeSelectedBoxes(PatcherComponent& pc, long sizingMode)
{
    const std::vector<object*> boxes = pc.getSelectedBoxes();
    // An empty selection ends here, before a transaction is opened or the drag state is changed.
    if (mapping_enabled(pc) || boxes.empty())
        return;
    beginSizeBoxes(pc, boxes, true, sizingMode);
}

// Sets up the state that sizeBoxes needs on each step: the list of moving boxes with their start
// values, the sizing mode and the active flag. Listeners are told last, so they find all of it in
// place.
void EditingGestures::beginSizeBoxes(PatcherComponent& pc, const std::vector<object*>& boxes, bool interactive,
                                     long sizingMode)
{
    // A sizing still under way is closed first. Its listeners hear the end while the old mode is
    // still set; then the flag and mode are reset and endSizeBoxes finishes the old boxes before
    // the new ones are recorded.
    if (pc.sizingBoxesActive) {
        pc.notifyListeners(&PatcherComponentListener::sizeBoxEnd);
        pc.sizingBoxesActive = false;
        pc.sizingMode = 9;
        endSizeBoxes(pc);
    }
    // An open gesture transaction is reused and not nested, so the sizing becomes part of it. The
    // name depends on whether one box or several are sized.
    if (!pc.gestureTransactionOpen) {
        gesture_begin_transaction_localized(pc, boxes.size() == 1 ? "sizebox" : "sizeboxes");
        pc.gestureTransactionOpen = true;
    }
    recordMovingBoxes(pc, boxes);
    pc.sizingBoxesActive = true;
    pc.sizingMode = static_cast<int>(sizingMode);
    pc.interactionInProgress = true;
    set_drag_layer_children_visible(pc, false);
    pc.notifyListeners(&PatcherComponentListener::sizeBoxBegin, interactive);
}

// Undoes the hiding done by beginSizeBoxes and finishes the gesture. It leaves sizingBoxesActive
// and sizingMode alone, so the caller has to reset them, as beginSizeBoxes does.
void EditingGestures::endSizeBoxes(PatcherComponent& pc)
{
    set_drag_layer_children_visible(pc, true);
    updateDragoverFeedback(pc, true);
    finishMoveOrSizeObjects(pc, false);
}

// Expects the distance from the press, since sizeOneBox adds it to the start rectangle; passing
// the distance from the last step would make the boxes trail behind the mouse.
void EditingGestures::sizeBoxes(PatcherComponent& pc, double dx, double dy)
{
    if (!pc.sizingBoxesActive)
        return;
    const long mode = pc.sizingMode;
    // An edge that the mode does not move gets 0. Dragging the right edge by (12, 5) gives right =
    // 12 and leaves the other three at 0.
    const double left = mode_moves_left(mode) ? dx : 0, right = mode_moves_right(mode) ? dx : 0;
    const double top = mode_moves_top(mode) ? dy : 0, bottom = mode_moves_bottom(mode) ? dy : 0;
    const bool keepAspect = juce::ModifierKeys::currentModifiers.isShiftDown();
    t_jpatcher* p = pc.getPatcher();
    if (p)
        jpatcher_beginbulkupdate(p);
    // A box whose component has gone since the press, or that refuses to grow, is passed over
    // while the others are sized.
    for (const MovingBox& m : movingBoxes)
        if (m.component && !jbox_get_nogrow(m.box))
            sizeOneBox(pc, m, left, top, right, bottom, keepAspect);
    if (p)
        jpatcher_finishbulkupdate(p);
    // Sent after the bulk update has finished, because the sizedBox listener reads the new
    // rectangles, snaps them and shows the readout.
    pc.notifyListeners(&PatcherComponentListener::sizedBox);
    updateDragoverFeedback(pc, false);
}

// Builds the wanted rectangle from the start values and the four edge distances, lets the box
// correct its size, and then sets either the rectangle alone or the rectangle together with the
// font size.
void EditingGestures::sizeOneBox(PatcherComponent& pc, const MovingBox& m, double dl, double dt, double dr, double db,
                                 bool keepAspect)
{
    juce::Component* c = m.component.getComponent();
    object* box = m.box;
    symbol* which = gesture_rect_attr(pc);
    const long mode = pc.sizingMode;
    const bool shift = keepAspect;
    const bool growy = jbox_get_growy(box) != 0, growboth = jbox_get_growboth(box) != 0;
    // A box with neither flag can change its width but not its height. With growy alone it can
    // change its height, and the width follows through the forced aspect ratio; with growboth each
    // side is free.
    const bool canGrowX = growboth || !growy;
    const bool canGrowY = growy || growboth;
    if (!canGrowX)
        keepAspect = true;
    t_rect now{};
    jbox_get_rect_for_sym(box, which, &now);
    const t_rect start{start_property(c, PatcherComponent::PROP_START_X, now.x), start_property(c, PatcherComponent::PROP_START_Y, now.y),
                       start_property(c, PatcherComponent::PROP_START_WIDTH, now.width),
                       start_property(c, PatcherComponent::PROP_START_HEIGHT, now.height)};
    const bool scaleFont = !canGrowY && shift && has_fontsize(box);
    t_rect r{};
    // The first pass finds out which size the box accepts. A refusal is added to the dragged
    // edge's distance and the second pass works out the rectangle again, so that the aspect ratio
    // and pixel alignment are applied to the corrected size too.
    for (int pass = 0; pass < 2; ++pass) {
        double l = start.x + dl, t = start.y + dt;
        double rt = start.x + start.width + dr, b = start.y + start.height + db;
        if (keepAspect)
            constrain_aspect_ratio(mode, l, t, rt, b, start);
        r = {pixel_align(pc, l), pixel_align(pc, t), pixel_align(pc, rt - l), pixel_align(pc, b - t)};
        // When the font scales, the height must follow the width, so this leaves before the height
        // is reset and before the size check.
        if (scaleFont)
            break;
        // Dragging the top or bottom of a box of fixed height must neither move it nor change its
        // height, whatever the aspect ratio worked out above.
        if (!canGrowY) {
            r.y = start.y;
            r.height = start.height;
        }
        t_rect accepted = r;
        jbox_checksize(reinterpret_cast<t_jbox*>(box), which, &accepted);
        // If 30 is wanted and the box accepts 40, dw is 10. A dragged right edge goes 10 further
        // right, a dragged left edge 10 further left.
        const double dw = accepted.width - r.width, dh = accepted.height - r.height;
        if (dw != 0) {
            if (mode_moves_left(mode))
                dl -= dw;
            else
                dr += dw;
        }
        if (dh != 0) {
            if (mode_moves_top(mode))
                dt -= dh;
            else
                db += dh;
        }
        // Ends at once when the box took the size as it was, and otherwise after the second pass.
        // For a left edge with x = 100 and width 30, an accepted width of 40 gives x = 90, so the
        // right edge stays at 130.
        if ((dw == 0 && dh == 0) || pass == 1) {
            // A refused size keeps the opposite edge where it was.
            if (mode_moves_left(mode))
                accepted.x = r.x + r.width - accepted.width;
            // With a fixed height y stays at its start even if the size check changed the height,
            // since the drag did not ask for a vertical change.
            if (mode_moves_top(mode) && canGrowY)
                accepted.y = r.y + r.height - accepted.height;
            r = accepted;
            break;
        }
    }
    const double startFont = start_property(c, PatcherComponent::PROP_START_FONTSIZE, 0);
    if (!scaleFont) {
        // An earlier step of this drag scaled the font and Shift has been let go since, so the
        // start size is restored before the plain rectangle is set.
        if (startFont > 0)
            jbox_set_fontsize(box, startFont);
        jbox_set_rect_for_sym(box, which, &r);
        return;
    }
    // Recorded once, before the first scaling changes the font size. snapBoxes also looks for this
    // property, and where it is present sets its snapped rectangle with the call that scales the
    // font.
    if (startFont <= 0)
        c->getProperties().set(PatcherComponent::PROP_START_FONTSIZE, jbox_get_fontsize(box));
    jbox_setrect_scalefontsize(reinterpret_cast<t_jbox*>(box), which, &r);
}

}  // namespace kiv::patcherview
