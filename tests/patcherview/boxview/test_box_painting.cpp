// What box views paint, read from the pixels of an image: the selection outline, the frame with
// its inlets and outlets, in the theme's colours.
#include "boxview_fixture.h"

namespace kiv::test {
namespace {

using BoxPainting = BoxViewTest;

// The outline sits outside the box: width 2 at alpha 0.8, or width 4 at alpha 0.4 while the
// pointer is over the frame of an autolocked box; none while boxes are dragged.
TEST_F(BoxPainting, TheSelectionOutline)
{
    struct Case {
        const char* name;
        bool selected, autolock, hover, dragging;
        double alpha;  // at 1.5 units outside the box, 0 when nothing is drawn there
        double outer;  // at 2.5 units outside
    };
    const Case cases[] = {
        {"selected", true, false, false, false, 0.8, 0},
        {"autolock hover", false, true, true, false, 0.4, 0.4},
        {"selected, autolock hover", true, true, true, false, 0.4, 0.4},
        {"unselected", false, false, true, false, 0, 0},
        {"selected while dragging", true, false, false, true, 0, 0},
    };
    tpaint* b = paintBox(40, 30, 60, 20, 0);
    BoxComponent* bc = viewOf(b);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bc->getProperties().set(PatcherComponent::PROP_SELECTED, k.selected);
        view->autolockunselected = k.autolock;
        bc->frameHover = k.hover;
        c->movingBoxesActive = k.dragging;
        const juce::Image img = paintImage(bc);
        const juce::Colour inner = at(img, bc, 30, -1.5);
        const juce::Colour outer = at(img, bc, 30, -2.5);
        if (k.alpha > 0) {
            EXPECT_TRUE(near(inner, theme.selection, k.alpha)) << inner.toString();
        } else {
            EXPECT_EQ(inner.getAlpha(), 0);
        }
        if (k.outer > 0) {
            EXPECT_TRUE(near(outer, theme.selection, k.outer)) << outer.toString();
        } else {
            EXPECT_EQ(outer.getAlpha(), 0);
        }
    }
    view->autolockunselected = 0;
    c->movingBoxesActive = false;
}

// The outline's corners are rounded by "cornersize" + 3, and square for 0.
TEST_F(BoxPainting, TheOutlineFollowsTheCornerSize)
{
    tpaint* b = paintBox(40, 30, 60, 20, 0);
    BoxComponent* bc = viewOf(b);
    bc->getProperties().set(PatcherComponent::PROP_SELECTED, true);
    zoom(4);
    for (double corner : {0.0, 5.0}) {
        SCOPED_TRACE(corner);
        b->cornersize = corner;
        const juce::Image img = paintImage(bc);
        // The outer corner point of the outline, and a point on its straight edge.
        EXPECT_EQ(at(img, bc, -1.5, -1.5).getAlpha() > 0, corner == 0);
        EXPECT_GT(at(img, bc, 30, -1.5).getAlpha(), 0);
    }
}

// Inlets and outlets: half discs on the box edge in the colours of their state; a highlighted
// inlet is a full disc 11 units wide up to zoom 1.5 and 7 units wide above.
TEST_F(BoxPainting, InletsAndOutletsTakeTheThemeColours)
{
    tpaint* src = paintBox(40, 100, 60, 20, 2);
    tpaint* b = paintBox(40, 30, 60, 20, 2);
    cord(&src->t, 0, &b->t, 0);
    cord(&src->t, 0, &b->t, 1);
    pump();
    BoxComponent* bc = viewOf(b);
    zoom(4);
    t_rect in0{}, in1{}, out0{};
    auto* v = reinterpret_cast<object*>(view);
    ASSERT_EQ(jbox_ioplacement(&b->t.b, v, 0, &in0, nullptr, 0), 0);
    ASSERT_EQ(jbox_ioplacement(&b->t.b, v, 1, &in1, nullptr, 0), 0);
    ASSERT_EQ(jbox_ioplacement(&b->t.b, v, 0, &out0, nullptr, 1), 0);
    const juce::Image img = paintImage(bc);
    // The outer ring of a connected inlet, its inside, and the empty upper half.
    EXPECT_TRUE(near(at(img, bc, in0.x + 3.5, in0.y + 0.5 + 6.6), theme.hot, 1));
    EXPECT_TRUE(near(at(img, bc, in0.x + 3.5, in0.y + 0.5 + 4.5), theme.inside, 1));
    EXPECT_TRUE(near(at(img, bc, in1.x + 3.5, in1.y + 0.5 + 6.6), theme.cool, 1));
    EXPECT_EQ(at(img, bc, in0.x + 3.5, in0.y + 0.5 + 2).getAlpha(), 0);
    // The outlet is not connected: its upper half in the contrast of the background.
    t_jrgba bg{1, 1, 1, 1}, contrast{};
    if (object_attr_getdouble_array(b, sym("bgcolor"), 4, &bg.red) != 4)
        object_attr_getdouble_array(p, sym("bgcolor"), 4, &bg.red);
    jgraphics_jrgba_contrasting(&contrast, &bg, 0.21);
    EXPECT_TRUE(near(at(img, bc, out0.x + 3.5, out0.y + 0.5 + 2), contrast, 1));
    EXPECT_EQ(at(img, bc, out0.x + 3.5, out0.y + 0.5 + 5).getAlpha(), 0);

    // While a cord is connected to the box every shape is a full disc; the highlighted inlet is
    // larger and in the highlight colour, the unconnected outlet in the unconnected colour.
    bc->hilitedInlet = 1;
    const juce::Image lit = paintImage(bc);
    EXPECT_TRUE(near(at(lit, bc, in1.x + 3.5, in1.y + 0.5 + 0.3), theme.coolHilite, 1));
    EXPECT_TRUE(near(at(lit, bc, out0.x + 3.5, out0.y + 0.5 + 5), theme.unconnected, 1));
    EXPECT_TRUE(near(at(lit, bc, in0.x + 3.5, in0.y + 0.5 + 0.5), theme.hot, 1));

    // The width of the highlighted inlet on the row through its centre.
    auto litWidth = [&](double z) {
        zoom(z);
        const juce::Image im = paintImage(bc);
        const int m = bc->getMarginForScreen();
        const double cy = z > 1.5 ? in1.y + 0.5 + 3.5 : in1.y - 1.5 + 5.5;
        const int row = m + static_cast<int>(cy * z);
        int first = -1, last = -1;
        for (int px = m + static_cast<int>((in1.x - 4) * z); px < m + static_cast<int>((in1.x + 12) * z); ++px)
            if (im.getPixelAt(px, row).getAlpha() > 127) {
                if (first < 0)
                    first = px;
                last = px;
            }
        return (last - first + 1) / z;
    };
    EXPECT_NEAR(litWidth(1), 11, 1);
    EXPECT_NEAR(litWidth(2), 7, 0.5);
    bc->hilitedInlet = -1;
}

// A presentation view shows the border but no inlet, outlet or presentation marker; a locked
// view shows no unconnected inlet of a box that does not draw them when locked.
TEST_F(BoxPainting, PresentationAndLockedViewsLeaveThePortsOut)
{
    struct Case {
        const char* name;
        char locked, presentation;
        bool port, marker;
    };
    const Case cases[] = {
        {"unlocked", 0, 0, true, true},
        {"presentation", 0, 1, false, false},
        {"locked", 1, 0, false, false},
    };
    auto* jp = reinterpret_cast<t_jpatcher*>(p);
    jp->bordercolor = t_jrgba{0, 0, 0, 1};
    jp->borderthickness = 1;
    tpaint* b = paintBox(40, 30, 60, 20, 1);
    b->t.b.b_outline = 1;
    ASSERT_EQ(set(b, "presentation", {num(1)}), 0);
    ASSERT_EQ(set(b, "presentation_rect", {dbl(40), dbl(30), dbl(60), dbl(20)}), 0);
    pump();
    BoxComponent* bc = viewOf(b);
    zoom(4);
    t_rect in0{};
    ASSERT_EQ(jbox_ioplacement(&b->t.b, reinterpret_cast<object*>(view), 0, &in0, nullptr, 0), 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        view->locked = k.locked;
        view->presentation = k.presentation;
        bc->invalidateFrame();
        const juce::Image img = paintImage(bc);
        if (!k.marker) {
            EXPECT_TRUE(near(at(img, bc, 30, 0.5), jp->bordercolor, 1));
        }
        EXPECT_EQ(at(img, bc, in0.x + 3.5, in0.y + 0.5 + 5.5).getAlpha() > 0, k.port);
        // The marker runs along the edges, 2.5 units in.
        EXPECT_EQ(near(at(img, bc, 58, 10), theme.presentation, 1), k.marker);
    }
    view->locked = 0;
    view->presentation = 0;
}

}  // namespace
}  // namespace kiv::test
