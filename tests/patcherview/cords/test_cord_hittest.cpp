// Which segment of a cord a rectangle crosses, and moving inner segments.
#include "cord_fixture.h"

namespace kiv::test {
namespace {

using CordHitTest = CordTest;

TEST_F(CordHitTest, AStraightCordWithoutMidpoints)
{
    t_jpatchline* l = cordBetween(40, 40, 40, 200);
    // The cord's line is taken to run half a unit past the whole x, so a rectangle 3 wide starting
    // at x - 1.5 is centred on it.
    const double x = std::trunc(startOf(l).x) + 0.5;
    EXPECT_EQ(hit(l, x - 1.5, 100, 3, 3), 0);
    EXPECT_EQ(hit(l, x + 5, 100, 3, 3), -1);
    // Two values are too few for a rectangle; the answer is -1, the same as for a miss.
    atom few[2] = {dbl(0), dbl(0)};
    EXPECT_EQ(jpatchline_hittest(l, sym("hittest"), 2, few, nullptr), -1);
}

TEST_F(CordHitTest, SegmentsBetweenMidpoints)
{
    t_jpatchline* l = cordBetween(40, 40, 240, 200);
    // Two midpoints make three segments: 0 down to (40, 100), 1 across to (240, 100), 2 on to the
    // inlet.
    setMidpoints(l, {40, 100, 240, 100});
    struct Case {
        const char* name;
        double x, y, w, h;
        t_atom_long segment;
    };
    const Case cases[] = {
        {"first", 38, 70, 4, 4, 0},
        {"between the midpoints", 140, 98, 4, 4, 1},
        {"to the inlet", 238, 150, 4, 4, 2},
        {"nowhere", 140, 150, 4, 4, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(hit(l, k.x, k.y, k.w, k.h), k.segment);
    }
}

TEST(LineIntersectsRect, SidesAndInsides)
{
    const t_rect r{0, 0, 10, 10};
    EXPECT_EQ(jpatchline_lineintersectsrect({-5, 5}, {5, 5}, r), 1);
    // Only crossing a side counts: a line wholly inside the rectangle gives 0.
    EXPECT_EQ(jpatchline_lineintersectsrect({2, 2}, {8, 8}, r), 0);
    EXPECT_EQ(jpatchline_lineintersectsrect({-5, -5}, {-1, 20}, r), 0);
    EXPECT_EQ(jpatchline_lineintersectsrect({-5, 12}, {15, 12}, r), 0);
}

TEST_F(CordHitTest, MovingASegment)
{
    t_jpatchline* l = cordBetween(40, 40, 240, 300);
    struct Case {
        const char* name;
        std::vector<double> midpoints;
        std::vector<double> args;
        t_kiv_err result;
        double dx, dy;  // how midpoints 0 and 1 move
    };
    // The arguments are segment, dx, dy and an optional flag that lifts the restriction to one
    // axis. Segment 1 joins midpoints 0 and 1; with two midpoints, segments 0 and 2 end at a box
    // and are refused.
    const Case cases[] = {
        {"vertical moves across only", {40, 100, 40, 200, 240, 200}, {1, 10, 10}, 0, 10, 0},
        {"horizontal moves up or down only", {40, 100, 240, 100}, {1, 10, 10}, 0, 0, 10},
        {"free", {40, 100, 40, 200}, {1, 10, 10, 1}, 0, 10, 10},
        {"outer segment", {40, 100, 40, 200}, {0, 10, 10}, -1, 0, 0},
        {"past the last inner one", {40, 100, 40, 200}, {2, 10, 10}, -1, 0, 0},
        {"too few values", {40, 100, 40, 200}, {1, 10}, -1, 0, 0},
    };
    auto points = [l] {
        t_pt* mid = nullptr;
        const t_atom_long m = kiv::patcherview::cord_midpoints(l, &mid);
        return std::vector<t_pt>(mid, mid + m);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one cord, so each must undo the previous case's move.
        setMidpoints(l, k.midpoints);
        std::vector<t_pt> want = points();
        // A third midpoint, as in the first case, is expected to stay put.
        for (size_t i = 0; i < 2; ++i)
            want[i].x += k.dx, want[i].y += k.dy;
        std::vector<atom> av;
        for (double v : k.args)
            av.push_back(dbl(v));
        // Refused moves have dx and dy 0, so the comparison below also checks that they change
        // nothing.
        EXPECT_EQ(jpatchline_movesegment(l, sym("movesegment"), static_cast<t_atom_long>(av.size()), av.data(), nullptr),
                  k.result);
        const std::vector<t_pt> got = points();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << i;
            EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << i;
        }
    }
}

}  // namespace
}  // namespace kiv::test
