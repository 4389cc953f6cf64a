/*
 * Checks the ready-made shapes: rectangles, ovals, triangles and speech bubbles. Straight edges
 * are found by turning the path into segments with lines_of and searching these with has_line, so
 * a test need not know how corners are split into curves. Where coverage matters more than
 * structure, the shape is filled and single pixels are read. Some expected values rest on the
 * direction in which an outline is drawn, which is clockwise on the screen.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/path/path_elements.h"
#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;
using kiv::test::elements_of;
using kiv::test::end_of;

// The line elements with the point each starts from.
struct Segment {
    float x0, y0, x1, y1;
};

// Curves are left out of the result, but their end still serves as the start of a line that
// follows. An edge made only by closing the subpath is not listed, as it has no line element.
std::vector<Segment> lines_of(t_jgraphics* g)
{
    std::vector<Segment> out;
    const auto e = elements_of(g);
    // Starts at 1 because a line needs the element before it for its starting point.
    for (size_t i = 1; i < e.size(); ++i)
        if (e[i].type == JGRAPHICS_PATH_LINETO) {
            const auto [x0, y0] = end_of(e[i - 1]);
            out.push_back({x0, y0, e[i].x1, e[i].y1});
        }
    return out;
}

// The direction counts: a segment with its ends swapped does not match.
bool has_line(const std::vector<Segment>& lines, Segment s, float tolerance = 1e-3f)
{
    return std::any_of(lines.begin(), lines.end(), [&](const Segment& l) {
        return std::abs(l.x0 - s.x0) < tolerance && std::abs(l.y0 - s.y0) < tolerance &&
               std::abs(l.x1 - s.x1) < tolerance && std::abs(l.y1 - s.y1) < tolerance;
    });
}

TEST(Rectangle, NegativeSizeCountsFromTheOtherSide)
{
    Canvas c(4, 4);
    // From 10 back by 5, so both axes span 5 to 10. The outline still starts at the top left and
    // runs the same way as with a positive size.
    jgraphics_rectangle(c.g, 10, 10, -5, -5);
    const auto e = elements_of(c.g);
    ASSERT_EQ(e.size(), 5u);
    const float expected[4][2] = {{5, 5}, {10, 5}, {10, 10}, {5, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].type, i == 0 ? JGRAPHICS_PATH_STARTNEWSUBPATH : JGRAPHICS_PATH_LINETO);
        EXPECT_EQ(e[i].x1, expected[i][0]) << i;
        EXPECT_EQ(e[i].y1, expected[i][1]) << i;
    }
    EXPECT_EQ(e[4].type, JGRAPHICS_PATH_CLOSEPATH);
}

TEST(Rectangle, RoundedHasStraightEdgesBetweenTheCorners)
{
    Canvas c(4, 4);
    // The last two values are the full size of the corner oval, so each corner takes 10 from an
    // edge: the top runs from 10 to 90 and the right side from 10 to 40.
    jgraphics_rectangle_rounded(c.g, 0, 0, 100, 50, 20, 20);
    const auto lines = lines_of(c.g);
    EXPECT_TRUE(has_line(lines, {10, 0, 90, 0}));
    EXPECT_TRUE(has_line(lines, {100, 10, 100, 40}));
    EXPECT_TRUE(has_line(lines, {90, 50, 10, 50}));
    EXPECT_EQ(elements_of(c.g).back().type, JGRAPHICS_PATH_CLOSEPATH);  // the left edge closes it

    Canvas filled(100, 50);
    jgraphics_rectangle_rounded(filled.g, 0, 0, 100, 50, 20, 20);
    jgraphics_fill(filled.g);
    EXPECT_EQ(filled.alpha(0, 0), 0);
    EXPECT_EQ(filled.alpha(50, 0), 255);
    EXPECT_EQ(filled.alpha(0, 25), 255);
    EXPECT_EQ(filled.alpha(99, 49), 0);
}

TEST(Rectangle, RoundedWithoutOvalIsPlainAndOvalsAreLimited)
{
    // One size of zero or less is enough to give square corners, even when the other is positive.
    for (auto [ow, oh] : {std::pair{0.0, 0.0}, std::pair{0.0, 8.0}, std::pair{8.0, -1.0}}) {
        Canvas plain(20, 20);
        jgraphics_rectangle_rounded(plain.g, 0, 0, 20, 20, ow, oh);
        jgraphics_fill(plain.g);
        EXPECT_GT(plain.alpha(0, 0), 250) << ow << "," << oh;
        EXPECT_GT(plain.alpha(19, 0), 250) << ow << "," << oh;
        EXPECT_GT(plain.alpha(19, 19), 250) << ow << "," << oh;
        EXPECT_GT(plain.alpha(0, 19), 250) << ow << "," << oh;
    }

    // Ovals larger than the rectangle make it an ellipse with no straight edges.
    Canvas round(20, 10);
    jgraphics_rectangle_rounded(round.g, 0, 0, 20, 10, 50, 50);
    // Short lines are allowed as part of a curve's approximation, and the loop also passes when
    // there are no lines at all.
    for (const Segment& s : lines_of(round.g))
        EXPECT_LT(std::hypot(s.x1 - s.x0, s.y1 - s.y0), 1.0f);
}

TEST(Ellipse, OvalIgnoresTheUserTransformAndEllipseFollowsIt)
{
    Canvas oval(4, 4), ellipse(4, 4);
    for (Canvas* c : {&oval, &ellipse})
        jgraphics_translate(c->g, 100, 0);
    jgraphics_oval(oval.g, 0, 0, 10, 10);
    jgraphics_ellipse(ellipse.g, 0, 0, 10, 10);
    // With the identity set again, both extents read in base coordinates, so the shift by 100
    // shows up in the ellipse and not in the oval.
    jgraphics_identity_matrix(oval.g);
    jgraphics_identity_matrix(ellipse.g);
    double x1, y1, x2, y2;
    jgraphics_fill_extents(oval.g, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, 0, 0.01);
    EXPECT_NEAR(x2, 10, 0.01);
    EXPECT_NEAR(y2, 10, 0.01);
    jgraphics_fill_extents(ellipse.g, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, 100, 0.01);
    EXPECT_NEAR(x2, 110, 0.01);
}

TEST(Triangle, ThreeCornersUnderTheTransform)
{
    Canvas c(40, 40);
    jgraphics_scale(c.g, 2, 2);
    jgraphics_triangle(c.g, 0, 0, 10, 0, 0, 10);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.alpha(2, 2), 255);
    // Scaling puts the corners at (0, 0), (20, 0) and (0, 20). This pixel would lie outside the
    // unscaled triangle, and (12, 12) is past the slanted side, where x + y = 20.
    EXPECT_EQ(c.alpha(15, 2), 255);
    EXPECT_EQ(c.alpha(12, 12), 0);
}

TEST(Bubble, PointerBaseSitsOnItsSide)
{
    Canvas c(4, 4);
    jgraphics_bubble(c.g, 0, 0, 100, 50, 8, 50, 70, JGRAPHICS_BUBBLE_SIDE_BOTTOM, 0.5, 20);
    const auto lines = lines_of(c.g);
    // The pointer base is 20 wide and centred at x = 50, so it spans 40 to 60. The bottom edge
    // runs from right to left: corner to 60, out to the tip at (50, 70), back to 40, then on to
    // the other corner.
    EXPECT_TRUE(has_line(lines, {92, 50, 60, 50}));
    EXPECT_TRUE(has_line(lines, {60, 50, 50, 70}));
    EXPECT_TRUE(has_line(lines, {50, 70, 40, 50}));
    EXPECT_TRUE(has_line(lines, {40, 50, 8, 50}));
}

TEST(Bubble, EachSideAndItsProportion)
{
    struct Case {
        t_jgraphics_bubble_side side;
        double prop;
        Segment base_start;  // edge point to the tip
    };
    // Body (0, 0, 100, 50), corners 5, pointer 10 wide to the tip (200, 200).
    const Case cases[] = {
        {JGRAPHICS_BUBBLE_SIDE_TOP, 0, {5, 0, 200, 200}},
        {JGRAPHICS_BUBBLE_SIDE_TOP, 1, {85, 0, 200, 200}},
        {JGRAPHICS_BUBBLE_SIDE_RIGHT, 0.5, {100, 20, 200, 200}},
        {JGRAPHICS_BUBBLE_SIDE_LEFT, 0, {0, 15, 200, 200}},
    };
    for (const Case& k : cases) {
        Canvas c(4, 4);
        jgraphics_bubble(c.g, 0, 0, 100, 50, 5, 200, 200, k.side, k.prop, 10);
        EXPECT_TRUE(has_line(lines_of(c.g), k.base_start)) << k.side << " " << k.prop;
    }
}

TEST(Bubble, NothingForOnePixelOrLess)
{
    // One side of 1 or less is enough to leave the path empty, however long the other is.
    for (auto [w, h] : {std::pair{1.0, 50.0}, std::pair{50.0, 1.0}, std::pair{0.5, 0.5}}) {
        Canvas c(4, 4);
        jgraphics_bubble(c.g, 0, 0, w, h, 8, 0, 0, JGRAPHICS_BUBBLE_SIDE_TOP, 0.5, 4);
        EXPECT_TRUE(elements_of(c.g).empty());
    }
}

}  // namespace
