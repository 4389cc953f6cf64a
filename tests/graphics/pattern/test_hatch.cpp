#include <gtest/gtest.h>

#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;

// Lines pixelstep wide, 2.5·pixelstep apart along the top, falling to the left at 45 degrees.
TEST(DiagonalLineFill, LinesStartEveryTwoAndAHalfStepsAlongTheTop)
{
    Canvas c(40, 20);
    jgraphics_move_to(c.g, 0, 18.5);  // whatever the path held is stroked with the first line
    jgraphics_line_to(c.g, 40, 18.5);
    jgraphics_diagonal_line_fill(c.g, 2, 0, 0, 40, 20);
    EXPECT_EQ(jgraphics_get_line_width(c.g), 1.0);  // the state comes back
    double x2 = 0;
    jgraphics_fill_extents(c.g, nullptr, nullptr, &x2, nullptr);
    EXPECT_EQ(x2, -1e9);  // and the path is empty
    // Line k runs from (5k, 0) to (5k - 20, 20): at row y it is centred on x = 5k - y.
    for (int x : {0, 5, 10, 15, 35})
        EXPECT_GT(c.alpha(x, 0), 100) << x;
    EXPECT_GT(c.alpha(10 - 4, 4), 100);
    EXPECT_LT(c.alpha(8, 4), 40);  // between two lines
    EXPECT_EQ(c.alpha(4, 18), 255);  // the path held before
}

TEST(DiagonalLineFill, OriginMovesTheHatch)
{
    Canvas c(40, 20);
    jgraphics_diagonal_line_fill(c.g, 2, 2, 3, 40, 20);
    EXPECT_GT(c.alpha(2, 3), 100);
    EXPECT_EQ(c.alpha(0, 0), 0);
}

TEST(DiagonalLineFill, NothingForANonPositiveStepOrSize)
{
    struct Case {
        double step, w, h;
    };
    for (const Case& k : {Case{0, 10, 10}, Case{-1, 10, 10}, Case{1, 0, 10}, Case{1, 10, 0}, Case{1, -5, 10}}) {
        Canvas c(10, 10);
        jgraphics_diagonal_line_fill(c.g, k.step, 0, 0, k.w, k.h);
        EXPECT_EQ(c.column_coverage(2), 0.0);
    }
}

}  // namespace
