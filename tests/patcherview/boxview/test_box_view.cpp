// A box view's place on the canvas, its layers and its image buffer.
#include <functional>
#include <limits>

#include "boxview_fixture.h"

namespace kiv::test {
namespace {

using BoxView = BoxViewTest;

// The view covers the box and 7 units around it; the margin in pixels rounds halves up.
TEST_F(BoxView, BoundsAreTheBoxGrownBySevenAtEveryZoom)
{
    struct Case {
        double zoom;
        int margin;
    };
    const Case cases[] = {{1, 7}, {1.5, 11}, {2, 14}, {0.5, 4}};
    tpaint* b = paintBox(40, 30, 60, 20);
    BoxComponent* bc = viewOf(b);
    ASSERT_NE(bc, nullptr);
    double x = 0, y = 0, w = 0, h = 0;
    bc->getBoundsCanvasRelative(x, y, w, h);
    EXPECT_EQ((std::vector<double>{x, y, w, h}), (std::vector<double>{33, 23, 74, 34}));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zoom);
        zoom(k.zoom);
        EXPECT_EQ(bc->getMarginForScreen(), k.margin);
        EXPECT_NEAR(bc->getWidth(), 74 * k.zoom, 1);
        EXPECT_NEAR(bc->getHeight(), 34 * k.zoom, 1);
    }
    EXPECT_EQ(bc->getParentComponent(), &c->getBoxesLayer());
    EXPECT_EQ(bc->getType(), sym("box"));
    EXPECT_EQ(bc->getObject(), reinterpret_cast<object*>(b));
}

// A box in presentation takes the view's rectangle; one that is not keeps its patching one.
TEST_F(BoxView, PresentationBoxesTakeTheViewsRectangle)
{
    tpaint* in = paintBox(40, 30, 60, 20);
    tpaint* out = paintBox(200, 30, 60, 20);
    ASSERT_EQ(set(in, "presentation", {num(1)}), 0);
    ASSERT_EQ(set(in, "presentation_rect", {dbl(5), dbl(6), dbl(50), dbl(10)}), 0);
    ASSERT_EQ(set(view, "presentation", {num(1)}), 0);
    pump();
    double x = 0, y = 0, w = 0, h = 0;
    viewOf(in)->getBoundsCanvasRelative(x, y, w, h);
    EXPECT_EQ((std::vector<double>{x, y, w, h}), (std::vector<double>{-2, -1, 64, 24}));
    viewOf(out)->getBoundsCanvasRelative(x, y, w, h);
    EXPECT_EQ((std::vector<double>{x, y, w, h}), (std::vector<double>{193, 23, 74, 34}));
}

// A layer starts once per image: a second start at the same zoom and size answers nothing
// to draw, an invalidation or a new zoom asks for a new image.
TEST_F(BoxView, LayersAreDrawnAgainOnlyWhenInvalidOrResized)
{
    tpaint* b = paintBox();
    BoxComponent* bc = viewOf(b);
    auto* box = reinterpret_cast<object*>(b);
    auto* v = reinterpret_cast<object*>(view);
    symbol* bg = sym("counts");
    EXPECT_EQ(bc->removeLayer(sym("never")), -1);
    EXPECT_EQ(bc->invalidateLayer(bg), -1);

    auto start = [&](double w) {
        t_jgraphics* g = jbox_start_layer(box, v, bg, w, 10);
        if (g) {
            EXPECT_EQ(jbox_end_layer(box, v, bg), 0);
        }
        return g != nullptr;
    };
    EXPECT_TRUE(start(74));
    EXPECT_FALSE(start(74));
    EXPECT_EQ(jbox_end_layer(box, v, bg), -1);
    EXPECT_EQ(jbox_invalidate_layer(box, v, bg), 0);
    EXPECT_TRUE(start(74));
    EXPECT_TRUE(start(80));
    zoom(2);
    EXPECT_TRUE(start(80));
    EXPECT_FALSE(start(80));
    // Above zoom 4 the image keeps the size of zoom 4.
    zoom(4);
    EXPECT_TRUE(start(80));
    zoom(6);
    EXPECT_FALSE(start(80));

    EXPECT_NE(patcherview_getboxlayer(v, box, bg), nullptr);
    EXPECT_EQ(bc->removeLayer(bg), 0);
    EXPECT_EQ(bc->getLayer(bg, false), nullptr);
    // A box the view does not show has no layers there.
    EXPECT_EQ(patcherview_getboxlayer(v, reinterpret_cast<object*>(p), bg), nullptr);
    EXPECT_EQ(patcherview_invalidateallboxlayers(v, reinterpret_cast<object*>(p)), -1);
    EXPECT_EQ(jbox_start_layer(nullptr, v, bg, 10, 10), nullptr);
    EXPECT_EQ(jbox_paint_layer(box, v, bg, 0, 0), -1);
}

// The background layer is made only for a box that draws a background with a visible fill, and
// painting again leaves it current.
TEST_F(BoxView, TheBackgroundLayerNeedsAVisibleFill)
{
    struct Case {
        bool drawsBackground;
        double alpha;
        bool layer;
    };
    const Case cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}};
    auto* jp = reinterpret_cast<t_jpatcher*>(p);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.drawsBackground << " " << k.alpha);
        tpaint* b = paintBox();
        b->t.b.b_drawbackground = k.drawsBackground;
        jp->fillcolor = t_jrgba{0.2, 0.4, 0.6, k.alpha};
        BoxComponent* bc = viewOf(b);
        paintImage(bc);
        // The first paint of the frame invalidates both layers; the second draws on a current one.
        const juce::Image img = paintImage(bc);
        object* layer = bc->getLayer(sym("#bglayer"), false);
        EXPECT_EQ(layer != nullptr, k.layer);
        if (k.layer) {
            EXPECT_TRUE(near(at(img, bc, 30, 10), jp->fillcolor, 1));
            EXPECT_EQ(jbox_start_layer(reinterpret_cast<object*>(b), reinterpret_cast<object*>(view), sym("#bglayer"),
                                       74, 34),
                      nullptr);
        }
        object_free(b);
        pump();
    }
    EXPECT_GT(paint_calls(), 0);
}

// "useimagebuffer" is a wish: nothing is buffered above zoom 4 or at the size limit.
TEST_F(BoxView, TheImageBufferFollowsZoomAndSizeLimit)
{
    tpaint* b = paintBox(40, 30, 60, 20);
    BoxComponent* bc = viewOf(b);
    ASSERT_EQ(set(b, "useimagebuffer", {num(1)}), 0);
    pump();
    EXPECT_TRUE(bc->wantsBufferedToImage());
    EXPECT_NE(bc->getCachedComponentImage(), nullptr);
    zoom(5);
    EXPECT_TRUE(bc->wantsBufferedToImage());
    EXPECT_EQ(bc->getCachedComponentImage(), nullptr);
    zoom(4);
    EXPECT_NE(bc->getCachedComponentImage(), nullptr);

    // 74 by 34 units at zoom 1: a limit of 74 pixels is too small. A limit past what an int
    // holds is no limit, not a small one.
    struct Case {
        t_atom_long limit;
        bool buffered;
    };
    const Case cases[] = {{74, false}, {75, true}, {0, false}, {-5, false}, {(t_atom_long{1} << 32) + 10, true},
                          {std::numeric_limits<t_atom_long>::max(), true}};
    zoom(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.limit);
        kiv_set_maxbuffertoimagesize(nullptr, k.limit);
        bc->resized();
        EXPECT_EQ(bc->getCachedComponentImage() != nullptr, k.buffered);
    }

    ASSERT_EQ(set(b, "useimagebuffer", {num(0)}), 0);
    pump();
    EXPECT_FALSE(bc->wantsBufferedToImage());
    EXPECT_EQ(bc->getCachedComponentImage(), nullptr);
}

// A change of the box's frame in a view (its size, the view's lock, an invalidation asked of
// the box view) makes that view's frame and background layers draw again; other layers, and the
// layers of another view the change does not reach, stay current.
TEST_F(BoxView, FrameChangesInvalidateTheFrameLayersOfTheirView)
{
    tpaint* b = paintBox(40, 30, 60, 20);
    auto* box = reinterpret_cast<object*>(b);
    t_patcherview* second = box_view();
    ASSERT_NE(second, nullptr);
    pump();
    auto* v = reinterpret_cast<object*>(view);
    auto* v2 = reinterpret_cast<object*>(second);
    symbol* const frame = sym("#framelayer");
    symbol* const background = sym("#bglayer");
    symbol* const other = sym("mine");
    auto start = [&](object* in, symbol* name) {
        t_jgraphics* g = jbox_start_layer(box, in, name, 60, 20);
        if (g) {
            EXPECT_EQ(jbox_end_layer(box, in, name), 0);
        }
        return g != nullptr;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool here, there;
    };
    const Case cases[] = {
        {"invalidation", [&] { viewOf(b)->invalidateFrame(); }, true, false},
        {"size", [&] { ASSERT_EQ(set(b, "patching_rect", {dbl(40), dbl(30), dbl(80), dbl(20)}), 0); }, true, true},
        {"lock", [&] { ASSERT_EQ(set(view, "locked", {num(1)}), 0); }, true, false},
        {"unlock", [&] { ASSERT_EQ(set(view, "locked", {num(0)}), 0); }, true, false},
        {"nothing", [] {}, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (object* in : {v, v2})
            for (symbol* name : {frame, background, other}) {
                start(in, name);
                ASSERT_FALSE(start(in, name)) << name->name;
            }
        k.change();
        pump();
        EXPECT_EQ(start(v, frame), k.here);
        EXPECT_EQ(start(v, background), k.here);
        EXPECT_FALSE(start(v, other));
        EXPECT_EQ(start(v2, frame), k.there);
        EXPECT_EQ(start(v2, background), k.there);
        EXPECT_FALSE(start(v2, other));
    }
    object_free(second);
    pump();
}

// The image of a layer has the pixel size of the zoom up to 4; a box of no width has no image;
// invalidating without a view reaches the layer in every view of the patcher.
TEST_F(BoxView, LayerImagesFollowTheZoomInEveryView)
{
    auto* box = reinterpret_cast<object*>(paintBox(40, 30, 60, 20));
    auto* v = reinterpret_cast<object*>(view);
    symbol* name = sym("pix");
    auto width = [&](object* in) {
        auto* s = static_cast<t_jsurface*>(object_method(patcherview_getboxlayer(in, box, name), sym("getsurface")));
        return s ? jgraphics_image_surface_get_width(s) : 0;
    };
    auto start = [&](object* in, double w) {
        t_jgraphics* g = jbox_start_layer(box, in, name, w, 0);
        if (g) {
            EXPECT_EQ(jbox_end_layer(box, in, name), 0);
        }
        return g != nullptr;
    };
    ASSERT_TRUE(start(v, 60));
    const int one = width(v);
    EXPECT_GT(one, 0);
    zoom(2);
    EXPECT_TRUE(start(v, 60));
    EXPECT_EQ(width(v), 2 * one);
    zoom(4);
    EXPECT_TRUE(start(v, 60));
    zoom(8);
    EXPECT_FALSE(start(v, 60));
    EXPECT_EQ(width(v), 4 * one);
    zoom(1);

    // A layer narrower than a pixel (boxes themselves keep a least width) makes no image.
    auto* thin = reinterpret_cast<object*>(paintBox(200, 30, 10, 20));
    EXPECT_EQ(jbox_start_layer(thin, v, name, 0.4, 0), nullptr);
    EXPECT_EQ(jbox_paint_layer(thin, v, name, 0, 0), -1);

    t_patcherview* second = box_view();
    ASSERT_NE(second, nullptr);
    pump();
    auto* v2 = reinterpret_cast<object*>(second);
    for (object* in : {v, v2}) {
        start(in, 60);
        EXPECT_FALSE(start(in, 60));
    }
    jbox_invalidate_layer(box, nullptr, name);
    for (object* in : {v, v2})
        EXPECT_TRUE(start(in, 60));
    object_free(second);
}

}  // namespace
}  // namespace kiv::test
