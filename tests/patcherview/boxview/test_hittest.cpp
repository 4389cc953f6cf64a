// Hit testing of boxes: inlet and outlet zones, content and frame, the patcher-wide search and
// grid snapping.
#include <functional>
#include <string>
#include <tuple>

#include "boxview_fixture.h"
#include "kiv/jaccess.h"
#include "kiv/jhittest.h"
#include "kiv/jmarks.h"
#include "kiv/jstacking.h"

namespace kiv::test {
namespace {

// A box whose own "hittest" accepts only its left half; it handles mouse-downs.
struct thit {
    tbox t;
};

inline void* thit_hittest(thit* x, object*, double* px, double*)
{
    return reinterpret_cast<void*>(static_cast<t_atom_long>(*px < x->t.b.b_patching_rect.width / 2));
}

inline void thit_mousedown(thit*) {}

inline void register_thit()
{
    using kiv::objects::as_method;
    if (class_findbyname(sym("box"), sym("thit")))
        return;
    kivclass* c = class_new("thit", as_method(&tbox_new), as_method(&tbox_free), sizeof(thit), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, JBOX_DRAWFIRSTIN | JBOX_COLOR);
    class_addmethod(c, as_method(&thit_hittest), "hittest", atomtype_cant, 0);
    class_addmethod(c, as_method(&thit_mousedown), "mousedown", atomtype_cant, 0);
    class_register(sym("box"), c);
}

class HitTest : public BoxViewTest {
protected:
    void SetUp() override
    {
        BoxViewTest::SetUp();
        register_thit();
        jbox_hittest_setprioritizepatchlines(0);
    }
    void TearDown() override
    {
        jbox_hittest_setprioritizepatchlines(0);
        BoxViewTest::TearDown();
    }

    object* viewObject() const { return reinterpret_cast<object*>(view); }

    std::pair<t_hittestresult, t_atom_long> hit(void* b, double x, double y, t_atom_long modifiers = 0)
    {
        t_hittestresult r = HitTestSizing;
        t_atom_long index = -7;
        jbox_hittest(static_cast<t_jbox*>(b), viewObject(), modifiers, &r, &index, x, y);
        return {r, index};
    }
    t_hittestresult code(void* b, double x, double y, t_atom_long modifiers = 0) { return hit(b, x, y, modifiers).first; }

    // The placement of port n in canvas coordinates.
    t_rect port(void* b, t_atom_long n, bool outlet)
    {
        t_rect r{};
        EXPECT_EQ(jbox_ioplacement(static_cast<t_jbox*>(b), viewObject(), n, &r, nullptr, outlet), 0);
        const t_rect box = static_cast<tbox*>(b)->b.b_patching_rect;
        r.x += box.x, r.y += box.y;
        return r;
    }

    tbox* thitBox(double x, double y, double w = 60, double h = 20)
    {
        Spec s;
        s.x = x, s.y = y, s.w = w, s.h = h, s.cls = "thit";
        tbox* b = box(s);
        pump();
        return b;
    }
};

// The zone of an inlet reaches 2 units sideways and 1.5 up and down at zoom 1, 1.5 and 1 at
// zoom 2; the zone stops exactly there.
TEST_F(HitTest, InletZonesGrowLessWhenZoomedIn)
{
    tbox* b = &paintBox(40, 30, 60, 20, 2)->t;
    const std::tuple<double, double, double> cases[] = {{1.0, 2.0, 1.5}, {2.0, 1.5, 1.0}};
    for (const auto& [z, side, vertical] : cases) {
        zoom(z);
        const t_rect r = port(b, 1, false);
        const double cy = r.y + r.height / 2;
        EXPECT_EQ(hit(b, r.x - side, cy), std::make_pair(HitTestInlet, t_atom_long{1})) << z;
        EXPECT_NE(code(b, r.x - side - 0.01, cy), HitTestInlet) << z;
        EXPECT_EQ(code(b, r.x + r.width + side - 0.01, cy), HitTestInlet) << z;
        EXPECT_EQ(code(b, r.x + 1, r.y - vertical), HitTestInlet) << z;
        EXPECT_NE(code(b, r.x + 1, r.y - vertical - 0.01), HitTestInlet) << z;
    }
}

// Cord priority cuts the part of the zone above the top edge; Option turns it round.
TEST_F(HitTest, CordPriorityCutsTheZoneAboveTheBoxAndOptionInvertsIt)
{
    tbox* b = &paintBox(40, 30, 60, 20, 2)->t;
    const t_rect r = port(b, 0, false);
    const double above = 30 - 1;
    EXPECT_EQ(code(b, r.x + 1, above), HitTestInlet);
    EXPECT_NE(code(b, r.x + 1, above, 8), HitTestInlet);
    jbox_hittest_setprioritizepatchlines(1);
    EXPECT_EQ(code(b, r.x + 1, above), HitTestNone);
    EXPECT_EQ(code(b, r.x + 1, above, 8), HitTestInlet);
    EXPECT_EQ(code(b, r.x + 1, 30.5), HitTestInlet);

    // The patcher-wide search never inverts it.
    t_hittestresult result = HitTestNone;
    t_jbox* found = nullptr;
    t_atom_long index = 0;
    ASSERT_EQ(jpatcher_hittest(p, viewObject(), &result, &found, &index, r.x + 1, above), 0);
    EXPECT_EQ(result, HitTestNone);
}

// On a box so low that the bands overlap, a point in the inlet band is never an outlet.
TEST_F(HitTest, AMissInTheInletBandNeverTestsTheOutlets)
{
    Spec s;
    s.x = 40, s.y = 30, s.w = 60, s.h = 4, s.cls = "tpaint", s.outlets = 2;
    tbox* b = box(s);
    pump();
    t_jboxdrawparams params{};
    jbox_getdrawparams(&b->b, viewObject(), &params);
    const double band = static_cast<double>(params.d_inletheight) + params.d_inletvoffset;
    const t_rect out = port(b, 1, true);
    const double x = out.x + out.width / 2;
    // Both points lie in the outlet's zone; only the second lies below the inlet band.
    ASSERT_GE(30 + band, out.y - 1.5);
    ASSERT_LT(30 + band + 0.25, out.y + out.height + 1.5);
    ASSERT_GE(band + 0.25, 4 - (static_cast<double>(params.d_outletheight) + params.d_outletvoffset));
    EXPECT_NE(code(b, x, 30 + band), HitTestOutlet);
    EXPECT_EQ(hit(b, x, 30 + band + 0.25), std::make_pair(HitTestOutlet, t_atom_long{1}));
}

TEST_F(HitTest, PresentationGivesNoInletsOrOutlets)
{
    tbox* b = &paintBox(40, 30, 60, 20)->t;
    ASSERT_EQ(set(b, "presentation", {num(1)}), 0);
    ASSERT_EQ(set(b, "presentation_rect", {dbl(200), dbl(100), dbl(60), dbl(20)}), 0);
    const t_rect r = port(b, 0, false);
    ASSERT_EQ(code(b, r.x + 1, r.y + 1), HitTestInlet);
    ASSERT_EQ(set(view, "presentation", {num(1)}), 0);
    t_rect pr{};
    jbox_get_rect_for_view(reinterpret_cast<object*>(b), viewObject(), &pr);
    EXPECT_EQ(code(b, pr.x + 1, pr.y + 1), HitTestFrame);
    EXPECT_NE(code(b, pr.x + 1, pr.y + pr.height - 1), HitTestOutlet);
}

// Locked, a box with its own "hittest" answers by it alone, and the search goes on to the box
// below where it refuses.
TEST_F(HitTest, ALockedViewAsksTheBoxsOwnHitTest)
{
    tbox* below = &paintBox(40, 30, 60, 20)->t;
    tbox* top = thitBox(40, 30, 60, 20);
    jbox_bringtofront(&top->b);
    pump();
    ASSERT_EQ(set(view, "locked", {num(1)}), 0);
    EXPECT_EQ(code(top, 45, 40), HitTestContent);
    EXPECT_EQ(code(top, 90, 40), HitTestNone);
    EXPECT_EQ(code(below, 90, 40), HitTestContent);

    t_hittestresult result = HitTestNone;
    t_jbox* found = nullptr;
    t_atom_long index = 0;
    ASSERT_EQ(jpatcher_hittest(p, viewObject(), &result, &found, &index, 45, 40), 0);
    EXPECT_EQ(found, &top->b);
    ASSERT_EQ(jpatcher_hittest(p, viewObject(), &result, &found, &index, 90, 40), 0);
    EXPECT_EQ(found, &below->b);
    EXPECT_EQ(result, HitTestContent);

    // Unlocked, the same box is an editable frame everywhere.
    ASSERT_EQ(set(view, "locked", {num(0)}), 0);
    EXPECT_EQ(code(top, 90, 40), HitTestFrame);
}

// Outside the box: 6 units around every box under autolock, else 3 around selected boxes.
TEST_F(HitTest, FrameMarginsFollowAutolockAndSelection)
{
    tbox* b = thitBox(40, 30, 60, 20);
    const double y = 40;
    EXPECT_EQ(code(b, 38, y), HitTestNone);
    c->setSelectedBoxes({reinterpret_cast<object*>(b)});
    EXPECT_EQ(code(b, 37, y), HitTestFrame);
    EXPECT_EQ(code(b, 36.9, y), HitTestNone);
    c->setSelectedBoxes({});
    ASSERT_EQ(set(view, "autolockunselected", {num(1)}), 0);
    EXPECT_EQ(code(b, 34, y), HitTestFrame);
    EXPECT_EQ(code(b, 33.9, y), HitTestNone);
    // An interactive box under autolock is content, with zero-depth bands while unselected.
    EXPECT_EQ(code(b, 70, 40), HitTestContent);
    const t_rect r = port(b, 0, false);
    EXPECT_EQ(code(b, r.x + 1, 30.5), HitTestContent);
    c->setSelectedBoxes({reinterpret_cast<object*>(b)});
    EXPECT_EQ(code(b, r.x + 1, 30.5), HitTestInlet);
}

// Hidden boxes, boxes that ignore clicks, background boxes of a patcher with its background
// locked and, in presentation, boxes not presented are never found; marks are kept.
TEST_F(HitTest, ThePatcherSearchSkipsBoxesAClickCannotReach)
{
    tbox* b = &paintBox(40, 30, 60, 20)->t;
    tbox* other = &paintBox(300, 200, 60, 20)->t;
    auto* o = reinterpret_cast<object*>(b);
    auto* po = reinterpret_cast<object*>(p);
    struct Case {
        const char* name;
        std::function<void(char)> set;
    };
    const Case cases[] = {
        {"none", [](char) {}},
        {"hidden", [o](char on) { jbox_set_hidden(o, on); }},
        {"ignoreclick", [o](char on) { jbox_set_ignoreclick(o, on); }},
        {"background",
         [o, po](char on) {
             jbox_set_background(o, on);
             object_attr_setlong(po, gensym("bglocked"), on);
         }},
    };
    jpatcher_box_pushtemp(p);
    jpatcher_box_settemp(p, &other->b, 1);
    auto search = [&](double x, double y) {
        t_hittestresult result = HitTestSizing;
        t_jbox* found = reinterpret_cast<t_jbox*>(o);
        t_atom_long index = 5;
        EXPECT_EQ(jpatcher_hittest(p, viewObject(), &result, &found, &index, x, y), 0);
        return std::make_pair(result, found);
    };
    for (const Case& k : cases) {
        k.set(1);
        const bool skipped = std::string(k.name) != "none";
        EXPECT_EQ(search(70, 40), std::make_pair(skipped ? HitTestNone : HitTestFrame, skipped ? nullptr : &b->b))
            << k.name;
        k.set(0);
    }
    // Background boxes are found while the background is not locked.
    jbox_set_background(o, 1);
    EXPECT_EQ(search(70, 40).second, &b->b);
    jbox_set_background(o, 0);

    // In presentation only presented boxes, at their presentation rectangles.
    ASSERT_EQ(set(other, "presentation", {num(1)}), 0);
    ASSERT_EQ(set(other, "presentation_rect", {dbl(40), dbl(30), dbl(60), dbl(20)}), 0);
    ASSERT_EQ(set(view, "presentation", {num(1)}), 0);
    EXPECT_EQ(search(70, 40), std::make_pair(HitTestFrame, &other->b));

    EXPECT_NE(jpatcher_box_checktemp(p, &other->b), 0u);
    EXPECT_EQ(jpatcher_box_checktemp(p, &b->b), 0u);
    jpatcher_box_poptemp(p);
    t_hittestresult untouched = HitTestSizing;
    EXPECT_EQ(jpatcher_hittest(nullptr, viewObject(), &untouched, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(jpatcher_hittest(p, nullptr, &untouched, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(untouched, HitTestSizing);
}

TEST_F(HitTest, PointsSnapToTheNearestGridLineHalvesAwayFromZero)
{
    p->gridsize = t_pt{15, 0};
    const std::pair<double, double> cases[] = {{7.4, 0}, {7.5, 15}, {-7.5, -15}, {0, 0}, {22.6, 30}};
    for (const auto& [in, out] : cases) {
        double x = in, y = in;
        jpatcher_snappointtogrid(p, &x, &y);
        EXPECT_DOUBLE_EQ(x, out) << in;
        EXPECT_DOUBLE_EQ(y, in) << "a grid of 0 leaves the value";
    }
    jpatcher_snappointtogrid(p, nullptr, nullptr);
    jpatcher_snappointtogrid(nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace kiv::test
