// The shape of a cord's path: curved segments, straight ones, rounding, bounds and the
// factor a nearly level cord is built with.
#include "cord_fixture.h"

namespace kiv::test {
namespace {

using CordPath = CordTest;

TEST(CordCurve, ControlPointsOfOneCurvedSegment)
{
    struct Case {
        const char* name;
        double f, x1, y1, x2, y2;
        int type;               // of the second element
        double c1x, c1y, c2x, c2y;  // control points (curves only)
    };
    const Case cases[] = {
        // 0.15 reduced by the length 40 to 0.06: handles 6 units long
        {"short level", 0.15, 0, 0, 40, 0, JGRAPHICS_PATH_CUBICTO, 0, 6, 40, -6},
        {"vertical", 0.3, 0, 0, 0, 150, JGRAPHICS_PATH_LINETO, 0, 0, 0, 0},
        // 100 x 0.3 x (1 + 0.8 x 100 / 140) = 47.1, truncated with the control point
        {"steep", 0.3, 0, 0, 10, 150, JGRAPHICS_PATH_CUBICTO, 0, 47, 10, 102},
        // upward: f1 = 0.3 x (1 + 0.8 x 50 / 140); s = min(30, 2 x 100 x f1, 100) = 30 pulls
        // both toward each other
        {"upward", 0.3, 0, 100, 100, 0, JGRAPHICS_PATH_CUBICTO, 30, 138, 70, -38},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto e = curve(k.f, 1, k.x1, k.y1, k.x2, k.y2);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[1].type, k.type);
        if (k.type == JGRAPHICS_PATH_CUBICTO) {
            EXPECT_FLOAT_EQ(e[1].x1, k.c1x);
            EXPECT_FLOAT_EQ(e[1].y1, k.c1y);
            EXPECT_FLOAT_EQ(e[1].x2, k.c2x);
            EXPECT_FLOAT_EQ(e[1].y2, k.c2y);
        }
        EXPECT_FLOAT_EQ(e[1].type == JGRAPHICS_PATH_CUBICTO ? e[1].x3 : e[1].x1, static_cast<float>(k.x2));
    }
}

// A wiggle moves the control points sideways; at the end of it the cord is plain again.
TEST(CordCurve, TheWiggleBendsSidewaysAndEnds)
{
    const auto still = curve(0.3, 1, 0, 0, 0, 150);
    EXPECT_EQ(still[1].type, JGRAPHICS_PATH_LINETO);
    const auto wiggling = curve(0.3, 0.1, 0, 0, 0, 150);
    ASSERT_EQ(wiggling[1].type, JGRAPHICS_PATH_CUBICTO);
    EXPECT_NE(wiggling[1].x1, 0.0f);
    EXPECT_FLOAT_EQ(wiggling[1].x1, -wiggling[1].x2);
}

TEST_F(CordPath, ANearlyLevelCordCurvesLess)
{
    t_jpatchline* l = cordBetween(20, 40, 200, 40);
    const t_pt s = startOf(l), e = endOf(l);
    ASSERT_GT(std::fabs(e.x - s.x), 20);
    ASSERT_LT(std::fabs(e.y - s.y), 20);
    ASSERT_NE(jpatchline_getpath(l), nullptr);
    const double dy = std::fabs(e.y - s.y);
    EXPECT_DOUBLE_EQ(jpatchline_getpathfactor(l), 0.3 - (20 - dy) / 40 * 0.3);

    t_jpatchline* steep = cordBetween(300, 40, 320, 200);
    ASSERT_NE(jpatchline_getpath(steep), nullptr);
    EXPECT_DOUBLE_EQ(jpatchline_getpathfactor(steep), 0.3);
}

// A connected vertical cord is a line; curved cords are rounded by 50 f, straight ones are
// plain lines through their midpoints.
TEST_F(CordPath, StraightAndCurvedCords)
{
    t_jpatchline* l = cordBetween(40, 40, 40, 200);
    const t_pt s = startOf(l), e = endOf(l);
    ASSERT_EQ(s.x, e.x);
    auto elems = elements_of(jpatchline_getpath(l));
    ASSERT_EQ(elems.size(), 2u);
    EXPECT_EQ(elems[1].type, JGRAPHICS_PATH_LINETO);

    // With a midpoint and curved cords on, the segments are straight with rounded corners: the
    // line before the corner stops the radius short of it.
    setMidpoints(l, {120, 120});
    const auto cp = kiv::patcherview::cord_params(l);
    const double o = cp.outline && static_cast<long>(cp.width) % 2 == 0 ? 0 : 0.5;
    auto cornerCut = [&] {
        const auto el = elements_of(jpatchline_getpath(l));
        for (size_t i = 1; i < el.size(); ++i)
            if (el[i].type == JGRAPHICS_PATH_CUBICTO || el[i].type == JGRAPHICS_PATH_QUADRATICTO)
                return el[i - 1].type == JGRAPHICS_PATH_LINETO
                           ? std::hypot(el[i - 1].x1 - (120 + o), el[i - 1].y1 - (120 + o))
                           : -1.0;
        return -1.0;
    };
    EXPECT_NEAR(cornerCut(), 50 * 0.3, 0.01);

    // Straight cords (curved off outside start-up) keep radius 3 corners.
    atom off = atomOf(0);
    jpatchline_setcurved(1, &off, 0);
    jpatchline_freepath(l);
    for (int i = 0; i < 1000 && jpatchline_curvedprogress() >= 0; ++i)  // ten seconds at most
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_LT(jpatchline_curvedprogress(), 0);
    EXPECT_NEAR(cornerCut(), 3.0, 0.01);
    elems = elements_of(jpatchline_getpath(l));
    ASSERT_FALSE(elems.empty());
    EXPECT_EQ(elems.back().type, JGRAPHICS_PATH_LINETO);
    EXPECT_FLOAT_EQ(elems.back().x1, std::trunc(e.x) + 0.5f);
}

// Bounds are the extents grown by 2, or 3 for a pending cord.
TEST_F(CordPath, BoundsAndThePendingEnd)
{
    t_jpatchline* l = cordBetween(40, 40, 40, 200);
    const t_pt s = startOf(l), e = endOf(l);
    t_rect r{};
    jpatchline_getbounds(l, &r);
    const auto cp = kiv::patcherview::cord_params(l);
    const double o = cp.outline && static_cast<long>(cp.width) % 2 == 0 ? 0 : 0.5;
    EXPECT_DOUBLE_EQ(r.y, std::trunc(s.y) + o - 2);
    // A vertical curved cord ends in a line to the end point itself.
    EXPECT_DOUBLE_EQ(r.y + r.height, e.y + 2);

    tbox* a = boxAt(200, 20, 60, 22);
    atom av[5];
    atom_setobj(av, p);
    atom_setobj(av + 1, a);
    atom_setlong(av + 2, 0);
    atom_setobj(av + 3, nullptr);
    atom_setlong(av + 4, 0);
    auto* pending = static_cast<t_jpatchline*>(object_new_typed(sym("nobox"), sym("jpatchline"), 3, av));
    ASSERT_NE(pending, nullptr);
    setMidpoints(pending, {300, 150});
    const auto elems = elements_of(jpatchline_getpath(pending));
    ASSERT_GE(elems.size(), 2u);
    jpatchline_getbounds(pending, &r);
    EXPECT_NEAR(r.x + r.width, 300 + o + 3, 0.1);
    EXPECT_NEAR(r.y + r.height, 150 + o + 3, 0.1);
    object_free(pending);
}

// Every cord builds its path in one scratch context: a path made again after others (curved,
// straight through midpoints, a pending one ending in a dot) has the same elements and bounds
// as when it was made first.
TEST_F(CordPath, APathMadeAfterOthersIsTheSame)
{
    struct Shape {
        const char* name;
        double x1, y1, x2, y2;
        std::vector<double> midpoints;
    };
    const Shape shapes[] = {
        {"vertical", 40, 40, 40, 200, {}},
        {"level", 20, 260, 200, 262, {}},
        {"steep", 300, 40, 320, 200, {}},
        {"upward", 240, 300, 60, 120, {}},
        {"through a midpoint", 100, 40, 260, 220, {180, 120}},
    };
    struct Made {
        std::vector<t_jgraphics_path_elem> elems;
        t_rect bounds{};
    };
    auto made = [](t_jpatchline* l) {
        jpatchline_freepath(l);
        Made m;
        m.elems = elements_of(jpatchline_getpath(l));
        jpatchline_getbounds(l, &m.bounds);
        return m;
    };
    std::vector<t_jpatchline*> cords;
    std::vector<Made> first;
    for (const Shape& s : shapes) {
        t_jpatchline* l = cordBetween(s.x1, s.y1, s.x2, s.y2);
        if (!s.midpoints.empty())
            setMidpoints(l, s.midpoints);
        cords.push_back(l);
        first.push_back(made(l));
    }
    t_jpatchline* pending = pendingFrom(boxAt(200, 20, 60, 22), 300, 150);
    for (size_t i = cords.size(); i-- > 0;) {
        SCOPED_TRACE(shapes[i].name);
        made(pending);
        for (t_jpatchline* other : cords)
            if (other != cords[i])
                made(other);
        const Made again = made(cords[i]);
        ASSERT_EQ(again.elems.size(), first[i].elems.size());
        for (size_t e = 0; e < again.elems.size(); ++e) {
            EXPECT_EQ(again.elems[e].type, first[i].elems[e].type);
            EXPECT_FLOAT_EQ(again.elems[e].x1, first[i].elems[e].x1);
            EXPECT_FLOAT_EQ(again.elems[e].y1, first[i].elems[e].y1);
            EXPECT_FLOAT_EQ(again.elems[e].x3, first[i].elems[e].x3);
            EXPECT_FLOAT_EQ(again.elems[e].y3, first[i].elems[e].y3);
        }
        EXPECT_DOUBLE_EQ(again.bounds.x, first[i].bounds.x);
        EXPECT_DOUBLE_EQ(again.bounds.y, first[i].bounds.y);
        EXPECT_DOUBLE_EQ(again.bounds.width, first[i].bounds.width);
        EXPECT_DOUBLE_EQ(again.bounds.height, first[i].bounds.height);
    }
    object_free(pending);
}

}  // namespace
}  // namespace kiv::test
