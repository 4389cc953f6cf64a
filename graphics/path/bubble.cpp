// Speech bubble: a rounded rectangle with a pointer from one side to a tip, in single precision.
#include <algorithm>

#include "path/path.h"

using namespace kiv::graphics;

// Walks the outline of the body clockwise from the left end of the top edge, detours through the
// tip on the chosen side, and appends the closed shape to the current path through the user
// transform. Each corner arc continues the open sub-path, so edges and corners have to come in
// this order.
void jgraphics_bubble(t_jgraphics* g, double bodyx, double bodyy, double bodywidth, double bodyheight,
                      double cornersize, double arrowtipx, double arrowtipy, t_jgraphics_bubble_side whichside,
                      double arrowedgeprop, double arrowwidth)
{
    const auto x = static_cast<float>(bodyx), y = static_cast<float>(bodyy);
    const auto w = static_cast<float>(bodywidth), h = static_cast<float>(bodyheight);
    // The negated form also turns away sizes that are NaN.
    if (!(w > 1 && h > 1))
        return;
    constexpr float kPi = 3.14159265f;
    const auto prop = static_cast<float>(arrowedgeprop);
    const auto arrow = static_cast<float>(arrowwidth);
    // Limited to half of each side, so that neighbouring corners cannot overlap.
    const float s = std::min({static_cast<float>(cornersize), w / 2, h / 2});
    const float t = 2 * s;
    const float bw = std::min(w - t, arrow);
    // The base slides along the straight part between the corners. With w 100, s 10, arrow 20 and
    // prop 0.5 this is x + 10 + (100 - 20 - 20) * 0.5 = x + 40, which centres it.
    const float bx = x + s + std::max(0.0f, (w - bw - t) * prop);
    const float bh = std::min(h - t, arrow);
    const float by = y + s + std::max(0.0f, (h - bh - t) * prop);
    const juce::Point<float> tip(static_cast<float>(arrowtipx), static_cast<float>(arrowtipy));
    const int side = static_cast<int>(whichside);

    juce::Path shape;
    shape.startNewSubPath(x + s, y);
    if (side == JGRAPHICS_BUBBLE_SIDE_TOP) {
        shape.lineTo(bx, y);
        shape.lineTo(tip);
        shape.lineTo(bx + bw, y);
    }
    shape.lineTo(x + w - s, y);
    if (s > 0)
        shape.addArc(x + w - t, y, t, t, 0, kPi / 2);
    if (side == JGRAPHICS_BUBBLE_SIDE_RIGHT) {
        shape.lineTo(x + w, by);
        shape.lineTo(tip);
        shape.lineTo(x + w, by + bh);
    }
    shape.lineTo(x + w, y + h - s);
    if (s > 0)
        shape.addArc(x + w - t, y + h - t, t, t, kPi / 2, kPi);
    if (side == JGRAPHICS_BUBBLE_SIDE_BOTTOM) {
        // This edge runs from right to left, so the base is entered at its far end.
        shape.lineTo(bx + bw, y + h);
        shape.lineTo(tip);
        shape.lineTo(bx, y + h);
    }
    shape.lineTo(x + s, y + h);
    if (s > 0)
        shape.addArc(x, y + h - t, t, t, kPi, 1.5f * kPi);
    if (side == JGRAPHICS_BUBBLE_SIDE_LEFT) {
        shape.lineTo(x, by + bh);
        shape.lineTo(tip);
        shape.lineTo(x, by);
    }
    shape.lineTo(x, y + s);
    if (s > 0)
        shape.addArc(x, y, t, t, 1.5f * kPi, 2 * kPi);
    shape.closeSubPath();
    append_user_shape(g, shape);
}
