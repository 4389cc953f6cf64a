/*
 * These tests call the patcherview functions that take the view as a plain object and convert
 * between canvas, view, window and screen rectangles. The functions write results through
 * pointers, and those that can refuse a request answer 0 or -1. The expected numbers rest on the
 * fixture's component being 400 by 300. Tests that need the whole of that area turn both scroll
 * bars off first.
 */
#include <cmath>
#include <limits>

#include "component/component_fixture.h"
#include "view/view_geometry.h"
#include "view/view_methods.h"

namespace kiv::test {
namespace {

using Geometry = ComponentTest;

// As a vector, the four fields are compared in one expectation and all printed when it fails.
std::vector<double> values(const t_rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

TEST_F(Geometry, TheZoomTableHasNineStepsFrom25To400)
{
    t_int32 count = 0;
    t_int32* table = nullptr;
    patcherview_get_zoomtable(reinterpret_cast<object*>(view), &count, &table);
    // The count is asserted first because the vector below reads that many entries from the table.
    ASSERT_EQ(count, 9);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(std::vector<t_int32>(table, table + count), (std::vector<t_int32>{25, 50, 75, 100, 125, 150, 200, 300, 400}));
}

TEST_F(Geometry, FittingACanvasRectangleZoomsToItAndSnapsToOneWhenOnlyTheBarsWouldNotFit)
{
    struct Case {
        bool scrollBars;
        double startZoom;
        t_rect r;
        double zoom;
    };
    // The last case is built from the bar thickness t. With t = 16 the rectangle is 392 wide: 400
    // / 392 is just above 1 without bars, and 384 / 392 just below 1 with them.
    const int t = c->getViewport()->getScrollBarThickness();
    const Case cases[] = {
        {false, 1, {0, 0, 200, 150}, 2},
        {false, 1, {0, 0, 800, 600}, 0.5},
        // Fits at a factor above 1 without bars, below 1 with them: exactly 1.
        {true, 0.5, {0, 0, 400.0 - t / 2.0, 300.0 - t / 2.0}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zoom);
        set(view, "enablehscroll", {num(k.scrollBars)});
        set(view, "enablevscroll", {num(k.scrollBars)});
        // The third case starts at 0.5, so that ending at 1 proves the call set the factor.
        c->ZoomTo(k.startZoom, false, {0, 0});
        // The function takes a pointer to a rectangle it could write to, so it gets a copy of the
        // constant case.
        t_rect r = k.r;
        ASSERT_EQ(patcherview_setvisiblecanvasrect(reinterpret_cast<object*>(view), &r), 0);
        EXPECT_DOUBLE_EQ(c->getZoomFactor(), k.zoom);
    }
}

TEST_F(Geometry, AFittedRectangleStartsAtTheTopLeftOfTheView)
{
    set(view, "enablehscroll", {num(0)});
    set(view, "enablevscroll", {num(0)});
    boxAt(0, 0);
    // The second box stretches the canvas past (300, 200), the far corner of the wanted rectangle,
    // so the view can scroll to it.
    boxAt(700, 500);
    c->doUpdateBounds(true);
    t_rect r{100, 50, 200, 150};
    ASSERT_EQ(patcherview_setvisiblecanvasrect(reinterpret_cast<object*>(view), &r), 0);
    // 400 / 200 and 300 / 150 both give 2, so the rectangle fills the view exactly and can be read
    // back unchanged.
    ASSERT_DOUBLE_EQ(c->getZoomFactor(), 2);
    t_rect shown{};
    ASSERT_EQ(patcherview_getvisiblecanvasrect(reinterpret_cast<object*>(view), &shown), 0);
    EXPECT_EQ(values(shown), values(r));
}

TEST_F(Geometry, ANullOrFlatRectangleIsRefused)
{
    // A width of 0 would ask for a factor of 400 / 0.
    t_rect flat{0, 0, 0, 10};
    EXPECT_EQ(patcherview_setvisiblecanvasrect(reinterpret_cast<object*>(view), &flat), -1);
    EXPECT_EQ(patcherview_setvisiblecanvasrect(reinterpret_cast<object*>(view), nullptr), -1);
    EXPECT_EQ(patcherview_getvisiblecanvasrect(nullptr, &flat), -1);
    EXPECT_DOUBLE_EQ(c->getZoomFactor(), 1);
}

// No zoom fits a negative or unbounded rectangle, nor a view without room: the view stays.
TEST_F(Geometry, ARectangleNoZoomCanFitIsRefusedAndNothingMoves)
{
    set(view, "enablehscroll", {num(0)});
    set(view, "enablevscroll", {num(0)});
    boxAt(0, 0);
    boxAt(900, 700);
    c->doUpdateBounds(true);
    // The view starts away from the origin, so that a jump to the top left would be noticed too.
    c->getViewport()->setViewPosition(30, 40);
    const auto position = viewPosition();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int width, height;  // of the view
        t_rect r;
    };
    // Dividing view by rectangle gives -2 for the negative size, 0 for the infinite height, NaN
    // for the NaN width and 0 for the empty view; none of these is a usable factor.
    for (const Case& k : {Case{400, 300, {100, 100, -200, -150}}, Case{400, 300, {100, 100, 200, inf}},
                          Case{400, 300, {100, 100, std::nan(""), 150}}, Case{0, 0, {100, 100, 200, 150}}}) {
        SCOPED_TRACE(testing::Message() << k.width << " " << k.r.width << " " << k.r.height);
        c->setSize(k.width, k.height);
        // Resizing may move the view, so the position is put back; the check below then measures
        // only the refused call.
        c->getViewport()->setViewPosition(position);
        t_rect r = k.r;
        EXPECT_EQ(patcherview_setvisiblecanvasrect(reinterpret_cast<object*>(view), &r), -1);
        EXPECT_DOUBLE_EQ(c->getZoomFactor(), 1);
        EXPECT_EQ(viewPosition(), position);
    }
}

TEST_F(Geometry, QuantizingMovesAPointToItsNearestCanvasPixel)
{
    struct Case {
        double zoom, x, y, qx, qy;
    };
    // The point is scaled, rounded half up and scaled back. At zoom 2, 10.3 becomes 20.6, then 21,
    // then 10.5; at zoom 0.5, -3.1 becomes -1.55, then -2, then -4.
    for (const Case k : {Case{1, 10.4, 10.5, 10, 11}, Case{2, 10.2, 10.3, 10, 10.5}, Case{0.5, 10.9, -3.1, 10, -4}}) {
        SCOPED_TRACE(k.zoom);
        c->ZoomTo(k.zoom, false, {0, 0});
        double x = k.x, y = k.y;
        patcherview_quantizetozoom(reinterpret_cast<object*>(view), &x, &y);
        EXPECT_DOUBLE_EQ(x, k.qx);
        EXPECT_DOUBLE_EQ(y, k.qy);
    }
}

TEST_F(Geometry, TheWindowRectangleIsTheSmallestIntegerOneAndFallsBackToTheComponent)
{
    c->setTopLeftPosition(7, 9);
    t_rect r{};
    ASSERT_EQ(patcherview_getwindowrect(reinterpret_cast<object*>(view), &r), 0);
    EXPECT_EQ(values(r), (std::vector<double>{7, 9, 400, 300})) << "no native window";

    c->setTopLeftPosition(0, 0);
    show();
    t_rect wanted{10.2, 20.7, 100.5, 50};
    ASSERT_EQ(patcherview_setwindowrect(reinterpret_cast<object*>(view), &wanted), 0);
    // The left and top edges round down and the right and bottom edges round up: 10.2 + 100.5 =
    // 110.7 ends at 111, so the width is 101, and 20.7 + 50 = 70.7 ends at 71, so the height is
    // 51.
    EXPECT_EQ(window->getBounds(), juce::Rectangle<int>(10, 20, 101, 51));
    ASSERT_EQ(patcherview_getwindowrect(reinterpret_cast<object*>(view), &r), 0);
    EXPECT_EQ(values(r), (std::vector<double>{10, 20, 101, 51}));
}

// Edges far outside the screen stop at the pixel limit: near the int limits the toolkit's own
// sums of window coordinates overflow.
TEST_F(Geometry, AWindowRectangleBeyondThePixelLimitIsClampedToIt)
{
    show();
    constexpr int limit = 1 << 28;
    struct Case {
        t_rect r;
        juce::Rectangle<int> bounds;
    };
    // The edges are limited, not the size: in the last case the left edge stays at 10 and the
    // right one stops at the limit, leaving a width of limit - 10. Values such as 4e9 do not fit
    // an int, so the limit has to apply while they are still doubles.
    for (const Case& k : {Case{{-2e9, 0, 4e9, 100}, {-limit, 0, 2 * limit, 100}},
                          Case{{-3e9, -3e9, 6e9, 6e9}, {-limit, -limit, 2 * limit, 2 * limit}},
                          Case{{10.2, 20.7, 1e12, 50}, {10, 20, limit - 10, 51}}}) {
        SCOPED_TRACE(k.bounds.toString());
        t_rect wanted = k.r;
        ASSERT_EQ(patcherview_setwindowrect(reinterpret_cast<object*>(view), &wanted), 0);
        EXPECT_EQ(window->getBounds(), k.bounds);
    }
}

TEST_F(Geometry, AComponentScrolledHalfOutOfItsHolderShowsOnlyItsLowerHalf)
{
    set(view, "enablehscroll", {num(0)});
    set(view, "enablevscroll", {num(0)});
    juce::Component holder;
    holder.setBounds(0, 0, 400, 150);
    holder.addAndMakeVisible(c);
    // With its top 150 pixels above the holder's, the component shows only its rows 150 to 300
    // there.
    c->setTopLeftPosition(0, -150);
    window = std::make_unique<juce::Component>();
    window->setBounds(0, 0, 400, 300);
    window->addAndMakeVisible(holder);
    t_rect visible{};
    ASSERT_EQ(patcherview_getvisiblecanvasrect(reinterpret_cast<object*>(view), &visible), 0);
    EXPECT_EQ(values(visible), (std::vector<double>{0, 150, 400, 150}));
    EXPECT_EQ(attr_numbers(view, "unclippedcanvasrect"), attr_numbers(view, "visiblecanvasrect"));
    // These parents do not own their children, and the holder is a local while the window belongs
    // to the fixture, so everything is detached before the holder goes away.
    holder.removeChildComponent(c);
    window->removeChildComponent(&holder);
    window.reset();
}

TEST_F(Geometry, ScreenAndCanvasConversionsAgreeAtEveryZoom)
{
    show();
    // 20 and 30 give whole pixels at each of these factors, 10 and 15 at 0.5, so the integer
    // screen coordinates lose nothing and the way back is exact.
    for (double zoom : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(zoom);
        c->ZoomTo(zoom, false, {0, 0});
        t_atom_long sx = 0, sy = 0;
        patcherview_canvastoscreen(reinterpret_cast<object*>(view), 20, 30, &sx, &sy);
        double cx = 0, cy = 0;
        patcherview_screentocanvas(reinterpret_cast<object*>(view), sx, sy, &cx, &cy);
        EXPECT_DOUBLE_EQ(cx, 20);
        EXPECT_DOUBLE_EQ(cy, 30);
        // A caller who wants only one coordinate may pass null for x.
        patcherview_screentocanvas(reinterpret_cast<object*>(view), sx, sy, nullptr, &cy);
    }
}

}  // namespace
}  // namespace kiv::test
