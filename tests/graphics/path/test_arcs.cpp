/*
 * Checks arcs by reading the path back as elements instead of looking at pixels; only the ring
 * segment is filled. Most tests add an arc to a tiny Canvas, since the path does not depend on the
 * image size, and compare start, end and length with cosine, sine and radius times sweep. Because
 * y grows downwards, a growing angle turns clockwise on the screen. The later tests cover how an
 * arc joins an existing path, how transforms act on it, and angles that are huge or not finite.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/path/path_elements.h"
#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;
using kiv::test::elements_of;
using kiv::test::end_of;
using kiv::test::length_of;

constexpr double kPi = M_PI;

// Where the path begins and ends, and how long it is.
struct Trace {
    float x0, y0, x1, y1;
    double length;
};

// An empty path is reported as a failure and gives a zeroed Trace, so the caller's checks go on
// without reading out of bounds.
Trace trace(t_jgraphics* g)
{
    const auto e = elements_of(g);
    EXPECT_FALSE(e.empty());
    if (e.empty())
        return {};
    size_t last = e.size() - 1;
    // Closing elements hold no point, so the end is taken from the last element before them. The
    // test for last > 0 keeps the unsigned index from wrapping.
    while (last > 0 && e[last].type == JGRAPHICS_PATH_CLOSEPATH)
        --last;
    const auto [x1, y1] = end_of(e[last]);
    return {e[0].x1, e[0].y1, x1, y1, length_of(g)};
}

TEST(Arc, QuarterTurnFromTheRightDownwards)
{
    Canvas c(4, 4);
    jgraphics_arc(c.g, 50, 50, 10, 0, kPi / 2);
    const Trace t = trace(c.g);
    // Angle 0 is the rightmost point, (60, 50), and pi / 2 the lowest, (50, 60).
    EXPECT_NEAR(t.x0, 60, 1e-4);
    EXPECT_NEAR(t.y0, 50, 1e-4);
    EXPECT_NEAR(t.x1, 50, 1e-4);
    EXPECT_NEAR(t.y1, 60, 1e-4);
    EXPECT_NEAR(t.length, 10 * kPi / 2, 0.01);
}

// The sweep each form makes from angle1 to angle2: its end and its length.
TEST(Arc, SweepsAfterNormalising)
{
    struct Case {
        const char* name;
        // The forms take different parameters, so each is wrapped in a lambda without captures,
        // which converts to this plain pointer.
        void (*add)(t_jgraphics*, double a1, double a2);
        double a1, a2;
        double sweep;
    };
    // An arc whose end lies before its start gains a turn: 3 to 1 sweeps 1 + 2 pi - 3, about 4.28.
    // The negative form mirrors this, with 1 to 3 sweeping about -4.28. Plain arcs keep several
    // turns, as the 5 pi case shows, while the negative and oval cases that ask for more than a
    // turn stop at one.
    const Case cases[] = {
        {"arc 3 to 1", [](t_jgraphics* g, double a1, double a2) { jgraphics_arc(g, 0, 0, 10, a1, a2); }, 3, 1,
         1 + 2 * kPi - 3},
        {"arc several turns", [](t_jgraphics* g, double a1, double a2) { jgraphics_arc(g, 0, 0, 10, a1, a2); }, 0,
         5 * kPi, 5 * kPi},
        {"arc_negative 1 to 3",
         [](t_jgraphics* g, double a1, double a2) { jgraphics_arc_negative(g, 0, 0, 10, a1, a2); }, 1, 3,
         3 - 2 * kPi - 1},
        {"arc_negative limited to a turn",
         [](t_jgraphics* g, double a1, double a2) { jgraphics_arc_negative(g, 0, 0, 10, a1, a2); }, 4 * kPi, 0,
         -2 * kPi},
        {"ovalarc 3 pi", [](t_jgraphics* g, double a1, double a2) { jgraphics_ovalarc(g, 0, 0, 10, 10, a1, a2); }, 0.5,
         0.5 + 3 * kPi, 2 * kPi},
        {"ovalarc 2 to 1",
         [](t_jgraphics* g, double a1, double a2) { jgraphics_ovalarc(g, 0, 0, 10, 10, a1, a2); }, 2, 1,
         2 * kPi - 1},
    };
    for (const Case& k : cases) {
        Canvas c(4, 4);
        k.add(c.g, k.a1, k.a2);
        const Trace t = trace(c.g);
        // Taken from the sweep and not from a2, because a limited sweep never reaches a2: the 3 pi
        // oval arc ends where it began, half a turn away from a2.
        const double end = k.a1 + k.sweep;
        EXPECT_NEAR(t.x0, 10 * std::cos(k.a1), 1e-3) << k.name;
        EXPECT_NEAR(t.y0, 10 * std::sin(k.a1), 1e-3) << k.name;
        EXPECT_NEAR(t.x1, 10 * std::cos(end), 1e-3) << k.name;
        EXPECT_NEAR(t.y1, 10 * std::sin(end), 1e-3) << k.name;
        // The tolerance grows with the sweep and amounts to 0.2 percent of the expected length.
        EXPECT_NEAR(t.length, 10 * std::abs(k.sweep), 0.02 * std::abs(k.sweep)) << k.name;
    }
}

TEST(Arc, PieSegmentSweepsAtMostTwoAndAHalfPi)
{
    Canvas c(4, 4);
    // Asks for 3 pi, so the limit of 2.5 pi is what decides where the arc ends.
    jgraphics_piesegment(c.g, 0, 0, 10, 0, 3 * kPi, 0);
    const auto e = elements_of(c.g);
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e.front().type, JGRAPHICS_PATH_STARTNEWSUBPATH);
    EXPECT_EQ(e.back().type, JGRAPHICS_PATH_CLOSEPATH);
    // 2.5 pi ends a quarter turn on, at (0, 10); the closing line back to (10, 0) adds 10·√2.
    const Trace t = trace(c.g);
    EXPECT_NEAR(t.x1, 0, 1e-3);
    EXPECT_NEAR(t.y1, 10, 1e-3);
    EXPECT_NEAR(t.length, 10 * 2.5 * kPi + 10 * std::sqrt(2.0), 0.1);

    Canvas wedge(40, 40);
    jgraphics_piesegment(wedge.g, 20, 20, 10, 0, kPi / 2, 0.5);  // a quarter ring, lower right
    jgraphics_fill(wedge.g);
    // The inner radius is 0.5 · 10 = 5. The centre of this pixel is 6.5 away from (20, 20) on both
    // axes, a distance of about 9.2, which lies between 5 and 10.
    EXPECT_EQ(wedge.alpha(26, 26), 255);
    EXPECT_EQ(wedge.alpha(21, 21), 0);  // inside the inner circle
    EXPECT_EQ(wedge.alpha(14, 26), 0);
}

TEST(Arc, JoinsAPathThatIsNotEmptyWithALine)
{
    Canvas c(4, 4);
    jgraphics_move_to(c.g, 0, 0);
    jgraphics_arc(c.g, 50, 50, 10, 0, kPi / 2);
    const auto e = elements_of(c.g);
    ASSERT_GE(e.size(), 2u);
    // The start of the arc, (60, 50), is reached by a line from (0, 0), so everything stays in one
    // subpath.
    EXPECT_EQ(e[1].type, JGRAPHICS_PATH_LINETO);
    EXPECT_NEAR(e[1].x1, 60, 1e-4);
    EXPECT_NEAR(e[1].y1, 50, 1e-4);
    for (size_t i = 1; i < e.size(); ++i)
        EXPECT_NE(e[i].type, JGRAPHICS_PATH_STARTNEWSUBPATH);
}

TEST(Arc, AddedInUserCoordinatesWithoutMovingThePathBefore)
{
    Canvas c(4, 4);
    jgraphics_move_to(c.g, 1, 2);  // base (1, 2)
    jgraphics_translate(c.g, 100, 0);
    jgraphics_scale(c.g, 2, 1);
    jgraphics_arc(c.g, 0, 0, 10, 0, kPi / 2);  // an elliptical arc in base coordinates
    const auto e = elements_of(c.g);
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[0].x1, 1.0f);
    EXPECT_EQ(e[0].y1, 2.0f);
    // The user point (10, 0) is scaled to 20 and moved to 120. The end (0, 10) becomes (100, 10),
    // as y is not scaled.
    EXPECT_NEAR(e[1].x1, 120, 1e-4);
    EXPECT_NEAR(e[1].y1, 0, 1e-4);
    const auto [x, y] = end_of(e.back());
    EXPECT_NEAR(x, 100, 1e-3);
    EXPECT_NEAR(y, 10, 1e-3);
}

// A user transform without an inverse still takes arcs, and keeps what the path held.
TEST(Arc, SingularTransformLeavesThePathIntact)
{
    Canvas c(4, 4);
    jgraphics_move_to(c.g, 3, 4);
    t_jgraphics_matrix flat;
    jgraphics_matrix_init(&flat, 1, 0, 0, 0, 0, 0);  // everything onto the x axis
    jgraphics_set_matrix(c.g, &flat);
    jgraphics_arc(c.g, 0, 0, 10, 0, kPi);
    const auto e = elements_of(c.g);
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[0].x1, 3.0f);
    EXPECT_EQ(e[0].y1, 4.0f);
    // Starts at 1 because element 0 was added before the matrix was set and keeps y = 4. The arc's
    // points are flattened to y = 0, and the finite check would catch a division by the zero
    // determinant.
    for (size_t i = 1; i < e.size(); ++i) {
        EXPECT_TRUE(std::isfinite(e[i].x1));
        EXPECT_EQ(e[i].y1, 0.0f);
    }
}

// Angles far from zero or not finite neither hang nor add points off the circle.
TEST(Arc, ExtremeAnglesEndAndStayOnTheCircle)
{
    Canvas c(4, 4);
    // At 1e9 neighbouring floats are 64 apart, so a sweep of 1 survives only if the angles are
    // handled as doubles.
    jgraphics_arc(c.g, 0, 0, 10, 1e9, 1e9 + 1);
    const Trace t = trace(c.g);
    EXPECT_NEAR(std::hypot(t.x0, t.y0), 10, 1e-3);
    EXPECT_NEAR(t.length, 10, 0.05);

    Canvas far(4, 4);
    jgraphics_arc(far.g, 0, 0, 10, 0, 1e12);  // sweep limited, not followed step by step
    jgraphics_arc_negative(far.g, 0, 0, 10, 1e12, 0);
    EXPECT_FALSE(elements_of(far.g).empty());

    Canvas none(4, 4);
    // Four calls share one canvas, with the bad angle sometimes first and sometimes second. A
    // point added by any one of them would make the final check fail.
    jgraphics_arc(none.g, 0, 0, 10, INFINITY, 0);
    jgraphics_arc(none.g, 0, 0, 10, 0, std::nan(""));
    jgraphics_piesegment(none.g, 0, 0, 10, -INFINITY, 0, 0);
    jgraphics_ovalarc(none.g, 0, 0, 10, 10, 0, INFINITY);
    EXPECT_TRUE(elements_of(none.g).empty());
}

}  // namespace
