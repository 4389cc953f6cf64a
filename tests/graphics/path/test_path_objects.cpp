/*
 * Checks how paths are built on a context and how separate path objects are read, copied, measured
 * and outlined. Points enter in user coordinates and are stored in base coordinates as they are
 * added, so the expected elements already include the transform. A path object is independent of
 * the context it was copied from, and each one obtained here is destroyed by the test that made
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/path/path_elements.h"
#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;
using kiv::test::elements_of;
using kiv::test::end_of;

// Six floats and the type with no padding, which lets a whole block be compared byte by byte
// further down.
static_assert(sizeof(t_jgraphics_path_elem) == 28);

TEST(PathBuilding, RelativeFormsOffsetInUserCoordinates)
{
    Canvas c(4, 4);
    jgraphics_scale(c.g, 2, 2);
    jgraphics_move_to(c.g, 5, 5);
    jgraphics_rel_line_to(c.g, 10, 0);
    jgraphics_rel_move_to(c.g, 0, 5);
    // All three offsets count from the current point, user (15, 10), and not from one another. The
    // x values 16, 17 and 18 are doubled to 32, 34 and 36, and the end y of 11 becomes 22.
    jgraphics_rel_curve_to(c.g, 1, 0, 2, 0, 3, 1);
    const auto e = elements_of(c.g);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(end_of(e[1]), (std::pair{30.0f, 10.0f}));
    EXPECT_EQ(end_of(e[2]), (std::pair{30.0f, 20.0f}));
    ASSERT_EQ(e[3].type, JGRAPHICS_PATH_CUBICTO);
    EXPECT_EQ(e[3].x1, 32.0f);
    EXPECT_EQ(e[3].x2, 34.0f);
    EXPECT_EQ(e[3].x3, 36.0f);
    EXPECT_EQ(e[3].y3, 22.0f);
    double x = 0, y = 0;
    // Given back in user coordinates: the stored (36, 22) reads as (18, 11).
    jgraphics_get_current_point(c.g, &x, &y);
    EXPECT_DOUBLE_EQ(x, 18);
    EXPECT_DOUBLE_EQ(y, 11);
    jgraphics_get_current_point(c.g, nullptr, nullptr);
}

TEST(PathBuilding, CloseNewAndCurves)
{
    Canvas c(4, 4);
    jgraphics_translate(c.g, 1, 1);
    jgraphics_move_to(c.g, 0, 0);
    jgraphics_curve_to(c.g, 1, 0, 2, 1, 3, 3);
    jgraphics_close_path(c.g);
    const auto e = elements_of(c.g);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].type, JGRAPHICS_PATH_CUBICTO);
    EXPECT_EQ(e[1].x3, 4.0f);
    EXPECT_EQ(e[2].type, JGRAPHICS_PATH_CLOSEPATH);
    // The closing element carries zeros, not the subpath's start, which is (1, 1) in base
    // coordinates.
    EXPECT_EQ(e[2].x1, 0.0f);
    jgraphics_new_path(c.g);
    EXPECT_TRUE(elements_of(c.g).empty());
}

TEST(PathObject, ElementsOfEveryKindAndAnEmptyPath)
{
    t_jpath* p = nullptr;
    {
        // The canvas ends with this block while the copied path lives on and is used below.
        Canvas c(4, 4);
        p = jgraphics_copy_path(c.g);
    }
    // A marker that is not null, to show that an empty path sets the pointer to null and does not
    // just leave it alone.
    t_jgraphics_path_elem* block = reinterpret_cast<t_jgraphics_path_elem*>(1);
    EXPECT_EQ(jgraphics_path_getpathelems(p, &block), 0);
    EXPECT_EQ(block, nullptr);

    // A reference to the path held by p, so what is added to it shows up when p is read.
    juce::Path& jp = jgraphics_juce_path_from_path(p);
    jp.startNewSubPath(1, 2);
    jp.lineTo(3, 4);
    jp.quadraticTo(5, 6, 7, 8);
    jp.cubicTo(9, 10, 11, 12, 13, 14);
    jp.closeSubPath();
    ASSERT_EQ(jgraphics_path_getpathelems(p, &block), 5);
    // The last number is the type, from 0 for a new subpath to 4 for a close. Coordinates that a
    // type does not use must be zero, as the comparison covers every byte.
    const t_jgraphics_path_elem expected[] = {{1, 2, 0, 0, 0, 0, 0},
                                              {3, 4, 0, 0, 0, 0, 1},
                                              {5, 6, 7, 8, 0, 0, 2},
                                              {9, 10, 11, 12, 13, 14, 3},
                                              {0, 0, 0, 0, 0, 0, 4}};
    EXPECT_EQ(std::memcmp(block, expected, sizeof expected), 0);
    sysmem_freeptr(block);
    jgraphics_path_destroy(p);
    jgraphics_path_destroy(nullptr);
}

// A copy keeps base coordinates: appended under a transform, it is mapped a second time.
TEST(PathObject, CopyKeepsBaseCoordinatesAndAppendMapsAgain)
{
    Canvas c(4, 4);
    jgraphics_translate(c.g, 10, 0);
    jgraphics_move_to(c.g, 1, 1);
    t_jpath* copy = jgraphics_copy_path(c.g);
    EXPECT_EQ(elements_of(copy)[0].x1, 11.0f);
    jgraphics_new_path(c.g);
    jgraphics_append_path(c.g, copy);
    // The first translation stored 1 as 11; appending applies it once more, giving 21.
    EXPECT_EQ(elements_of(c.g)[0].x1, 21.0f);
    jgraphics_path_destroy(copy);
}

TEST(PathObject, MeasuringAndHitTesting)
{
    Canvas c(4, 4);
    jgraphics_move_to(c.g, 0, 0);
    jgraphics_line_to(c.g, 30, 0);
    jgraphics_line_to(c.g, 30, 40);
    t_jpath* p = jgraphics_copy_path(c.g);
    EXPECT_NEAR(jgraphics_path_getlength(p), 70, 1e-4);
    double x = 0, y = 0;
    // The first leg is 30 long, so a distance of 50 lies 20 down the second leg, at (30, 20).
    jgraphics_path_getpointalongpath(p, 50, &x, &y);
    EXPECT_NEAR(x, 30, 1e-4);
    EXPECT_NEAR(y, 20, 1e-4);
    // Returns the distance along the path up to the nearest point, not the distance to it: 30 + 10
    // = 40, although the point is only 10 away.
    EXPECT_NEAR(jgraphics_path_getnearestpoint(p, 40, 10, &x, &y), 40, 1e-3);
    EXPECT_NEAR(x, 30, 1e-4);
    EXPECT_NEAR(y, 10, 1e-4);
    EXPECT_NEAR(jgraphics_path_getnearestpoint(p, 10, -5, nullptr, nullptr), 10, 1e-3);
    EXPECT_EQ(jgraphics_path_intersectsline(p, 20, 10, 40, 10), 1);
    // This segment stops at x = 20, short of the vertical leg at x = 30.
    EXPECT_EQ(jgraphics_path_intersectsline(p, 0, 10, 20, 10), 0);

    t_jpath* outline = jgraphics_path_createstroked(p, 4, JGRAPHICS_LINE_JOIN_MITER, JGRAPHICS_LINE_CAP_BUTT);
    const juce::Rectangle<float> bounds = jgraphics_juce_path_from_path(outline).getBounds();
    // A width of 4 adds 2 on each side, giving top -2 and right 32. Butt caps add nothing beyond
    // the ends, so x starts at 0 and y stops at 40.
    EXPECT_NEAR(bounds.getX(), 0, 1e-3);
    EXPECT_NEAR(bounds.getY(), -2, 1e-3);
    EXPECT_NEAR(bounds.getRight(), 32, 1e-3);
    EXPECT_NEAR(bounds.getBottom(), 40, 1e-3);
    t_jpath* capped = jgraphics_path_createstroked(p, 4, JGRAPHICS_LINE_JOIN_BEVEL, JGRAPHICS_LINE_CAP_SQUARE);
    // Square caps reach half the width past the start, from 0 to -2.
    EXPECT_NEAR(jgraphics_juce_path_from_path(capped).getBounds().getX(), -2, 1e-3);
    jgraphics_path_destroy(capped);
    jgraphics_path_destroy(outline);
    jgraphics_path_destroy(p);
}

TEST(PathObject, RoundCornersReplacesTheCurrentPath)
{
    Canvas c(40, 40);
    jgraphics_rectangle(c.g, 0, 0, 40, 40);
    jgraphics_path_roundcorners(c.g, 10);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.alpha(0, 0), 0);
    EXPECT_EQ(c.alpha(20, 0), 255);
}

}  // namespace
