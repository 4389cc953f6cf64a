// The fill editor: mouse editing only in edit mode, presses away from the handles, the angle and
// points attributes, the proportion dot's limits and a handle dragged out of the box.
#include "filldemo/filldemo.h"
#include "smallboxes_fixture.h"

#include "kiv/jstylefill.h"
#include "kiv/sysmem.h"

namespace kiv::test::smallboxes {
namespace {

using kiv::controls::filldemo::t_filldemo;

std::vector<double> points_of(t_filldemo* x)
{
    // Zero count and a null pointer leave the allocation to the attribute call. The array it hands
    // back belongs to this function, which copies the values out before freeing it.
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(x, gensym("points"), &ac, &av);
    std::vector<double> out;
    for (t_atom_long i = 0; i < ac; ++i)
        out.push_back(atom_getfloat(av + i));
    sysmem_freeptr(av);
    return out;
}

// Passes on however many numbers it is given, so a case can also send a wrong count, as the angle
// test does with three.
void set_points(t_filldemo* x, std::vector<double> v)
{
    std::vector<atom> av;
    for (double d : v)
        av.push_back(F(d));
    object_attr_setvalueof(x, gensym("points"), t_atom_long(av.size()), av.data());
}

void expect_points(t_filldemo* x, std::vector<double> want)
{
    const std::vector<double> got = points_of(x);
    // Stops the helper on a length mismatch, so the loop below never indexes past the shorter
    // list. It returns from the helper only; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

class Filldemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = patch.watched<t_filldemo>("obj-1");
        ASSERT_NE(x, nullptr);
        // Points are fractions of the 200 by 200 box, so the handles lie at pixels (20, 100) and
        // (180, 100).
        set_points(x, {0.1, 0.5, 0.9, 0.5});
        // Drops what loading and setting the points may have reported, so each case compares only
        // its own messages.
        heard().clear();
    }
    void gesture(double fromx, double fromy, double tox, double toy)
    {
        object* b = &x->b.b_ob;
        mouse(b, "mousedown", patch.view(), fromx, fromy);
        // One drag to the midpoint, then a release at the end point. The release moves a held
        // handle too, which is why a single gesture on a handle announces two changes.
        mouse(b, "mousedrag", patch.view(), (fromx + tox) / 2, (fromy + toy) / 2);
        mouse(b, "mouseup", patch.view(), tox, toy);
    }

    Patch patch{patch_json({box_json("obj-1", "filldemo", "10.0, 10.0, 200.0, 200.0")})};
    t_filldemo* x = nullptr;
};

TEST_F(Filldemo, OutsideEditModeTheMouseChangesNothing)
{
    // This press lands exactly on the first handle, so only the missing edit mode can explain the
    // silence.
    gesture(20, 100, 60, 40);
    EXPECT_TRUE(heard().empty());
    expect_points(x, {0.1, 0.5, 0.9, 0.5});
}

TEST_F(Filldemo, APressAwayFromTheHandlesOnlyBracketsTheGesture)
{
    object_attr_setlong(x, gensym("editmode"), 1);
    // The press is 80 pixels above the axis at y 100, clear of both handles and the dot.
    gesture(60, 20, 150, 150);
    EXPECT_EQ(x->dragtarget, kiv::controls::filldemo::kNone);
    EXPECT_EQ(heard(), (std::vector<std::string>{"drag_start", "drag_end"}));
    expect_points(x, {0.1, 0.5, 0.9, 0.5});
}

TEST_F(Filldemo, DraggingAHandleMovesItsPointAndAnnouncesTheChange)
{
    object_attr_setlong(x, gensym("editmode"), 1);
    gesture(20, 100, 60, 40);
    EXPECT_EQ(heard(), (std::vector<std::string>{"drag_start", "fill_dictionary_changed", "fill_dictionary_changed",
                                                 "drag_end"}));
    // The release at (60, 40) divided by 200 gives (0.3, 0.2); the second point stays put.
    expect_points(x, {0.3, 0.2, 0.9, 0.5});
    // The fill kept in "bgcolor" has the new point.
    t_fillspec fs{};
    ASSERT_EQ(object_attr_getfillspec(x, gensym("bgcolor"), &fs), 0);
    EXPECT_NEAR(fs.pt1_x, 0.3, 1e-6);
    EXPECT_NEAR(fs.pt1_y, 0.2, 1e-6);

    // Dragged out of the box the point stays outside; its handle sits on the border, outlined light.
    heard().clear();
    // 260 / 200 = 1.3: the point is stored unclipped.
    gesture(180, 100, 260, 100);
    expect_points(x, {0.3, 0.2, 1.3, 0.5});
    EXPECT_TRUE(x->outside2);
    Canvas c(200, 200);
    kiv::controls::filldemo::filldemo_draw(x, c.g(), 200, 200);
    EXPECT_NEAR(x->handle2.x, 1.0, 1e-6);
    // The axis runs from (0.3, 0.2) to (1.3, 0.5) and crosses the right border 0.3 before its end,
    // so y is 0.5 - 0.3 * 0.3 = 0.41.
    EXPECT_NEAR(x->handle2.y, 0.5 - 0.3 * (0.3 / 1.0), 1e-6);
    const int hx = 196, hy = int(200 * x->handle2.y);
    EXPECT_TRUE(near(c.at(hx, hy), t_jrgba{0.85, 0.85, 0.85, 1}, 0.06)) << text_of(c.at(hx, hy));
}

TEST_F(Filldemo, TheDotStaysOnTheAxis)
{
    object_attr_setlong(x, gensym("editmode"), 1);
    // The axis spans pixels 20 to 180. Releasing at 60 gives (60 - 20) / 160 = 0.25; 195 and 5
    // fall beyond its ends and stop at 0.99 and 0.01.
    const struct {
        double tox;
        double proportion;
    } cases[] = {{195, 0.99}, {5, 0.01}, {60, 0.25}};
    for (const auto& c : cases) {
        // Puts the dot back at x = 100, where the next gesture presses.
        object_attr_setfloat(x, gensym("proportion"), 0.5);
        gesture(100, 100, c.tox, 100);
        // The target is still readable here because the release does not reset it.
        EXPECT_EQ(x->dragtarget, kiv::controls::filldemo::kDot);
        EXPECT_NEAR(object_attr_getfloat(x, gensym("proportion")), c.proportion, 1e-6) << c.tox;
    }
}

TEST_F(Filldemo, OnAShortAxisTheDotSitsInTheMiddle)
{
    object_attr_setlong(x, gensym("editmode"), 1);
    // An axis from pixel 100 to 110. A proportion of 0.2 would put the dot at 102, yet the press
    // at the middle, 105, must find it.
    set_points(x, {0.5, 0.5, 0.55, 0.5});
    object_attr_setfloat(x, gensym("proportion"), 0.2);
    {
        Canvas c(200, 200);
        kiv::controls::filldemo::filldemo_draw(x, c.g(), 200, 200);
        EXPECT_NEAR(x->axislength, 10, 1e-6);
    }
    mouse(&x->b.b_ob, "mousedown", patch.view(), 105, 100);
    EXPECT_EQ(x->dragtarget, kiv::controls::filldemo::kDot);
}

TEST_F(Filldemo, TheAngleSetsBothPointsAndOnlyFourNumbersSetThem)
{
    object_attr_setfloat(x, gensym("angle"), 0);
    expect_points(x, {0.05, 0.5, 0.95, 0.5});
    EXPECT_FALSE(x->outside1 || x->outside2);
    // Three numbers are ignored, so the points from the angle remain.
    set_points(x, {0.2, 0.3, 0.4});
    expect_points(x, {0.05, 0.5, 0.95, 0.5});
    // The first point is outside because x is below 0; the second because y is exactly 1.0, which
    // already counts as outside.
    set_points(x, {-0.5, 0.3, 0.4, 1.0});
    expect_points(x, {-0.5, 0.3, 0.4, 1.0});
    EXPECT_TRUE(x->outside1);
    EXPECT_TRUE(x->outside2);
    // Setting attributes announces nothing; the change messages come from mouse gestures.
    EXPECT_TRUE(heard().empty());
}

TEST(FilldemoBox, IsRefusedWithoutADictionary)
{
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("filldemo"), 0, nullptr), nullptr);
}

}  // namespace
}  // namespace kiv::test::smallboxes
