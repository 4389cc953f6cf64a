// Choosing where pending cords would land: boxes near the pointer, ahead of its motion, that
// can take the connection, on the side of the source the pointer is on; then the nearest port.
#include "gestures/connect_target.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jhittest.h"
#include "kiv/jmarks.h"
#include "kiv/jpatchline.h"
#include "kiv/jsnapping.h"
#include "kiv/jtree.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {
namespace {

// The cast is unchecked, so callers must pass a patchline object.
t_jpatchline* cord(object* line)
{
    return reinterpret_cast<t_jpatchline*>(line);
}

// The box at the end that stays plugged in: box1, the source, for cords drawn from an outlet, and
// box2, the destination, for cords drawn from an inlet. Callers test the result for null.
t_jbox* fixed_box(object* line, bool fromOutlet)
{
    return fromOutlet ? cord(line)->box1 : cord(line)->box2;
}

long fixed_index(object* line, bool fromOutlet)
{
    return fromOutlet ? cord(line)->outletnum : cord(line)->inletnum;
}

// With n at 0 the range is empty and the answer is false.
bool holds(const atom* boxes, t_atom_long n, t_jbox* b)
{
    return std::any_of(boxes, boxes + n, [b](const atom& a) { return atom_getobj(&a) == b; });
}

// Keeps the boxes ahead of the pointer's motion: between two rays from a point just behind the
// pointer, reaching 200 units to either side and slightly forward.
void keep_ahead_of_motion(t_jpatcher* p, object* view, t_jbox* source, long index, bool fromOutlet,
                          const std::vector<juce::Point<double>>& history, t_atom_long* n, atom* boxes)
{
    // One position shows no motion, so the candidates stay unfiltered.
    if (history.size() < 2)
        return;
    const juce::Point<double> N = history.front(), O = history.back();
    const juce::Point<double> d = N - O;
    const double length = std::hypot(d.x, d.y);
    // Moves shorter than 4 units (16 is the square) give no dependable direction and leave the
    // list as it is. The test also keeps the division below away from zero.
    if (d.x * d.x + d.y * d.y < 16.0 || length < std::numeric_limits<float>::epsilon())
        return;
    const juce::Point<double> v = d / length;
    // The rays start 50 units behind the pointer for horizontal motion, 30 for vertical, and in
    // between by the squared parts of the unit vector: v = (0.6, 0.8) gives 18 + 19.2 = 37.2.
    const juce::Point<double> B = N - v * (50.0 * v.x * v.x + 30.0 * v.y * v.y);
    const juce::Point<double> F = B + v * 200.0;
    const juce::Point<double> side(-v.y, v.x);
    // For a pointer that moved right from (0, 0) to (100, 0), B is (50, 0), F is (250, 0), and the
    // ray ends are (70, 200) and (70, -200).
    const juce::Point<double> P1 = B + v * 20.0 + side * 200.0;
    const juce::Point<double> P2 = B + v * 20.0 - side * 200.0;
    const double points[10] = {F.x, F.y, B.x, B.y, P1.x, P1.y, B.x, B.y, P2.x, P2.y};
    if (fromOutlet)
        jpatcher_hasconnectableinletbetweenlines(p, view, source, index, n, boxes, points);
    else
        jpatcher_hasconnectableoutletbetweenlines(p, view, source, index, n, boxes, points);
}

}  // namespace

// Narrows the boxes near the pointer filter by filter, takes the nearest port among those left,
// then checks that port for each pending cord. The first cord alone supplies the source box and
// port used for the motion and side tests.
ConnectTarget choose_connect_target(t_jpatcher* p, object* view, const ConnectState& s, bool segmented,
                                    const std::vector<juce::Point<double>>& history, double x, double y)
{
    ConnectTarget none;
    if (s.pendingLines.empty() || !p)
        return none;
    const bool fromOutlet = s.connectingFromOutlet;
    object* first = s.pendingLines.front();
    t_jbox* source = fixed_box(first, fromOutlet);
    t_hittestresult code = HitTestNone;
    t_jbox* hit = nullptr;
    if (source) {
        t_atom_long hitIndex = 0;
        jpatcher_hittest(p, view, &code, &hit, &hitIndex, x, y);
        // Over the source box itself no port is looked for; the box is returned as plain content.
        if (hit == source)
            return {HitTestContent, reinterpret_cast<object*>(source), 0};
    }
    // Without a target the result still carries what the pointer is over.
    none.part = source ? code : 0;

    t_atom_long n = 0;
    atom* boxes = nullptr;
    if (jpatcher_getboxes(p, &n, &boxes) != 0 || !boxes)
        return none;
    // A segmented cord needs the pointer practically on the box, while otherwise boxes up to 100
    // units away on each axis count: a pointer at (300, 120) searches from (200, 20) to (400,
    // 220).
    t_rect near = segmented ? t_rect{x - 1, y - 1, 2, 2} : t_rect{x - 100, y - 100, 200, 200};
    jpatcher_rectintersectsboxrect(p, &near, gensym("patching_rect"), &n, boxes);
    if (source)
        keep_ahead_of_motion(p, view, source, fixed_index(first, fromOutlet), fromOutlet, history, &n, boxes);
    if (n > 0) {
        std::vector<atom> sources;
        for (object* line : s.pendingLines)
            if (t_jbox* b = fixed_box(line, fromOutlet)) {
                sources.emplace_back();
                atom_setobj(&sources.back(), b);
            }
        // The fixed boxes of all pending cords are excluded, not just the first one's, so that no
        // cord lands on a box another one comes from.
        jpatcher_excludeboxes(p, static_cast<t_atom_long>(sources.size()), sources.data(), &n, boxes);
        if (jpatcher_get_bglocked(reinterpret_cast<object*>(p))) {
            // Compacts the array in place; kept never passes i, so no entry is overwritten before
            // it is read.
            t_atom_long kept = 0;
            for (t_atom_long i = 0; i < n; ++i)
                if (!jbox_get_background(static_cast<object*>(atom_getobj(boxes + i))))
                    boxes[kept++] = boxes[i];
            n = kept;
        }
        // Each pass works on the list the previous one left, so a box has to suit every pending
        // cord to remain.
        for (object* line : s.pendingLines) {
            t_jbox* b = fixed_box(line, fromOutlet);
            if (!b)
                continue;
            if (fromOutlet)
                jpatcher_outletcanconnect(p, b, cord(line)->outletnum, &n, boxes);
            else
                jpatcher_inletcanconnect(p, b, cord(line)->inletnum, &n, boxes);
        }
    }
    if (n > 0 && source) {
        t_rect r{};
        jbox_get_rect_for_view(reinterpret_cast<object*>(source), view, &r);
        // The side is judged from the edge that carries the port: the bottom for outlets, the top
        // for inlets. With a source at y 100 and height 20, an outlet's reference is 120, so a
        // pointer at y 150 is below it.
        const double reference = fromOutlet ? r.y + r.height : r.y;
        const bool hitKept = hit && holds(boxes, n, hit);
        jpatcher_boxverticalposition(p, reference > y, fromOutlet, &n, boxes, reference);
        // A box directly under the pointer stays a candidate even on the other side of the source.
        // It was in the list before the side filter dropped it, so the array has room for it.
        if (hitKept && !holds(boxes, n, hit))
            atom_setobj(boxes + n++, hit);
    }
    ConnectTarget target = none;
    if (n > 0) {
        t_jbox* box = nullptr;
        t_atom_long index = -1;
        if (fromOutlet)
            jpatcher_nearestinlet(p, view, n, boxes, &box, &index, x, y);
        else
            jpatcher_nearestoutlet(p, view, n, boxes, &box, &index, x, y);
        for (object* line : s.pendingLines) {
            if (!box)
                break;
            // On a re-connect the cords keep their spacing: if the drag began at port 1 and
            // another cord sat at port 2, a target index of 3 puts them at 3 and 4. One cord that
            // cannot connect rejects the whole target.
            const long shifted = index + s.shiftOf(line);
            const bool ok = fromOutlet
                                ? shifted >= 0 && cord(line)->outletnum >= 0 &&
                                      jbox_outletcanconnecttoinlet(box, cord(line)->box1, cord(line)->outletnum, shifted)
                                : shifted >= 0 && cord(line)->inletnum >= 0 &&
                                      jbox_outletcanconnecttoinlet(cord(line)->box2, box, shifted, cord(line)->inletnum);
            if (!ok)
                box = nullptr;
        }
        // The index is the unshifted one; a cord's own port is this plus shiftOf for that cord.
        if (box)
            target = {fromOutlet ? HitTestInlet : HitTestOutlet, reinterpret_cast<object*>(box), index};
    }
    // The fetched array is freed here, so nothing after the fetch may return early.
    sysmem_freeptr(boxes);
    return target;
}

}  // namespace kiv::patcherview
