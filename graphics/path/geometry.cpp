// Point, rectangle and line geometry.
#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "kiv/jgraphics.h"

// Answers questions of containment, intersection and side from the values passed in, without a
// context or shared state. Edges are treated differently from test to test: jgraphics_ptinrect
// leaves out the right and bottom ones, and rectangles that only touch do not intersect, yet a
// contained rectangle may share edges with its container. The two rectangle tests answer -1 for
// yes and the others 1, so compare results with zero.
int jgraphics_ptinrect(t_pt p, t_rect r)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height ? 1 : 0;
}

int jgraphics_ptinroundedrect(t_pt p, t_rect r, double ovalwidth, double ovalheight)
{
    if (!jgraphics_ptinrect(p, r))
        return 0;
    // The bands clear of the corners; ovalwidth serves for both.
    if (r.width >= 2 * ovalwidth && p.x >= r.x + ovalwidth && p.x < r.x + ovalwidth + (r.width - 2 * ovalwidth))
        return 1;
    if (r.height >= 2 * ovalwidth && p.y >= r.y + ovalwidth && p.y < r.y + ovalwidth + (r.height - 2 * ovalwidth))
        return 1;
    // Only points that neither band settles get this far; the path decides them in single
    // precision.
    juce::Path rounded;
    rounded.addRoundedRectangle(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                                static_cast<float>(r.height), static_cast<float>(ovalwidth),
                                static_cast<float>(ovalheight));
    return rounded.contains(static_cast<float>(p.x), static_cast<float>(p.y)) ? 1 : 0;
}

int jgraphics_rectintersectsrect(t_rect* r1, t_rect* r2)
{
    return r2->x < r1->x + r1->width && r2->y < r1->y + r1->height && r1->x < r2->x + r2->width &&
                   r1->y < r2->y + r2->height && r1->width > 0 && r1->height > 0
               ? -1
               : 0;
}

int jgraphics_rectcontainsrect(t_rect* outer, t_rect* inner)
{
    return inner->x >= outer->x && inner->x + inner->width <= outer->x + outer->width && inner->y >= outer->y &&
                   inner->y + inner->height <= outer->y + outer->height
               ? -1
               : 0;
}

int jgraphics_line_intersects_rect(double linestartx, double linestarty, double lineendx, double lineendy, t_rect r,
                                   double* ix, double* iy)
{
    const juce::Line<float> line(static_cast<float>(linestartx), static_cast<float>(linestarty),
                                 static_cast<float>(lineendx), static_cast<float>(lineendy));
    const auto left = static_cast<float>(r.x), top = static_cast<float>(r.y);
    const auto right = static_cast<float>(r.x + r.width), bottom = static_cast<float>(r.y + r.height);
    // The order decides which crossing is reported: a line through the top and the left gives the
    // point on the top, even if it starts nearer the left. A line wholly inside crosses no edge
    // and gives 0.
    const juce::Line<float> edges[] = {
        {left, top, right, top}, {left, top, left, bottom}, {right, top, right, bottom}, {left, bottom, right, bottom}};
    juce::Point<float> at;
    int hit = 0;
    for (const juce::Line<float>& edge : edges)
        if (line.intersects(edge, at)) {
            hit = 1;
            break;
        }
    // Written without a hit too, so the point counts only when the result is 1.
    if (ix != nullptr)
        *ix = at.x;
    if (iy != nullptr)
        *iy = at.y;
    return hit;
}

int jgraphics_points_on_same_side_of_line(t_pt a, t_pt b, t_pt p1, t_pt p2)
{
    // The sign tells the side. For p1 0,0 and p2 10,0 it is 10 * q.y, so points at y 1 and 2 give
    // 10 * 20 > 0. A point on the line gives 0 and shares no side.
    const auto side = [&](t_pt q) { return (p1.y - p2.y) * (q.x - p1.x) + (p2.x - p1.x) * (q.y - p1.y); };
    return side(a) * side(b) > 0 ? 1 : 0;
}

long jgraphics_round(double d)
{
    // The nudge lifts values just short of a half, so 2.49999999 gives 3; it also takes -2.5 to
    // -2.
    return std::lround(d + 1.5e-8);
}
