/*
 * Checks questions asked of the current path: its bounds, whether a point is in its fill and
 * whether a line crosses it. Points are stored through the matrix in force when they are added,
 * and answers use the matrix in force at the query, so changing it in between changes the numbers
 * but not the shape.
 */
#include <gtest/gtest.h>

#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;

TEST(FillExtents, EmptyPathGivesTheSentinelsMappedToUserCoordinates)
{
    Canvas c(4, 4);
    double x1, y1, x2, y2;
    jgraphics_fill_extents(c.g, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 1e9);
    EXPECT_EQ(y1, 1e9);
    EXPECT_EQ(x2, -1e9);
    EXPECT_EQ(y2, -1e9);

    jgraphics_scale(c.g, 2, 4);
    jgraphics_fill_extents(c.g, &x1, &y1, &x2, &y2);
    // The sentinels go through the inverse matrix: 1e9 / 2 = 5e8 across and 1e9 / 4 = 2.5e8 down.
    EXPECT_DOUBLE_EQ(x1, 5e8);
    EXPECT_DOUBLE_EQ(y1, 2.5e8);
    EXPECT_DOUBLE_EQ(x2, -5e8);
    EXPECT_DOUBLE_EQ(y2, -2.5e8);
}

TEST(FillExtents, BoundsOfTheFlattenedPathInUserCoordinates)
{
    Canvas c(4, 4);
    jgraphics_translate(c.g, 100, 0);
    jgraphics_rectangle(c.g, 2, 3, 10, 20);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    jgraphics_fill_extents(c.g, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, 2, 1e-4);
    EXPECT_NEAR(y1, 3, 1e-4);
    EXPECT_NEAR(x2, 12, 1e-4);
    EXPECT_NEAR(y2, 23, 1e-4);
    // Outputs not given are skipped.
    jgraphics_fill_extents(c.g, nullptr, &y1, nullptr, nullptr);
    EXPECT_NEAR(y1, 3, 1e-4);
}

TEST(PathQueries, HitTestsTakeUserCoordinates)
{
    Canvas c(4, 4);
    jgraphics_scale(c.g, 2, 2);
    jgraphics_rectangle(c.g, 10, 10, 10, 10);  // base 20..40
    jgraphics_identity_matrix(c.g);
    EXPECT_EQ(jgraphics_in_fill(c.g, 30, 30), 1);
    EXPECT_EQ(jgraphics_in_fill(c.g, 15, 15), 0);
    jgraphics_scale(c.g, 2, 2);
    // 15 now maps to 30 in base coordinates, inside 20..40.
    EXPECT_EQ(jgraphics_in_fill(c.g, 15, 15), 1);
    EXPECT_EQ(jgraphics_path_intersects_line(c.g, 0, 15, 30, 15), 1);
    // y 5 maps to base 10, above the rectangle.
    EXPECT_EQ(jgraphics_path_intersects_line(c.g, 0, 5, 30, 5), 0);
}

}  // namespace
