// Arcs and pie segments. Angles run from the positive x axis towards the positive y axis;
// JUCE counts them clockwise from the top, a quarter turn further.
#include <algorithm>
#include <cmath>

#include "context/context.h"
#include "path/path.h"

using namespace kiv::graphics;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kQuarter = kTwoPi / 4;
// JUCE walks an arc in float steps of 0.05 radians: far from zero the steps stop adding up, so
// arcs start within half a turn of zero and sweep at most this much (256 turns of 126 steps).
constexpr double kLongestSweep = kTwoPi * 256;

// Angles that are not finite give no arc.
bool finite(double a1, double a2)
{
    return std::isfinite(a1) && std::isfinite(a2);
}

// The end of a sweep from a1 upwards (or downwards) to a2: a2 moved by whole turns to that side
// of a1, as adding or subtracting one turn at a time would, and then kept within `most` of a1
// (0: no limit).
double sweep_end(double a1, double a2, bool up, double most)
{
    if (up && a1 > a2)
        a2 += kTwoPi * std::ceil((a1 - a2) / kTwoPi);
    else if (!up && a1 < a2)
        a2 -= kTwoPi * std::ceil((a2 - a1) / kTwoPi);
    if (most > 0 && std::abs(a2 - a1) > most)
        a2 = up ? a1 + most : a1 - most;
    return a2;
}

// The arc of the ellipse in the box from a1 towards a2 in user coordinates, joined to the path.
void add_arc(t_jgraphics* g, double x, double y, double w, double h, double a1, double a2, bool up, double most)
{
    if (!finite(a1, a2))
        return;
    const double sweep = std::clamp(sweep_end(a1, a2, up, most) - a1, -kLongestSweep, kLongestSweep);
    const double start = std::remainder(a1, kTwoPi);  // the same point, near zero
    juce::Path arc;
    arc.addArc(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
               static_cast<float>(start + kQuarter), static_cast<float>(start + sweep + kQuarter), true);
    append_user_shape(g, arc, true);
}

}  // namespace

void jgraphics_arc(t_jgraphics* g, double x, double y, double radius, double angle1, double angle2)
{
    add_arc(g, x - radius, y - radius, 2 * radius, 2 * radius, angle1, angle2, true, 0);
}

void jgraphics_arc_negative(t_jgraphics* g, double x, double y, double radius, double angle1, double angle2)
{
    add_arc(g, x - radius, y - radius, 2 * radius, 2 * radius, angle1, angle2, false, kTwoPi);
}

void jgraphics_ovalarc(t_jgraphics* g, double xc, double yc, double radiusx, double radiusy, double angle1,
                       double angle2)
{
    add_arc(g, xc - radiusx, yc - radiusy, 2 * radiusx, 2 * radiusy, angle1, angle2, true, kTwoPi);
}

void jgraphics_piesegment(t_jgraphics* g, double xc, double yc, double radius, double angle1, double angle2,
                          double innercircleproportionalsize)
{
    if (!finite(angle1, angle2))
        return;
    const double sweep = sweep_end(angle1, angle2, true, 7.853981633974483) - angle1;
    const double start = std::remainder(angle1, kTwoPi);
    juce::Path segment;
    segment.addPieSegment(static_cast<float>(xc - radius), static_cast<float>(yc - radius),
                          static_cast<float>(2 * radius), static_cast<float>(2 * radius),
                          static_cast<float>(start + kQuarter), static_cast<float>(start + sweep + kQuarter),
                          static_cast<float>(innercircleproportionalsize));
    append_user_shape(g, segment);
}
