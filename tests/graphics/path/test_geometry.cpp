/*
 * Checks the geometry helpers that work on plain points, rectangles and numbers, with no context
 * or surface. Rectangles are given as position and size, so the far edges have to be added up when
 * reading the cases. The results differ in form: the point and line tests answer 1, while
 * rectangle overlap and containment answer -1 for true.
 */
#include <gtest/gtest.h>

#include "kiv/jgraphics.h"

namespace {

TEST(Geometry, PointInRectIncludesLeftAndTopEdgesOnly)
{
    // Spans x from 10 to 40 and y from 20 to 60; x = 40 and y = 60 are already outside.
    const t_rect r = {10, 20, 30, 40};
    struct Case {
        t_pt p;
        int inside;
    };
    for (const Case& k : {Case{{10, 20}, 1}, Case{{39.9, 59.9}, 1}, Case{{40, 30}, 0}, Case{{20, 60}, 0},
                          Case{{9.99, 30}, 0}, Case{{20, 19.99}, 0}})
        EXPECT_EQ(jgraphics_ptinrect(k.p, r), k.inside) << k.p.x << "," << k.p.y;
}

TEST(Geometry, PointInRoundedRectLeavesTheCornersOut)
{
    const t_rect r = {0, 0, 100, 50};
    struct Case {
        t_pt p;
        int inside;
    };
    // Points half a unit in from a corner are cut off by the rounding, while (5, 5) is far enough
    // in. The right edge, x = 100, is outside as for a plain rectangle.
    for (const Case& k : {Case{{50, 0}, 1}, Case{{0, 25}, 1}, Case{{0.5, 0.5}, 0}, Case{{99.5, 49.5}, 0},
                          Case{{5, 5}, 1}, Case{{100, 25}, 0}})
        EXPECT_EQ(jgraphics_ptinroundedrect(k.p, r, 10, 10), k.inside) << k.p.x << "," << k.p.y;
}

TEST(Geometry, RectangleOverlapAndContainment)
{
    // The third rectangle starts at x = 10, just where the first ends: a shared edge is no
    // overlap. The fourth ends on the far edges of the first and still counts as contained.
    t_rect a = {0, 0, 10, 10}, b = {5, 5, 10, 10}, touching = {10, 0, 5, 5}, inside = {2, 2, 8, 8};
    t_rect empty = {0, 0, 0, 10};
    EXPECT_EQ(jgraphics_rectintersectsrect(&a, &b), -1);
    EXPECT_EQ(jgraphics_rectintersectsrect(&a, &touching), 0);
    EXPECT_EQ(jgraphics_rectintersectsrect(&empty, &a), 0);
    EXPECT_EQ(jgraphics_rectcontainsrect(&a, &inside), -1);
    EXPECT_EQ(jgraphics_rectcontainsrect(&a, &a), -1);
    EXPECT_EQ(jgraphics_rectcontainsrect(&a, &b), 0);
}

TEST(Geometry, LineAgainstRectangleEdges)
{
    const t_rect r = {0, 0, 10, 10};
    double x = -1, y = -1;
    // Crossing the left edge (the top is tested first and missed).
    EXPECT_EQ(jgraphics_line_intersects_rect(-5, 5, 5, 5, r, &x, &y), 1);
    EXPECT_NEAR(x, 0, 1e-5);
    EXPECT_NEAR(y, 5, 1e-5);
    EXPECT_EQ(jgraphics_line_intersects_rect(5, -5, 5, 5, r, &x, &y), 1);
    EXPECT_NEAR(y, 0, 1e-5);
    // A miss still reports what the last edge (the bottom) gave.
    EXPECT_EQ(jgraphics_line_intersects_rect(2, 2, 8, 8, r, nullptr, nullptr), 0);
    // Reset so that the values checked below can only come from this call. The segment from (2, 2)
    // to (8, 8) stays inside, but its line extended meets the bottom edge at (10, 10).
    x = y = -1;
    EXPECT_EQ(jgraphics_line_intersects_rect(2, 2, 8, 8, r, &x, &y), 0);
    EXPECT_NEAR(x, 10, 1e-5);
    EXPECT_NEAR(y, 10, 1e-5);
}

TEST(Geometry, SameSideIsStrict)
{
    const t_pt p1 = {0, 0}, p2 = {10, 0};
    EXPECT_EQ(jgraphics_points_on_same_side_of_line({1, 1}, {5, 3}, p1, p2), 1);
    EXPECT_EQ(jgraphics_points_on_same_side_of_line({1, -1}, {5, -3}, p1, p2), 1);
    EXPECT_EQ(jgraphics_points_on_same_side_of_line({1, 1}, {5, -3}, p1, p2), 0);
    EXPECT_EQ(jgraphics_points_on_same_side_of_line({1, 0}, {5, 3}, p1, p2), 0);
    // Points on the line belong to neither side, even beyond its ends: (20, 0) lies past p2.
    EXPECT_EQ(jgraphics_points_on_same_side_of_line({1, 1}, {20, 0}, p1, p2), 0);
}

TEST(Geometry, RoundTakesHalvesUp)
{
    struct Case {
        double in;
        long out;
    };
    // Halves go towards positive infinity, so -2.5 gives -2 and not -3. A value 1e-8 below a half
    // still counts as a half, while 2.4999 does not. The last case is the largest signed 32-bit
    // value, which must not overflow.
    for (const Case& k : {Case{2.5, 3}, Case{-2.5, -2}, Case{2.4999, 2}, Case{0.5 - 1e-8, 1}, Case{-0.6, -1},
                          Case{2147483647.0, 2147483647L}})
        EXPECT_EQ(jgraphics_round(k.in), k.out) << k.in;
}

}  // namespace
