/*
 * These tests change a view's zoom through the component's ZoomTo or directly through its
 * ZoomController, then read back the factor, the pixel mapping or what the viewport shows. ZoomTo
 * takes a factor, a flag and a canvas point. With the flag set, that point stays where it is on
 * screen; with it clear, the selection or the visible centre decides the scrolling. A box placed
 * far out, followed by doUpdateBounds, gives the canvas room to scroll before a test sets the view
 * position.
 */
#include <cmath>
#include <limits>

#include "component/zoom_controller.h"
#include "component_fixture.h"

namespace kiv::test {
namespace {

using namespace kiv::patcherview;
using Zoom = ComponentTest;

TEST_F(Zoom, CanvasCoordinatesRoundHalfUpToPixels)
{
    ZoomController* z = c->getZoomController();
    struct Case {
        double zoom, x;
        int offset, pixel;
    };
    // The pixel is floor(x * zoom + offset + 0.5): 3 at zoom 1.5 with offset 10 gives 14.5 and so
    // 15, while -1.5 goes up to -1 and not away from zero to -2.
    const Case cases[] = {
        {1, 0.5, 0, 1},   {1, 1.5, 0, 2},    {1, 2.5, 0, 3},   {1, -0.5, 0, 0}, {1, -1.5, 0, -1},
        {1, 0.49, 0, 0},  {1, 0.5, 50, 51},  {2, 0.25, 0, 1},  {2, 0.7, 0, 1},  {1.5, 3, 10, 15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.zoom << " " << k.x << " " << k.offset);
        z->ZoomTo(k.zoom);
        z->setWorldOffset({k.offset, k.offset});
        EXPECT_EQ(z->canvasToPixel(k.x, k.x), juce::Point<int>(k.pixel, k.pixel));
        const auto back = z->pixelToCanvas(k.pixel, k.pixel);
        // The way back starts from the rounded pixel, so it need not return x: pixel 15 gives (15
        // - 10) / 1.5 = 3.33, not 3.
        EXPECT_NEAR(back.x, (k.pixel - k.offset) / k.zoom, 1e-6);
    }
}

TEST_F(Zoom, NearOneSnapsToOneAndTinyChangesDoNothing)
{
    ASSERT_EQ(set(view, "locked", {num(0)}), 0);
    probe(view);
    struct Case {
        double from, request, result;
        bool changes;
    };
    // A request closer to 1 than 0.005 becomes exactly 1, so 0.996 snaps and 0.995 is kept. Away
    // from 1, a step of 0.0009 is dropped and one of 0.002 is taken.
    const Case cases[] = {
        {2.0, 0.996, 1.0, true},    {2.0, 1.004, 1.0, true},    {1.0, 1.0005, 1.0, false}, {1.0, 1.0049, 1.0, false},
        {2.0, 2.0009, 2.0, false},  {2.0, 1.9991, 2.0, false},  {2.0, 2.002, 2.002, true}, {1.0, 0.995, 0.995, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from << " -> " << k.request);
        c->ZoomTo(k.from, false, {});
        // Setting the starting factor may itself report a change, so the record is emptied before
        // the request under test.
        events().clear();
        c->ZoomTo(k.request, false, {});
        EXPECT_EQ(c->getZoomFactor(), k.result);
        const bool told = std::find(events().begin(), events().end(), "attr_modified zoomfactor") != events().end();
        EXPECT_EQ(told, k.changes);
    }
}

TEST_F(Zoom, AFactorThatIsNotPositiveAndFiniteChangesNothing)
{
    c->ZoomTo(2.0, false, {});
    // NaN compares false with everything, so a plain test for zoom <= 0 would let it through.
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        c->ZoomTo(bad, false, {});
        // The controller can be called without the component, so it has to refuse these factors by
        // itself.
        c->getZoomController()->ZoomTo(bad);
        EXPECT_EQ(c->getZoomFactor(), 2.0) << bad;
        EXPECT_EQ(c->getZoomController()->transform.mat00, 2.0f) << bad;
    }
}

TEST_F(Zoom, ZoomingAroundAPointKeepsItUnderThePointer)
{
    show();
    boxAt(1500, 1200);
    c->doUpdateBounds(true);
    c->getViewport()->setViewPosition(130, 70);
    // The pointer's place in the view, then the zoom.
    struct Case {
        int px, py;
        double zoom;
    };
    // Each case starts from the zoom and scroll position the one before it left, so errors would
    // add up over the sequence.
    const Case cases[] = {{100, 80, 2.0}, {251, 133, 3.3}, {300, 200, 1.7}, {33, 22, 1.25}, {190, 170, 2.6}, {7, 9, 1.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.zoom << " at " << k.px << "," << k.py);
        // The view position plus the pointer's place in the view is a position on the zoomed
        // canvas, which worldToCanvas turns into canvas units.
        const auto at = viewPosition() + juce::Point<int>(k.px, k.py);
        const auto point = c->worldToCanvas(at.x, at.y);
        const auto before = c->canvasToScreen(point.x, point.y);
        c->ZoomTo(k.zoom, true, point);
        const auto after = c->canvasToScreen(point.x, point.y);
        // The view scrolls by whole pixels, so the point may land up to one pixel off.
        EXPECT_LE(std::abs(after.x - before.x), 1);
        EXPECT_LE(std::abs(after.y - before.y), 1);
    }
}

// The canvas point at the centre of the visible area.
juce::Point<double> visible_centre(PatcherComponent* c)
{
    auto* vp = c->getViewport();
    const auto centre = vp->getViewPosition() + juce::Point<int>(vp->getMaximumVisibleWidth() / 2,
                                                                  vp->getMaximumVisibleHeight() / 2);
    return c->worldToCanvas(centre.x, centre.y);
}

TEST_F(Zoom, WithoutAPointTheSelectionIsCentredElseTheVisibleCentreStays)
{
    show();
    tbox* a = boxAt(600, 400, 50, 20);
    tbox* b = boxAt(700, 600, 60, 20);
    // This box is never selected; it only extends the canvas so that the selection's centre can be
    // scrolled to the middle of the view.
    boxAt(1200, 1200, 10, 10);
    c->doUpdateBounds(true);

    c->getViewport()->setViewPosition(100, 80);
    const auto centre = visible_centre(c);
    c->ZoomTo(2.0, false, {});
    EXPECT_NEAR(visible_centre(c).x, centre.x, 1.0);
    EXPECT_NEAR(visible_centre(c).y, centre.y, 1.0);

    c->setSelectedBoxes({reinterpret_cast<object*>(a), reinterpret_cast<object*>(b)});
    // The two boxes together span 600 to 760 across and 400 to 620 down, so their centre is (680,
    // 510). Each factor differs from the one before, as a request for the current factor does
    // nothing.
    for (double zoom : {1.5, 2.5, 1.0}) {
        SCOPED_TRACE(zoom);
        c->ZoomTo(zoom, false, {});
        EXPECT_NEAR(visible_centre(c).x, 680.0, 1.0);
        EXPECT_NEAR(visible_centre(c).y, 510.0, 1.0);
    }

    // In mapping mode the selection does not count.
    view->ismappingenabled = 1;
    const auto mapped = visible_centre(c);
    c->ZoomTo(2.0, false, {});
    EXPECT_NEAR(visible_centre(c).x, mapped.x, 1.0);
    EXPECT_NEAR(visible_centre(c).y, mapped.y, 1.0);
}

TEST_F(Zoom, BoxesAndTheCanvasFollowTheZoom)
{
    boxAt(100, 50, 200, 100);
    c->ZoomTo(2.0, false, {});
    // The canvas holds the box's right and bottom edges at twice their coordinates.
    EXPECT_GE(canvasSize().getWidth(), 600);
    EXPECT_GE(canvasSize().getHeight(), 300);
    const auto p = c->getZoomController()->canvasToPixel(300, 150);
    EXPECT_EQ(p, juce::Point<int>(600, 300));
    const auto back = c->componentPositionToCanvas(&c->getBoxesLayer(), 600, 300);
    EXPECT_DOUBLE_EQ(back.x, 300);
    EXPECT_DOUBLE_EQ(back.y, 150);
}

TEST_F(Zoom, AFreedSelectedBoxNoLongerCountsAsSelected)
{
    tbox* kept = boxAt(600, 400, 50, 20);
    tbox* freed = boxAt(100, 100, 50, 20);
    c->setSelectedBoxes({reinterpret_cast<object*>(kept), reinterpret_cast<object*>(freed)});
    object_free(freed);
    pump();
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{reinterpret_cast<object*>(kept)});
    // Without a point, ZoomTo centres on the selected boxes, so a pointer to the freed box left in
    // the selection would be read here.
    c->ZoomTo(2.0, false, {});
    EXPECT_EQ(c->getZoomFactor(), 2.0);
}

}  // namespace
}  // namespace kiv::test
