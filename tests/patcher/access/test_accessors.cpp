// The accessor interface: rectangles by view, null outs, withdrawn and fixed answers.
#include <gtest/gtest.h>

#include <vector>

#include "kiv/jaccess.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

using Accessors = BoxTest;

// The void* parameter takes box, patcher and cord pointers alike, so the compiler checks nothing:
// the caller must pass a struct that begins with an object, or null.
object* ob(void* x)
{
    return static_cast<object*>(x);
}

TEST_F(Accessors, SetRectGivesBothRectangles)
{
    tbox* b = box({});
    t_rect r{5, 6, 70, 30};
    ASSERT_EQ(jbox_set_rect(ob(b), &r), 0);
    t_rect patching{}, presentation{};
    ASSERT_EQ(jbox_get_patching_rect(ob(b), &patching), 0);
    // The box joins the presentation before its rectangle is read: outside it, the
    // presentation_rect attribute only mirrors the patching rectangle, which would hide what is
    // stored.
    object_attr_setchar(b, sym("presentation"), 1);
    ASSERT_EQ(jbox_get_presentation_rect(ob(b), &presentation), 0);
    for (const t_rect& got : {patching, presentation}) {
        EXPECT_DOUBLE_EQ(got.x, 5);
        EXPECT_DOUBLE_EQ(got.y, 6);
        EXPECT_DOUBLE_EQ(got.width, 70);
        EXPECT_DOUBLE_EQ(got.height, 30);
    }
    // A null rectangle and a null box are each refused with -1.
    EXPECT_EQ(jbox_set_rect(ob(b), nullptr), -1);
    EXPECT_EQ(jbox_set_rect(nullptr, &r), -1);
}

TEST_F(Accessors, RectForViewWithoutViewIsThePatchingRectangle)
{
    tbox* b = box({});
    object_attr_setchar(b, sym("presentation"), 1);
    // The two rectangles are made to differ, so the x read below tells which one was used: 10 is
    // the fixture's patching x, 200 the presentation x.
    t_rect moved{200, 200, 40, 40};
    jbox_set_presentation_rect(ob(b), &moved);
    t_rect r{};
    ASSERT_EQ(jbox_get_rect_for_view(ob(b), nullptr, &r), 0);
    EXPECT_DOUBLE_EQ(r.x, 10);
    EXPECT_DOUBLE_EQ(r.width, 100);
    EXPECT_EQ(jbox_get_rect_for_view(ob(b), nullptr, nullptr), -1);
    // Reading 200 back proves that the move took effect, so the 10 above is a real choice and not
    // the result of a set that failed.
    t_pt pos{};
    ASSERT_EQ(jbox_get_presentation_position(ob(b), &pos), 0);
    EXPECT_DOUBLE_EQ(pos.x, 200);
}

TEST_F(Accessors, GridsizeWithNullOuts)
{
    // Either out pointer may be null on its own, so a caller can ask for one axis; a null patcher
    // gives -1 even when nothing is asked.
    EXPECT_EQ(jpatcher_get_gridsize(ob(p), nullptr, nullptr), 0);
    ASSERT_EQ(jpatcher_set_gridsize(ob(p), 8, 12), 0);
    double y = 0;
    EXPECT_EQ(jpatcher_get_gridsize(ob(p), nullptr, &y), 0);
    EXPECT_DOUBLE_EQ(y, 12);
    EXPECT_EQ(jpatcher_get_gridsize(nullptr, nullptr, nullptr), -1);
}

TEST_F(Accessors, HintTexts)
{
    tbox* b = box({});
    // A box without a hint answers with an empty string, not null, and so do a box whose hint was
    // set to null and a null box.
    ASSERT_NE(jbox_get_hintstring(ob(b)), nullptr);
    EXPECT_STREQ(jbox_get_hintstring(ob(b)), "");
    jbox_set_hintstring(ob(b), "volume");
    EXPECT_STREQ(jbox_get_hintstring(ob(b)), "volume");
    // Symbols are unique per text, so comparing the pointers is enough.
    EXPECT_EQ(jbox_get_hint(ob(b)), sym("volume"));
    jbox_set_hintstring(ob(b), nullptr);
    EXPECT_STREQ(jbox_get_hintstring(ob(b)), "");
    EXPECT_STREQ(jbox_get_hintstring(nullptr), "");
}

TEST_F(Accessors, WithdrawnHinttrack)
{
    tbox* b = box({});
    // Emptied first, so that lines posted while the box was made cannot fail the check for
    // silence.
    console.lines.clear();
    EXPECT_EQ(jbox_set_hinttrack(ob(b), 0), 0);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(jbox_set_hinttrack(ob(b), 1), -1);
    EXPECT_TRUE(console.posted("jbox_set_hintrack: no longer supported"));
}

TEST_F(Accessors, FixedAnswersAndPlainValues)
{
    tbox* b = box({});
    EXPECT_EQ(jpatcher_get_currentfileversion(), 1);
    EXPECT_EQ(jpatcher_is_patcher(ob(p)), 1);
    EXPECT_EQ(jpatcher_is_patcher(ob(b)), 0);
    EXPECT_EQ(jbox_get_patcher(ob(b)), ob(p));
    EXPECT_EQ(jbox_get_object(ob(b)), ob(b));
    EXPECT_EQ(jbox_get_kivclass(ob(b)), sym("tbox"));
    EXPECT_EQ(jbox_get_drawfirstin(ob(b)), 1);
    EXPECT_EQ(jpatcher_get_count(ob(p)), 1);
    EXPECT_EQ(jpatcher_get_firstobject(ob(p)), ob(b));
    ASSERT_EQ(jbox_set_varname(ob(b), sym("dial")), 0);
    EXPECT_EQ(jbox_get_varname(ob(b)), sym("dial"));
    // The components all differ, so a mixed-up order would show: only green is 0.25.
    t_jrgba c{0.5, 0.25, 0, 1};
    ASSERT_EQ(jbox_set_color(ob(b), &c), 0);
    t_jrgba back{};
    ASSERT_EQ(jbox_get_color(ob(b), &back), 0);
    EXPECT_DOUBLE_EQ(back.green, 0.25);
}

// The next and previous boxes follow the patcher's list both ways, from any box asked in any
// order, and after a box leaves it.
TEST_F(Accessors, NeighboursFollowTheListBothWays)
{
    std::vector<object*> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(ob(box({})));
    std::vector<object*> forward, backward;
    for (object* b = jpatcher_get_firstobject(ob(p)); b; b = jbox_get_nextobject(b))
        forward.push_back(b);
    // This walk starts at the end but inserts at the front, so both vectors come out in list order
    // and can be compared directly.
    for (object* b = jpatcher_get_lastobject(ob(p)); b; b = jbox_get_prevobject(b))
        backward.insert(backward.begin(), b);
    // Asserted because the fixed indexes up to 3 below need all four boxes. Only the count is
    // compared with boxes: a new box is listed ahead of the older ones in its layer, so the list
    // runs opposite to creation order.
    ASSERT_EQ(forward.size(), boxes.size());
    EXPECT_EQ(forward, backward);

    // Asked out of order, not along a walk.
    EXPECT_EQ(jbox_get_nextobject(forward[2]), forward[3]);
    EXPECT_EQ(jbox_get_nextobject(forward[0]), forward[1]);
    EXPECT_EQ(jbox_get_prevobject(forward[3]), forward[2]);
    EXPECT_EQ(jbox_get_prevobject(forward[0]), nullptr);
    EXPECT_EQ(jbox_get_nextobject(forward[3]), nullptr);

    // forward[1] dangles from here on and must not be used again; its old neighbours, 0 and 2, now
    // have to name each other.
    object_free(forward[1]);
    EXPECT_EQ(jbox_get_nextobject(forward[0]), forward[2]);
    EXPECT_EQ(jbox_get_prevobject(forward[2]), forward[0]);
}

TEST_F(Accessors, CordValues)
{
    tbox* a = box({});
    tbox* b = box({});
    t_jpatchline* c = cord(a, 0, b, 0);
    ASSERT_NE(c, nullptr);
    // The order of the arguments to cord decides the ends: the box whose outlet sends is box1, the
    // receiving one box2.
    EXPECT_EQ(jpatchline_get_box1(ob(c)), ob(a));
    EXPECT_EQ(jpatchline_get_box2(ob(c)), ob(b));
    EXPECT_EQ(jpatchline_get_pending(ob(c)), 0);
    EXPECT_DOUBLE_EQ(jpatchline_get_straightthresh(ob(c)), 6.0);
    t_jrgba red{1, 0, 0, 1};
    ASSERT_EQ(jpatchline_set_color(ob(c), &red), 0);
    t_jrgba back{};
    ASSERT_EQ(jpatchline_get_color(ob(c), &back), 0);
    EXPECT_DOUBLE_EQ(back.red, 1);
    EXPECT_DOUBLE_EQ(back.green, 0);
    EXPECT_EQ(jpatcher_get_firstline(ob(p)), ob(c));
}

}  // namespace
}  // namespace kiv::test
