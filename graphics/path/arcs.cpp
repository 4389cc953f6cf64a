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
// JUCE steps along an arc in float: far from zero the steps stop adding up, and a sweep of
// this many turns is already a hundred thousand steps per turn drawn over itself.
constexpr double kLongestSweep = kTwoPi * 256;

// Moves a2 by whole turns until it lies at or above a1 (up) or at or below it (down), as
// adding or subtracting one turn at a time would.
double normalised_end(double a1, double a2, bool up)
{
    if (up && a1 > a2)
        a2 += kTwoPi * std::ceil((a1 - a2) / kTwoPi);
    else if (!up && a1 < a2)
        a2 -= kTwoPi * std::ceil((a2 - a1) / kTwoPi);
    return a2;
}

// Angles that are not finite give no arc.
bool finite(double a1, double a2)
{
    return std::isfinite(a1) && std::isfinite(a2);
}

// The arc of the ellipse in the box from a1 to a2 in user coordinates, joined to the path.
void add_arc(t_jgraphics* g, double x, double y, double w, double h, double a1, double a2)
{
    const double sweep = std::clamp(a2 - a1, -kLongestSweep, kLongestSweep);
    const double start = std::remainder(a1, kTwoPi);  // the same point, near zero
    juce::Path arc;
    arc.addArc(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
               static_cast<float>(start + kQuarter), static_cast<float>(start + sweep + kQuarter), true);
    append_user_shape(g, arc, true);
}

}  // namespace

void jgraphics_arc(t_jgraphics* g, double x, double y, double radius, double angle1, double angle2)
{
    if (finite(angle1, angle2))
        add_arc(g, x - radius, y - radius, 2 * radius, 2 * radius, angle1, normalised_end(angle1, angle2, true));
}

void jgraphics_arc_negative(t_jgraphics* g, double x, double y, double radius, double angle1, double angle2)
{
    if (!finite(angle1, angle2))
        return;
    double a2 = normalised_end(angle1, angle2, false);
    if (angle1 - a2 > kTwoPi)
        a2 = angle1 - kTwoPi;
    add_arc(g, x - radius, y - radius, 2 * radius, 2 * radius, angle1, a2);
}

void jgraphics_ovalarc(t_jgraphics* g, double xc, double yc, double radiusx, double radiusy, double angle1,
                       double angle2)
{
    if (!finite(angle1, angle2))
        return;
    double a2 = normalised_end(angle1, angle2, true);
    if (a2 - angle1 > kTwoPi)
        a2 = angle1 + kTwoPi;
    add_arc(g, xc - radiusx, yc - radiusy, 2 * radiusx, 2 * radiusy, angle1, a2);
}

void jgraphics_piesegment(t_jgraphics* g, double xc, double yc, double radius, double angle1, double angle2,
                          double innercircleproportionalsize)
{
    if (!finite(angle1, angle2))
        return;
    double a2 = normalised_end(angle1, angle2, true);
    if (a2 - angle1 > 7.853981633974483)
        a2 = angle1 + 7.853981633974483;
    const double start = std::remainder(angle1, kTwoPi);
    juce::Path segment;
    segment.addPieSegment(static_cast<float>(xc - radius), static_cast<float>(yc - radius),
                          static_cast<float>(2 * radius), static_cast<float>(2 * radius),
                          static_cast<float>(start + kQuarter), static_cast<float>(start + (a2 - angle1) + kQuarter),
                          static_cast<float>(innercircleproportionalsize));
    append_user_shape(g, segment);
}
