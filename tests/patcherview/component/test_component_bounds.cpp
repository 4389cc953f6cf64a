#include "component_fixture.h"

namespace kiv::test {
namespace {

using Bounds = ComponentTest;

TEST_F(Bounds, AnEmptyPatcherFillsTheComponent)
{
    c->doUpdateBounds(true);
    EXPECT_EQ(canvasSize(), juce::Rectangle<int>(0, 0, 400, 300));
    EXPECT_EQ(worldOffset(), juce::Point<int>(0, 0));
    EXPECT_EQ(viewPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(c->getViewport()->getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
}

TEST_F(Bounds, ABoxLeftOfTheOriginWidensTheCanvasLeftwardsWithoutAJump)
{
    c->doUpdateBounds(true);
    boxAt(-50, 20);
    c->doUpdateBounds(false);
    EXPECT_EQ(worldOffset(), juce::Point<int>(50, 0));
    EXPECT_EQ(canvasSize().getWidth(), 450);
    // The canvas point that was at the top-left corner stays there.
    EXPECT_EQ(viewPosition(), juce::Point<int>(50, 0));
    EXPECT_EQ(c->worldToCanvas(viewPosition().x, viewPosition().y), juce::Point<double>(0, 0));
    // Only a horizontal scroll bar is needed, so the canvas leaves room for it.
    EXPECT_EQ(canvasSize().getHeight(), 300 - c->getViewport()->getScrollBarThickness());
}

TEST_F(Bounds, ABoxAboveAndLeftMovesTheWorldOffsetAtEveryZoom)
{
    struct Case {
        double zoom, x, y;
        juce::Point<int> offset;
    };
    const Case cases[] = {{1.0, -50, -30, {50, 30}}, {2.0, -50, -30, {100, 60}}, {0.5, -51, -31, {25, 15}},
                          {1.0, 20, 30, {0, 0}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.zoom << " " << k.x << "," << k.y);
        tbox* b = boxAt(k.x, k.y);
        c->ZoomTo(k.zoom, false, {});
        c->doUpdateBounds(true);
        EXPECT_EQ(worldOffset(), k.offset);
        object_free(b);
        c->ZoomTo(1.0, false, {});
    }
}

TEST_F(Bounds, AnUpdateDuringAGestureWaitsForItsEnd)
{
    c->doUpdateBounds(true);
    boxAt(-50, 20);
    c->interactionInProgress = true;
    c->doUpdateBounds(false);
    c->queueBoundsUpdate();
    pump();
    EXPECT_TRUE(c->boundsUpdatePending);
    EXPECT_EQ(worldOffset(), juce::Point<int>(0, 0));

    c->endInteraction();
    EXPECT_FALSE(c->interactionInProgress);
    EXPECT_FALSE(c->boundsUpdatePending);
    EXPECT_EQ(worldOffset(), juce::Point<int>(50, 0));
}

TEST_F(Bounds, AForcedUpdateDoesNotWait)
{
    boxAt(-50, 20);
    c->patcherAnimating = true;
    c->interactionInProgress = true;
    c->doUpdateBounds(true);
    EXPECT_FALSE(c->boundsUpdatePending);
    EXPECT_EQ(worldOffset(), juce::Point<int>(50, 0));
}

TEST_F(Bounds, TheMinimumViewSpanWidensTheCanvas)
{
    const double span[4] = {-100, -20, 800, 500};
    ASSERT_EQ(object_attr_setdouble_array(view, sym("minimumviewspan"), 4, span), 0);
    c->doUpdateBounds(true);
    EXPECT_EQ(worldOffset(), juce::Point<int>(100, 20));
    EXPECT_EQ(canvasSize().getWidth(), 800);
    // Wider than the view but not taller: room is left for the horizontal scroll bar.
    EXPECT_EQ(canvasSize().getHeight(), 500 - c->getViewport()->getScrollBarThickness());
}

TEST_F(Bounds, FarBoxesAndHighZoomsKeepTheCanvasInPixelRange)
{
    struct Case {
        const char* what;
        double zoom, left, right;
    };
    const Case cases[] = {
        {"boxes two billion units apart", 1.0, -1.2e9, 1.2e9},
        {"a box past the pixel range", 1.0, 0, 3e9},
        {"a box at an absurd distance", 1.0, -1e300, 100},
        {"a zoom that throws the boxes far", 1e7, 10, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tbox* a = boxAt(k.left, 20);
        tbox* b = boxAt(k.right, 20);
        c->ZoomTo(k.zoom, true, {k.right, 20});
        c->doUpdateBounds(true);
        EXPECT_GT(canvasSize().getWidth(), 0);
        EXPECT_GE(worldOffset().x, 0);
        // Both boxes lie on the canvas, in order.
        const auto left = c->getZoomController()->canvasToPixel(k.left, 20);
        const auto right = c->getZoomController()->canvasToPixel(k.right + 60, 42);
        EXPECT_GE(left.x, 0);
        EXPECT_LT(left.x, right.x);
        EXPECT_LE(right.x, canvasSize().getWidth());
        c->updateOffset(-k.left, 0);
        c->scrollViewportToShow({k.right, 20, 60, 22}, false);
        object_free(a);
        object_free(b);
        c->ZoomTo(1.0, false, {});
    }
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

using kiv::patcherview::BoxExtent;

// The span the editor keeps between updates against one read afresh from every box, after
// each of a series of changes; where a move leaves it without a walk is told too.
TEST_F(Bounds, TheKeptBoxSpanAgreesWithAWalkOverEveryBox)
{
    struct Step {
        int box;        // at least 0: a box moved; below, a change of the kind Change names
        double x, y;    // the box's new place
        bool walks;     // whether the kept span walks the boxes again after it
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The changes that move no box: box 3 hidden, the view locked or unlocked, box 1 put in
    // presentation (at (300, 300)), the view in presentation or out of it.
    enum Change { LockAndHide = -1, Hide = -2, Lock = -3, Unlock = -4, BoxInPresentation = -5, Present = -6, Patch = -7 };
    const double nan = std::nan("");
    // Boxes 0 to 3 at (10, 10), (100, 50), (200, 120) and (50, 200), each 60 by 22: box 2 has the
    // right edge of the span, box 3 the bottom one, box 0 the left and top ones.
    const Case cases[] = {
        {"a box moved within the span", {{1, 105, 55, false}, {1, 95, 60, false}}},
        {"a box moved past the right edge", {{1, 400, 55, false}, {1, 100, 50, false}}},
        {"the box at the right edge moved in", {{2, 150, 120, false}, {2, 140, 110, false}}},
        {"the box at the right edge moved behind another", {{2, 20, 120, false}, {1, 30, 40, false}}},
        {"the box at the left and top edges moved out and back", {{0, 300, 300, false}, {0, 10, 10, false}}},
        {"a box moved onto the left edge", {{1, 10, 55, false}, {1, 30, 55, false}}},
        {"a box moved out of the span and back", {{1, -80, 400, false}, {1, 100, 50, false}}},
        {"edges at zero", {{1, 0, 55, false}, {2, 0, 0, true}, {2, 200, 120, true}, {1, 30, 55, false}}},
        {"a box moved onto an edge at zero", {{3, 0, 200, true}, {1, 0, 55, true}, {1, 100, 50, true}}},
        {"a box placed at no number", {{1, nan, 55, true}, {1, 100, 50, true}}},
        {"a box hidden in a locked view", {{LockAndHide, 0, 0, true}, {0, 20, 20, false}, {1, 110, 60, false}}},
        {"the view's lock hides and shows a hidden box",
         {{Hide, 0, 0, true}, {Lock, 0, 0, true}, {1, 105, 55, false}, {Unlock, 0, 0, true}, {Lock, 0, 0, true},
          {Unlock, 0, 0, true}, {1, 100, 50, false}}},
        {"the view in presentation and out of it",
         {{BoxInPresentation, 0, 0, true}, {Present, 0, 0, true}, {Patch, 0, 0, true}, {Present, 0, 0, true},
          {Lock, 0, 0, true}, {Patch, 0, 0, true}, {Unlock, 0, 0, true}}},
    };
    // Many moves put off by a gesture before one update: a walk, agreeing as well.
    Case putOff{"moves put off by a gesture", {}};
    for (int i = 0; i < 70; ++i)
        putOff.steps.push_back({1, 100.0 + i % 7, 50.0 + i % 5, true});
    auto same = [](juce::Rectangle<double> a, juce::Rectangle<double> b) {
        auto eq = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
        return eq(a.getX(), b.getX()) && eq(a.getY(), b.getY()) && eq(a.getWidth(), b.getWidth()) &&
               eq(a.getHeight(), b.getHeight());
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back(putOff);
    for (const Case& k : all) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(set(view, "locked", {num(0)}), 0);
        c->interactionInProgress = k.steps.size() > 8;
        std::vector<tbox*> boxes = {boxAt(10, 10), boxAt(100, 50), boxAt(200, 120), boxAt(50, 200)};
        pump();
        c->doUpdateBounds(true);
        for (const Step& s : k.steps) {
            SCOPED_TRACE(testing::Message() << "box " << s.box << " to " << s.x << ", " << s.y);
            if (s.box == LockAndHide || s.box == Lock)
                ASSERT_EQ(set(view, "locked", {num(1)}), 0);
            if (s.box == Unlock)
                ASSERT_EQ(set(view, "locked", {num(0)}), 0);
            if (s.box == LockAndHide || s.box == Hide)
                jbox_set_hidden(reinterpret_cast<object*>(boxes[3]), 1);
            if (s.box == BoxInPresentation) {
                t_rect r{300, 300, 60, 22};
                jbox_set_presentation_rect(reinterpret_cast<object*>(boxes[1]), &r);
                ASSERT_EQ(set(boxes[1], "presentation", {num(1)}), 0);
            }
            if (s.box == Present || s.box == Patch)
                ASSERT_EQ(set(view, "presentation", {num(s.box == Present)}), 0);
            if (s.box >= 0) {
                t_rect r{s.x, s.y, 60, 22};
                jbox_set_rect_for_sym(reinterpret_cast<object*>(boxes[size_t(s.box)]), sym("patching_rect"), &r);
            }
            pump();
            if (c->interactionInProgress && &s != &k.steps.back())
                continue;
            c->endInteraction();
            if (s.box >= 0)
                EXPECT_EQ(!c->boxExtent.lastWithoutWalk(), s.walks);
            BoxExtent afresh;
            const auto kept = c->boxExtent.span(reinterpret_cast<object*>(p), view);
            const auto walked = afresh.span(reinterpret_cast<object*>(p), view);
            EXPECT_TRUE(same(kept, walked)) << kept.toString() << " against " << walked.toString();
        }
        ASSERT_EQ(set(view, "presentation", {num(0)}), 0);
        for (tbox* b : boxes)
            object_free(b);
        pump();
    }
}

}  // namespace
}  // namespace kiv::test
