// Routing a cord through the controller's "route": around a box lying across its way, and
// left straight when nothing is in the way.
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

TEST(CordRouter, RouteGoesAroundABoxInTheWayAndStaysStraightOtherwise)
{
    for (const bool wall : {true, false}) {
        SCOPED_TRACE(wall ? "box across the way" : "nothing in the way");
        t_jpatcher* p = load_cord_between(wall ? "," + box("wall", 40, 100, 200, 30) : std::string());
        ASSERT_NE(p, nullptr);
        auto* l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, 0));
        ASSERT_NE(l, nullptr);
        object* ctl = jpatcher_get_controller(reinterpret_cast<object*>(p));
        ASSERT_NE(ctl, nullptr);
        atom a;
        atom_setobj(&a, l);
        EXPECT_EQ(object_method_typed(ctl, gensym("route"), 1, &a, nullptr), 0);
        const std::vector<t_pt> pts = course(l);
        if (!wall) {
            EXPECT_EQ(pts.size(), 2u) << "a straight cord keeps no midpoints";
        } else {
            EXPECT_GE(pts.size(), 4u);
            const t_rect inside{40, 100, 200, 30};
            for (size_t i = 0; i + 1 < pts.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_TRUE(pts[i].x == pts[i + 1].x || pts[i].y == pts[i + 1].y) << "straight steps only";
                EXPECT_FALSE(crosses(pts[i], pts[i + 1], inside));
            }
        }
        EXPECT_EQ(jpatchercontroller_canundo(reinterpret_cast<t_jpatchercontroller*>(ctl)), 1);
        object_free(p);
    }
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
        auto* l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, 0));
        const double before = systimer_gettime();
        jpatchline_route(l);
        EXPECT_LT(systimer_gettime() - before, 1500.0 + 1000.0);
        for (const t_pt& pt : course(l))
            EXPECT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y));
        object_free(p);
    }
}

}  // namespace
