// Routing a cord through the controller's "route": straight below, around boxes in the way,
// out of the negative quadrant, and the fallback layout when the search runs out of time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor_layers.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jrouter.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"

namespace {

std::string box(const std::string& id, double x, double y, double w, double h)
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": "+ 1", "patching_rect": [)" +
           std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + "]}}";
}

// The cord's whole course: start, midpoints, end.
std::vector<t_pt> course(t_jpatchline* l)
{
    std::vector<t_pt> out(1);
    jpatchline_getstartpoint(l, &out[0].x, &out[0].y);
    t_atom_long n = 0;
    atom* av = nullptr;
    object_attr_getvalueof(l, gensym("midpoints"), &n, &av);
    for (t_atom_long i = 0; i + 1 < n; i += 2)
        out.push_back(t_pt{atom_getfloat(av + i), atom_getfloat(av + i + 1)});
    if (av)
        sysmem_freeptr(av);
    t_pt end{};
    jpatchline_getendpoint(l, &end.x, &end.y);
    out.push_back(end);
    return out;
}

// Whether the axis-aligned segment from a to b passes through the inside of r.
bool crosses(t_pt a, t_pt b, const t_rect& r)
{
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    return x1 > r.x && x0 < r.x + r.width && y1 > r.y && y0 < r.y + r.height;
}

t_jpatcher* load_cord_between(const std::string& others)
{
    return kiv::test::load_patch(R"({"patcher": {"rect": [0, 0, 640, 480], "boxes": [)" + box("src", 100, 20, 60, 22) +
                                 "," + box("dst", 100, 200, 60, 22) + others +
                                 R"(], "lines": [{"patchline": {"source": ["src", 0], "destination": ["dst", 0]}}]}})");
}

// Routes the patcher's first cord through the controller's "route"; the cord, or null.
t_jpatchline* route_first_cord(t_jpatcher* p)
{
    auto* l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, 0));
    object* ctl = jpatcher_get_controller(reinterpret_cast<object*>(p));
    if (!l || !ctl)
        return nullptr;
    atom a;
    atom_setobj(&a, l);
    EXPECT_EQ(object_method_typed(ctl, gensym("route"), 1, &a, nullptr), 0);
    EXPECT_EQ(jpatchercontroller_canundo(reinterpret_cast<t_jpatchercontroller*>(ctl)), 1);
    return l;
}

// Whether every turn of the course is a right angle and no three points lie on one line.
void expect_corners_only(const std::vector<t_pt>& pts)
{
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pts[i].x == pts[i + 1].x || pts[i].y == pts[i + 1].y) << "straight steps only";
        if (i + 2 < pts.size()) {
            const bool vertical = pts[i].x == pts[i + 1].x && pts[i + 1].x == pts[i + 2].x;
            const bool horizontal = pts[i].y == pts[i + 1].y && pts[i + 1].y == pts[i + 2].y;
            EXPECT_FALSE(vertical || horizontal) << "a midpoint that is no corner";
        }
    }
}

// Straight below: two midpoints on the row below the outlet, at the outlet's and inlet's x.
// A panel lying behind the source is no obstacle and leaves that route.
TEST(CordRouter, InletStraightBelowGivesTwoMidpointsOnTheRowBelowTheOutlet)
{
    for (const std::string& others : {std::string(), "," + box("panel", 50, 0, 200, 150)}) {
        SCOPED_TRACE(others.empty() ? "alone" : "panel behind the source");
        t_jpatcher* p = load_cord_between(others);
        ASSERT_NE(p, nullptr);
        t_jpatchline* l = route_first_cord(p);
        ASSERT_NE(l, nullptr);
        const std::vector<t_pt> pts = course(l);
        ASSERT_EQ(pts.size(), 4u);
        const double row = 3.0 * (static_cast<long>(pts[0].y) / 3 + 1);
        EXPECT_EQ(pts[1].x, pts[0].x);
        EXPECT_EQ(pts[2].x, pts[3].x);
        EXPECT_EQ(pts[1].y, row);
        EXPECT_EQ(pts[2].y, row);
        object_free(p);
    }
}

// Around a box in the way, around a box that overlaps the source without enclosing it, and
// away from the negative quadrant: corners only, ends lined up with the outlet and the inlet.
TEST(CordRouter, RoutesGoAroundObstaclesWithCornersOnly)
{
    struct Case {
        const char* what;
        double srcx;
        std::string others;
        t_rect obstacle;
    };
    const Case cases[] = {
        {"box across the way", 100, "," + box("wall", 40, 100, 200, 30), {40, 100, 200, 30}},
        {"box overlapping the source", 100, "," + box("over", 50, 30, 200, 120), {50, 48, 200, 102}},
        {"wall at the left edge", 10, "," + box("wall", 0, 100, 200, 30), {0, 100, 200, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t_jpatcher* p = kiv::test::load_patch(
            R"({"patcher": {"rect": [0, 0, 640, 480], "boxes": [)" + box("src", c.srcx, 20, 60, 22) + "," +
            box("dst", c.srcx, 200, 60, 22) + c.others +
            R"(], "lines": [{"patchline": {"source": ["src", 0], "destination": ["dst", 0]}}]}})");
        ASSERT_NE(p, nullptr);
        t_jpatchline* l = route_first_cord(p);
        ASSERT_NE(l, nullptr);
        const std::vector<t_pt> pts = course(l);
        ASSERT_GE(pts.size(), 4u);
        EXPECT_EQ(pts[1].x, pts[0].x) << "the first midpoint is at the outlet's x";
        EXPECT_EQ(pts[pts.size() - 2].x, pts.back().x) << "the last midpoint is at the inlet's x";
        expect_corners_only(pts);
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(crosses(pts[i], pts[i + 1], c.obstacle));
            EXPECT_GE(pts[i].x, 0) << "cells left of 0 cost ten times as much";
        }
        object_free(p);
    }
}

TEST(CordRouter, SearchPastTheTimeLimitFallsBackToTheRightAngledLayout)
{
    t_jpatcher* p = kiv::test::load_patch(
        R"({"patcher": {"rect": [0, 0, 640, 480], "boxes": [)" + box("src", 100, 200, 60, 22) + "," +
        box("dst", 300, 20, 60, 22) +
        R"(], "lines": [{"patchline": {"source": ["src", 0], "destination": ["dst", 0]}}]}})");
    ASSERT_NE(p, nullptr);
    auto* l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, 0));
    // A limit already past when the search looks at the clock: the search ends on its first step.
    const t_atom_long limit = jpatchline_route_settimelimit(-1);
    const t_kiv_err err = jpatchline_route(l);
    jpatchline_route_settimelimit(limit);
    EXPECT_NE(err, 0);
    const std::vector<t_pt> pts = course(l);
    ASSERT_EQ(pts.size(), 6u);
    const t_pt s = pts.front(), e = pts.back();
    const double c = (s.x + e.x) / 2;
    const t_pt want[4] = {{s.x, s.y + 10}, {c, s.y + 10}, {c, e.y - 10}, {e.x, e.y - 10}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(pts[i + 1].x, want[i].x);
        EXPECT_DOUBLE_EQ(pts[i + 1].y, want[i].y);
    }
    object_free(p);
}

// Routes the patcher's first cord, which must end within the time limit with finite midpoints,
// and frees the patcher.
void expect_route_ends_in_time(t_jpatcher* p)
{
    auto* l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, 0));
    const double before = systimer_gettime();
    jpatchline_route(l);
    EXPECT_LT(systimer_gettime() - before, 1500.0 + 10000.0);  // the margin is for a loaded machine
    for (const t_pt& pt : course(l))
        EXPECT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y));
    object_free(p);
}

// Boxes of any size, however large or empty, leave the route within its time limit: a panel
// under the whole patcher, one far wider than any screen, one of no size.
TEST(CordRouter, HugeAndEmptyBoxesEndTheRouteInTime)
{
    struct Case {
        const char* what;
        std::string others;
    };
    const Case cases[] = {
        {"panel under everything", "," + box("panel", -1e6, -1e6, 3e6, 3e6)},
        {"wall wider than any screen", "," + box("wall", -1e9, 100, 2e9, 30)},
        {"box of no size in the way", "," + box("dot", 120, 100, 0, 0)},
        {"box far beyond any cell", "," + box("far", 1e300, 1e300, 1e300, 1e300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t_jpatcher* p = load_cord_between(c.others);
        ASSERT_NE(p, nullptr);
        expect_route_ends_in_time(p);
    }
}

// Ends far apart, in the negative quadrant or beyond any 32-bit cell: the search ends within
// its limit and leaves finite midpoints.
TEST(CordRouter, EndsFarApartEndTheRouteInTime)
{
    struct Case {
        const char* what;
        double sx, sy, ex, ey;
    };
    const Case cases[] = {
        {"across the origin", -1e7, -1e7, 1e7, 1e7},
        {"beyond 32 bits", -1e12, 1e12, 1e12, -1e12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t_jpatcher* p = kiv::test::load_patch(
            R"({"patcher": {"rect": [0, 0, 640, 480], "boxes": [)" + box("src", c.sx, c.sy, 60, 22) + "," +
            box("dst", c.ex, c.ey, 60, 22) +
            R"(], "lines": [{"patchline": {"source": ["src", 0], "destination": ["dst", 0]}}]}})");
        ASSERT_NE(p, nullptr);
        expect_route_ends_in_time(p);
    }
}

}  // namespace
