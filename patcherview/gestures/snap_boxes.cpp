// Snapping moved and sized boxes: to the edges and centres of other visible boxes, to a
// neighbour at the snap margin, to a cord that would run straight, and to the grid; the guides
// of what snapped, and the readout of each step.
#include <algorithm>
#include <cmath>

#include "boxview/box_component.h"
#include "component/component_listeners.h"
#include "component/patcher_component.h"
#include "gestures/editing_gestures.h"
#include "gestures/move_geometry.h"
#include "gestures/snap_guides.h"
#include "gestures/snap_readout.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jhittest.h"
#include "kiv/jsnapping.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// When the editor's gestures are of another kind the list is empty, and movedBox and sizedBox then
// return without snapping.
std::vector<object*> moving_boxes(PatcherComponent& pc)
{
    auto* g = dynamic_cast<EditingGestures*>(&pc.gestures());
    return g ? g->getMovingBoxes() : std::vector<object*>{};
}

t_rect rect_in_view(PatcherComponent& pc, object* box)
{
    t_rect r{};
    jbox_get_rect_for_view(box, reinterpret_cast<object*>(pc.getPatcherView()), &r);
    return r;
}

// A box without a description yields an empty string, so the readout functions are never given a
// null pointer.
const char* description_of(object* box)
{
    symbol* s = object_attr_getsym(box, gensym("description"));
    return s ? s->name : "";
}

// One box's new rectangle after the snap's deltas.
t_rect snapped_rect(object* box, t_rect r, double dX, double dY, double dW, double dH)
{
    r.x += dX;
    r.y += dY;
    // A box that refuses to grow still takes the shift of its corner, but not the change in size.
    if (jbox_get_nogrow(box))
        return r;
    if (jbox_get_growboth(box)) {
        r.width += dW;
        r.height += dH;
    } else if (jbox_get_growy(box)) {
        // The larger change leads and the other side follows in proportion. A box of 100 by 50
        // with dW = 10 and dH = 2 becomes 110 by 55. If the leading side is 0 there is no ratio,
        // and the other side keeps its length.
        if (std::abs(dW) > std::abs(dH)) {
            const double w = r.width + dW;
            r.height = r.width != 0 ? w * r.height / r.width : r.height;
            r.width = w;
        } else {
            const double h = r.height + dH;
            r.width = r.height != 0 ? h * r.width / r.height : r.width;
            r.height = h;
        }
    } else {
        // A box of fixed height takes the change in width alone; dH is dropped.
        r.width += dW;
    }
    return r;
}

}  // namespace

// Collects the boxes within 10 units of the given one, measured in the current view. The box
// itself is always listed, even if its rectangle is empty; snapBoxes keeps it from matching itself
// through the list of excluded boxes.
std::vector<object*> SizingPatcherComponentListener::getNearBoxes(object* box)
{
    PatcherComponent* pc = owner();
    std::vector<object*> near;
    const t_rect r = rect_in_view(*pc, box);
    const juce::Rectangle<double> grown(r.x - 10, r.y - 10, r.width + 20, r.height + 20);
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(pc->getPatcher())); b;
         b = jbox_get_nextobject(b)) {
        const t_rect o = rect_in_view(*pc, b);
        if (grown.intersects(juce::Rectangle<double>(o.x, o.y, o.width, o.height)) || b == box)
            near.push_back(b);
    }
    return near;
}

// Works out how far the reference box's edges have to shift to snap, and applies the same shifts
// to all the boxes, so their arrangement is kept. In flags, 1, 2, 4 and 8 stand for the left, top,
// right and bottom edges that may change, and 16 for a move of the whole box.
void SizingPatcherComponentListener::snapBoxes(const std::vector<object*>& boxes, object* reference, long flags)
{
    PatcherComponent* pc = owner();
    t_jpatcher* p = pc->getPatcher();
    t_patcherview* view = pc->getPatcherView();
    if (boxes.empty() || !reference || !p)
        return;
    // While dragging, edges within 3 units are drawn to a match. Otherwise the tolerance is 0, and
    // the matches serve for the guides alone, since the rectangles are left as they are further
    // down.
    const double tolerance = interactive ? 3.0 : 0.0;
    const double margin = PatcherComponent::s_boxsnapmargin;
    // Comes before the check of the settings, so guides from the last step do not linger once
    // snapping is switched off.
    deleteGuides(false);
    bool grid = false, objects = false;
    pc->getEffectiveSnapSettings(grid, objects);
    if (!grid && !objects)
        return;
    const bool move = (flags & 16) != 0;
    const t_rect rr = rect_in_view(*pc, reference);
    double X = rr.x, Y = rr.y, R = rr.x + rr.width, B = rr.y + rr.height;
    const double CX = rr.x + rr.width / 2, CY = rr.y + rr.height / 2;
    // The start edges are kept for the differences below and for undoing changes to edges that
    // flags does not allow.
    const double X0 = X, Y0 = Y, R0 = R, B0 = B;
    t_jbox* xTarget = nullptr;
    t_jbox* yTarget = nullptr;
    double guideX = 0, guideY = 0;
    t_atom_long connector = -1;
    double boxX = 0, boxY = 0, otherX = 0, otherY = 0;
    char isDestination = 0;
    // The moving boxes are barred as targets. Otherwise each would match its own edges at distance
    // 0 and nothing else would be found.
    std::vector<atom> excluded = box_atoms(boxes);
    const auto nExcluded = static_cast<t_atom_long>(excluded.size());
    auto* viewObject = reinterpret_cast<object*>(view);

    std::vector<atom> near;
    bool nearMade = false;
    auto nearBoxes = [&]() -> std::vector<atom>& {
        // The search goes through the whole patcher, so it is put off until the first test against
        // near boxes and the result is kept for the others in this call.
        if (!nearMade)
            near = box_atoms(getNearBoxes(reference));
        nearMade = true;
        return near;
    };
    // The coordinate of the matched edge, or none.
    auto snap = [&](long kind, double x, double y, bool amongNear, double& matched) -> t_jbox* {
        std::vector<atom>* among = amongNear ? &nearBoxes() : nullptr;
        // A count of 0 with no list is how a search of all boxes is asked for, so an empty list of
        // near boxes must stop here instead of being passed on.
        if (among && among->empty())
            return nullptr;
        // The call writes the matched position into x and y. They are the lambda's own copies, so
        // the caller's edges do not change until it uses the matched coordinate.
        t_jbox* b = jpatcher_snappointtoobject(p, viewObject, &x, &y, among ? t_atom_long(among->size()) : 0,
                                               among ? among->data() : nullptr, tolerance, nExcluded, excluded.data(),
                                               kind);
        matched = (kind == SNAP_LEFT || kind == SNAP_RIGHT || kind == SNAP_CENTER) ? x : y;
        return b;
    };

    if (objects) {
        bool straightened = false;
        // Cords take part in patching view alone. A match there settles the horizontal position,
        // and the edge tests for that axis are skipped.
        if (!pc->getPresentation()) {
            jpatcher_snapobjecttoconnection(p, reinterpret_cast<t_jbox*>(reference), nExcluded, excluded.data(),
                                            (flags & 4) ? 3 : 1, move ? 1 : 0, tolerance, &connector, &boxX, &boxY,
                                            &isDestination, &otherX, &otherY);
            if (connector >= 0) {
                straightened = true;
                // The distance the inlet or outlet has to travel for the cord to run straight. A
                // move shifts the box by just that much; sizing has to convert it into a shift of
                // the dragged edge.
                const double d = otherX - boxX;
                const auto k = static_cast<double>(connector);
                auto* jb = reinterpret_cast<t_jbox*>(reference);
                const double n = static_cast<double>(isDestination ? jbox_numinlets(jb) : jbox_numoutlets(jb));
                if (move)
                    X += d;
                else if (flags & 4) {
                    // The connectors are taken as evenly spread across the width, so connector k
                    // follows the right edge by k / (n - 1) of its shift. For the middle one of
                    // three, d = 2 needs an edge shift of 4. Connector 0 sits at the left and does
                    // not react to the right edge.
                    if (k != 0)
                        R += d * (n - 1) / k;
                } else if (n - 1 - k != 0) {
                    // Seen from the left edge, connector k follows by (n - 1 - k) / (n - 1), so
                    // the middle one of three again needs twice the distance. The last connector
                    // stays put, and without this test there would be a division by 0.
                    X += d * (n - 1) / (n - 1 - k);
                }
            }
        }
        double m = 0;
        if (!straightened) {
            // The first match wins: centre, left edge, right edge, and then the near boxes at the
            // snap margin. In a move, a match of the right edge is turned into a shift of X: with
            // X = 100, R = 150 and a match at 152, X becomes 102.
            if ((flags & 1) && (xTarget = snap(SNAP_CENTER, CX, CY, false, m)))
                X += m - CX;
            else if ((flags & 1) && (xTarget = snap(SNAP_LEFT, X, Y, false, m)))
                X = m;
            else if ((xTarget = snap(SNAP_RIGHT, R, B, false, m)))
                (move ? X : R) = move ? X + m - R : m;
            else if ((xTarget = snap(SNAP_RIGHT, X, Y, true, m)))
                X = m + margin;
            else if ((xTarget = snap(SNAP_LEFT, R, B, true, m)))
                (move ? X : R) = move ? X + m - R - margin : m - margin;
            // Holds the coordinate of the matched edge, not the box's new edge, which can lie a
            // margin away. It is used only if xTarget is set.
            guideX = m;
        }
        // The vertical tests follow the same order but run even when a cord was straightened, as
        // that settles the horizontal axis alone.
        if ((flags & 2) && (yTarget = snap(SNAP_MIDDLE, CX, CY, false, m)))
            Y += m - CY;
        else if ((flags & 2) && (yTarget = snap(SNAP_TOP, X, Y, false, m)))
            Y = m;
        else if ((yTarget = snap(SNAP_BOTTOM, R, B, false, m)))
            (move ? Y : B) = move ? Y + m - B : m;
        else if ((yTarget = snap(SNAP_BOTTOM, X, Y, true, m)))
            Y = m + margin;
        else if ((yTarget = snap(SNAP_TOP, R, B, true, m)))
            (move ? Y : B) = move ? Y + m - B - margin : m - margin;
        guideY = m;
    }
    // The grid fills in the axes on which no object matched, so a box aligned with another is not
    // pulled away from it again.
    if (grid) {
        double gx1 = X, gy1 = Y, gx2 = R, gy2 = B;
        jpatcher_snappointtogrid(p, &gx1, &gy1);
        jpatcher_snappointtogrid(p, &gx2, &gy2);
        if (connector < 0 && !xTarget)
            X = gx1, R = gx2;
        if (!yTarget)
            Y = gy1, B = gy2;
    }

    // The tests above can change edges that the gesture does not move, so those go back to where
    // they were. Sizing by the right edge thus keeps the left, top and bottom in place.
    if (!(flags & 1))
        X = X0;
    if (!(flags & 2))
        Y = Y0;
    if (!(flags & 4))
        R = R0;
    if (!(flags & 8))
        B = B0;
    double dX = X - X0, dY = Y - Y0, dR = R - R0, dB = B - B0;
    // A move shifts both edges of an axis by the same amount, so the size does not change.
    // movedBox allows only X and Y, which leaves dR at 0: with dX = 3 both become 3, and dW below
    // is 0.
    if (move) {
        dX = dR = dR >= std::abs(dX) ? dR : dX;
        dY = dB = dB >= std::abs(dY) ? dB : dY;
    }

    const double left = rr.x + dX, top = rr.y + dY, right = R0 + dR, bottom = B0 + dB;
    // The line is drawn along the straightened cord, from its upper to its lower end. The gap at
    // each end is 4 units from a distance of 14 on, 2 at a distance of 10 and 0 at 6 or less. boxY
    // dates from before the snap, so dY is added. A cord running upwards gets no line.
    if (connector >= 0) {
        const double a = boxY + dY, c = otherY;
        const double off = std::abs(a - c) >= 14 ? 4.0 : std::max(0.0, (std::abs(a - c) - 6) / 2);
        const double from = isDestination ? c + off : a + off;
        const double to = isDestination ? a - off : c - off;
        if (to > from)
            lineGuide = std::make_unique<AlignmentGuideComponent>(*pc, otherX + 4, from, otherX + 4, to);
    }
    // The line reaches over both the matched box and the reference box at its snapped position. It
    // cannot replace the cord's line, because xTarget stays null when a cord was straightened.
    if (xTarget) {
        const t_rect t = rect_in_view(*pc, reinterpret_cast<object*>(xTarget));
        lineGuide = std::make_unique<AlignmentGuideComponent>(*pc, guideX, std::min(t.y, top), guideX,
                                                              std::max(t.y + t.height, bottom));
    }
    if (yTarget) {
        const t_rect t = rect_in_view(*pc, reinterpret_cast<object*>(yTarget));
        horizontalGuideLine = std::make_unique<AlignmentGuideComponent>(*pc, std::min(t.x, left), guideY,
                                                                        std::max(t.x + t.width, right), guideY);
    }

    // The guides are already made at this point, so a call that is not interactive shows them
    // without changing a box. Shifts adding up to 0.5 or less are not worth a change either.
    if (!interactive || std::abs(dX) + std::abs(dY) + std::abs(dR) + std::abs(dB) <= 0.5)
        return;
    // The change in size is what the far edge shifts beyond the near one. If the left edge goes 4
    // to the left and the right stays, dX is -4 and dW is 4.
    const double dW = dR - dX, dH = dB - dY;
    const bool integers = object_attr_getlong(p, gensym("integercoordinates")) != 0;
    symbol* which = gesture_rect_attr(*pc);
    for (object* box : boxes) {
        t_rect r{};
        // A box that cannot give its rectangle for this view is left out; the others still snap.
        if (jbox_get_rect_for_sym(box, which, &r) != 0)
            continue;
        r = snapped_rect(box, r, dX, dY, dW, dH);
        if (integers)
            r = {round_half_away_from_zero(r.x), round_half_away_from_zero(r.y),
                 round_half_away_from_zero(r.width), round_half_away_from_zero(r.height)};
        juce::Component* c = pc->getBoxComponent(box);
        // A recorded start font size means that sizeOneBox has scaled this box's font in the
        // gesture, so the snapped rectangle is set in the same way, and font and box go on
        // matching.
        if (c && !c->getProperties()[PatcherComponent::PROP_START_FONTSIZE].isVoid())
            jbox_setrect_scalefontsize(reinterpret_cast<t_jbox*>(box), which, &r);
        else
            jbox_set_rect_for_sym(box, which, &r);
    }
}

// Picks the box whose edges are to snap, snaps all the moving boxes along with it, and then shows
// how far it went.
void SizingPatcherComponentListener::movedBox(Component*)
{
    PatcherComponent* pc = owner();
    const std::vector<object*> boxes = moving_boxes(*pc);
    if (boxes.empty())
        return;
    const juce::Rectangle<double> span = boxes_span(*pc, boxes);
    object* reference = boxes.front();
    if (interactive) {
        auto* hover = as_box_component(pc->mouseDownComponent.getComponent());
        if (!hover)
            return;
        // The box under the press leads if it is selected. Otherwise the moving box nearest to the
        // top left corner of their common span does, and the first one stands in if none is found.
        if (hover->isSelected()) {
            reference = hover->getObject();
        } else {
            std::vector<atom> list = box_atoms(boxes);
            t_jbox* nearest = nullptr;
            jpatcher_nearestbox(pc->getPatcher(), reinterpret_cast<object*>(pc->getPatcherView()),
                                t_atom_long(list.size()), list.data(), &nearest, span.getX(), span.getY());
            if (nearest)
                reference = reinterpret_cast<object*>(nearest);
        }
    }
    // 19 is 16 + 2 + 1: a move in which X and Y may change.
    snapBoxes(boxes, reference, 19);
    if (!interactive)
        return;
    // Read again after snapping, so the readout tells where the box ended up and not where the
    // mouse asked for it.
    const t_rect r = rect_in_view(*pc, reference);
    juce::Component* c = pc->getBoxComponent(reference);
    const double x0 = start_property(c, PatcherComponent::PROP_START_X, 0), y0 = start_property(c, PatcherComponent::PROP_START_Y, 0);
    // The casts cut towards zero, so a shift of 3.7 shows as 3 and one of -3.7 as -3.
    const Readout out = move_readout(boxes.size(), description_of(reference), int(r.x - x0), int(r.y - y0), int(r.x),
                                     int(r.y));
    showReadout(boxes_span(*pc, boxes), out.title, out.text);
}

// Snaps the edges that the sizing mode moves and then shows the new size. The pressed box leads if
// it is among those being sized; otherwise the first one does.
void SizingPatcherComponentListener::sizedBox(Component*)
{
    PatcherComponent* pc = owner();
    const std::vector<object*> boxes = moving_boxes(*pc);
    if (boxes.empty())
        return;
    object* reference = boxes.front();
    if (auto* hover = as_box_component(pc->mouseDownComponent.getComponent()))
        if (std::find(boxes.begin(), boxes.end(), hover->getObject()) != boxes.end())
            reference = hover->getObject();
    const long mode = pc->sizingMode;
    // The mode becomes one bit per moved edge, so dragging the bottom right corner gives 4 + 8 =
    // 12. Bit 16 is left out, which makes snapBoxes change edges one by one instead of shifting
    // whole boxes.
    const long flags = (mode_moves_left(mode) ? 1 : 0) | (mode_moves_top(mode) ? 2 : 0) |
                       (mode_moves_right(mode) ? 4 : 0) | (mode_moves_bottom(mode) ? 8 : 0);
    snapBoxes(boxes, reference, flags);
    // The numbers shown are those of the first box, even if another one led the snapping, while
    // the readout is placed by the span of all the boxes.
    object* first = boxes.front();
    const t_rect r = rect_in_view(*pc, first);
    juce::Component* c = pc->getBoxComponent(first);
    const double w0 = start_property(c, PatcherComponent::PROP_START_WIDTH, 0);
    const double h0 = start_property(c, PatcherComponent::PROP_START_HEIGHT, 0);
    const Readout out = size_readout(boxes.size(), jbox_get_growboth(first) != 0, description_of(first),
                                     int(r.width - w0), int(r.height - h0), int(r.width), int(r.height));
    showReadout(boxes_span(*pc, boxes), out.title, out.text);
}

}  // namespace kiv::patcherview
