// The cord view in the editor: made for every cord, its hit square by zoom, lassos, and the
// end handles of a selected cord.
#include "cord_fixture.h"

namespace kiv::test {
namespace {

using CordView = CordTest;

TEST(CordHitSquare, GrowsWithTheZoom)
{
    const std::pair<double, int> cases[] = {{1, 4}, {2, 7}, {0.25, 1}, {0.5, 2}};
    for (auto [zoom, side] : cases) {
        SCOPED_TRACE(zoom);
        EXPECT_EQ(PatchlineComponent::hitSquare(zoom), side);
    }
}

TEST_F(CordView, EveryCordHasAViewThatFollowsIt)
{
    t_jpatchline* l = cordBetween(40, 40, 40, 200);
    PatchlineComponent* v = viewOf(l);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getParentComponent(), &c->getCordsLayer());
    EXPECT_EQ(v->getType(), sym("patchline"));
    const auto before = v->getBounds();
    setMidpoints(l, {140, 120});
    pump();
    EXPECT_NE(v->getBounds(), before);
    object_free(l);
    pump();
    EXPECT_EQ(c->getLineComponent(reinterpret_cast<object*>(l)), nullptr);
}

// The pointer hits the cord within its square; a lasso holding the cord's whole view box
// selects it without asking the cord, one that only crosses the box does not.
TEST_F(CordView, HitsAndLassos)
{
    t_jpatchline* l = cordBetween(40, 40, 140, 200);
    setMidpoints(l, {40, 120, 140, 120});
    pump();
    PatchlineComponent* v = viewOf(l);
    ASSERT_NE(v, nullptr);
    const auto onCord = c->getZoomController()->canvasToPixel(90, 120) - v->getPosition();
    EXPECT_TRUE(v->hitTest(onCord.x, onCord.y));
    EXPECT_FALSE(v->hitTest(onCord.x, onCord.y + 10));

    int segment = -5;
    EXPECT_TRUE(v->intersects(v->getBounds().expanded(5), &segment));
    EXPECT_EQ(segment, -5);
    const auto corner = c->getZoomController()->canvasToPixel(120, 150);
    EXPECT_FALSE(v->intersects({corner.x, corner.y, 10, 10}, &segment));
    EXPECT_TRUE(v->intersects({onCord.x + v->getX() - 2, onCord.y + v->getY() - 2, 4, 4}, &segment));
    EXPECT_EQ(segment, 1);
}

// Handles at both ends, 6.6 units in from each end of a long cord, green at the start and
// red at the end; gone again when deselected.
TEST_F(CordView, SelectionMakesEndHandles)
{
    t_jpatchline* l = cordBetween(40, 40, 40, 200);
    PatchlineComponent* v = viewOf(l);
    ASSERT_NE(v, nullptr);
    c->setSelectedLines({reinterpret_cast<object*>(l)});
    ASSERT_EQ(v->getHandles().size(), 2u);
    PatchlineHandleComponent* first = v->getHandles()[0].get();
    PatchlineHandleComponent* last = v->getHandles()[1].get();
    EXPECT_EQ(first->pointIndex, 0);
    EXPECT_EQ(last->pointIndex, 1);
    EXPECT_EQ(first->getParentComponent(), c->getHideWhenDraggingLayer());
    const t_pt s = startOf(l), e = endOf(l);
    EXPECT_NEAR(first->centre.y, std::trunc(s.y) + 0.5 + 6.6, 0.05);
    EXPECT_NEAR(last->centre.y, e.y - 6.6, 0.05);
    EXPECT_EQ(first->fillColour, juce::Colour(144, 238, 144).withAlpha(0.3f));
    EXPECT_EQ(last->fillColour, juce::Colour(255, 0, 0).withAlpha(0.3f));

    c->setSelectedLines({});
    EXPECT_TRUE(v->getHandles().empty());
}

// The handle under the pointer outlives a deselection; selecting the cord again still gives
// it a handle at each end.
TEST_F(CordView, AKeptHandleDoesNotReplaceTheEnds)
{
    t_jpatchline* l = cordBetween(40, 40, 40, 200);
    PatchlineComponent* v = viewOf(l);
    ASSERT_NE(v, nullptr);
    c->setSelectedLines({reinterpret_cast<object*>(l)});
    ASSERT_EQ(v->getHandles().size(), 2u);
    c->handleUnderMouse = v->getHandles()[1].get();
    c->setSelectedLines({});
    ASSERT_EQ(v->getHandles().size(), 1u);
    EXPECT_EQ(v->getHandles()[0].get(), c->handleUnderMouse.getComponent());

    c->setSelectedLines({reinterpret_cast<object*>(l)});
    std::vector<int> ends;
    for (const auto& h : v->getHandles())
        if (h.get() != c->handleUnderMouse.getComponent())
            ends.push_back(h->pointIndex);
    EXPECT_EQ(ends, (std::vector<int>{0, 1}));
    c->handleUnderMouse = nullptr;
    c->setSelectedLines({});
    EXPECT_TRUE(v->getHandles().empty());
}

// On a cord shorter than 17.4 the inset is (L - 12) / 2, not below -3: the handles move
// beyond the ends.
TEST_F(CordView, HandlesOfAShortCord)
{
    tbox* a = boxAt(40, 40, 60, 22);
    tbox* b = boxAt(40, 72, 60, 22);
    t_jpatchline* l = cord(a, 0, b, 0);
    pump();
    const double L = jgraphics_path_getlength(jpatchline_getpath(l));
    ASSERT_LT(L, 17.4);
    c->setSelectedLines({reinterpret_cast<object*>(l)});
    PatchlineComponent* v = viewOf(l);
    ASSERT_EQ(v->getHandles().size(), 2u);
    const double d = std::max((L - 12) * 0.5, -3.0);
    EXPECT_DOUBLE_EQ(v->getHandles()[0]->inset, d);
    const t_pt s = startOf(l);
    if (d < 0) {
        EXPECT_NEAR(v->getHandles()[0]->centre.y, std::trunc(s.y) + 0.5 + d + 3, 0.05);
    }
    c->setSelectedLines({});
}

}  // namespace
}  // namespace kiv::test
