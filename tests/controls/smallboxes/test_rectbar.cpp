// The segment bar: its 49-segment limit, "addrect" and "getvalue", the hit test with and without
// expansion, the toggle on a click and which segments are drawn in which colour.
#include "rectbar/rectbar.h"
#include "smallboxes_fixture.h"

namespace kiv::test::smallboxes {
namespace {

using kiv::controls::rectbar::rectbar_hit;
using kiv::controls::rectbar::t_rectbar;

// The extra text is pasted into the box's JSON as it is, so it has to begin with a comma.
std::string bar(const std::string& extra = "")
{
    return patch_json({box_json("obj-1", "rectbar", "10.0, 10.0, 100.0, 20.0", extra)});
}

t_atom_long value_of(t_rectbar* x, const char* name)
{
    // The answer comes back through the pointer. Starting from -99 separates a call that wrote
    // nothing from the 0 that is answered for an unknown name.
    t_atom_long v = -99;
    object_method(x, gensym("getvalue"), gensym(name), &v);
    return v;
}

TEST(Rectbar, HoldsFortyNineSegmentsAndStillUpdatesThem)
{
    Patch p(bar());
    auto* x = p.watched<t_rectbar>("obj-1");
    ASSERT_NE(x, nullptr);
    // Sends s0 to s49. The fiftieth, s49, is turned away, so the last segment held is s48.
    for (int i = 0; i < 50; ++i)
        send(x, "addrect", {S(("s" + std::to_string(i)).c_str()), F(i), F(i + 1), L(2)});
    EXPECT_EQ(x->count, 49);
    EXPECT_EQ(value_of(x, "s48"), 2);
    EXPECT_EQ(value_of(x, "s49"), 0);
    // A name already present is still updated when the bar is full.
    send(x, "addrect", {S("s3"), F(60), F(70), L(5)});
    EXPECT_EQ(x->count, 49);
    // s3 has moved from 3-4 to 60-70 and kept its index. The other segments end at x = 49, so
    // nothing else can answer at 65.
    EXPECT_EQ(rectbar_hit(x, 65, 2), 3);
    EXPECT_EQ(value_of(x, "s3"), 5);
}

TEST(Rectbar, AddrectSetsTheStateUnlessItIsMinusOne)
{
    Patch p(bar());
    auto* x = p.watched<t_rectbar>("obj-1");
    ASSERT_NE(x, nullptr);
    send(x, "addrect", {S("a"), F(0), F(10), L(3)});
    // A state of -1 updates the segment but leaves its state at 3, while leaving the state out, as
    // below, sets it to 0.
    send(x, "addrect", {S("a"), F(0), F(10), L(-1)});
    EXPECT_EQ(value_of(x, "a"), 3);
    send(x, "addrect", {S("a"), F(0), F(10)});
    EXPECT_EQ(value_of(x, "a"), 0);
    EXPECT_EQ(value_of(x, "nothere"), 0);
    send(x, "set", {S("a"), L(4)});
    // Setting an unknown name adds no segment: the count below is still 1.
    send(x, "set", {S("nothere"), L(4)});
    EXPECT_EQ(value_of(x, "a"), 4);
    EXPECT_EQ(x->count, 1);
    send(x, "removerect", {S("a")});
    EXPECT_EQ(x->count, 0);
}

TEST(Rectbar, TheHitTestExcludesEdgesAndKeepsTheHoveredSegmentBelowTheStrip)
{
    Patch p(bar());
    auto* x = p.watched<t_rectbar>("obj-1");
    ASSERT_NE(x, nullptr);
    // "b" overlaps "a" from 20 to 30.
    send(x, "addrect", {S("a"), F(10), F(30), L(1)});
    send(x, "addrect", {S("b"), F(20), F(40), L(1)});
    // Each row gives the point, the hovered index (-1 for none), the expand flag and the expected
    // index. Edges belong to no segment, so x = 30 misses "a" and finds "b". In the overlap at x =
    // 25 the earlier segment wins. At y = 15, below the strip, only the hovered segment answers
    // while expand is on; with expand off the strip's height no longer matters and "a" is found
    // again.
    const struct {
        double px, py;
        t_atom_long hovered;
        char expand;
        long hit;
    } cases[] = {
        {10, 2, -1, 1, -1}, {30, 2, -1, 1, 1},  {40, 2, -1, 1, -1}, {15, 2, -1, 1, 0},  {25, 2, -1, 1, 0},
        {25, 5, -1, 1, 0},  {25, 15, -1, 1, -1}, {25, 15, 1, 1, 1}, {25, 15, 0, 1, 0},  {25, 15, -1, 0, 0},
    };
    for (const auto& c : cases) {
        // The hover state is set directly, so the hit test is checked without any mouse event.
        x->mouseover = c.hovered;
        x->expand = c.expand;
        EXPECT_EQ(rectbar_hit(x, c.px, c.py), c.hit)
            << c.px << "," << c.py << " hovered " << c.hovered << " expand " << int(c.expand);
    }
}

TEST(Rectbar, MovingBelowTheStripKeepsTheHoveredSegmentAndAClickTogglesIt)
{
    Patch p(bar());
    auto* x = p.watched<t_rectbar>("obj-1");
    ASSERT_NE(x, nullptr);
    send(x, "addrect", {S("a"), F(10), F(30), L(3)});
    send(x, "addrect", {S("b"), F(20), F(40), L(0)});
    object* view = p.view();
    // x = 35 lies in "b" alone, since "a" ends at 30.
    mouse(&x->b.b_ob, "mousemove", view, 35, 2);
    EXPECT_EQ(x->mouseover, 1);
    // Inside the strip x = 25 would give "a"; below it the hovered "b" is kept. The hover does not
    // change, so the two moves together report one "rectbar_track".
    mouse(&x->b.b_ob, "mousemove", view, 25, 15);
    EXPECT_EQ(x->mouseover, 1);
    EXPECT_EQ(heard(), std::vector<std::string>{"rectbar_track"});

    heard().clear();
    mouse(&x->b.b_ob, "mousemove", view, 15, 2);
    mouse(&x->b.b_ob, "mousedown", view, 15, 2);
    mouse(&x->b.b_ob, "mouseup", view, 15, 2);
    // A click turns any non-zero state into 0, here 3, and the next click turns 0 into 1. The
    // earlier 3 does not come back.
    EXPECT_EQ(value_of(x, "a"), 0);
    mouse(&x->b.b_ob, "mousedown", view, 15, 2);
    mouse(&x->b.b_ob, "mouseup", view, 15, 2);
    EXPECT_EQ(value_of(x, "a"), 1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"rectbar_track", "rectbar_click", "rectbar_modified a", "rectbar_click",
                                                 "rectbar_modified a"}));

    heard().clear();
    mouse(&x->b.b_ob, "mouseleave", view, 0, 0);
    // The second leave finds nothing hovered any more and stays silent, hence the single
    // "rectbar_track" below.
    mouse(&x->b.b_ob, "mouseleave", view, 0, 0);
    EXPECT_EQ(x->mouseover, -1);
    EXPECT_EQ(heard(), std::vector<std::string>{"rectbar_track"});
    // Without toggle a click only reports itself.
    heard().clear();
    object_attr_setlong(x, gensym("toggle"), 0);
    mouse(&x->b.b_ob, "mousedown", view, 15, 2);
    mouse(&x->b.b_ob, "mouseup", view, 15, 2);
    EXPECT_EQ(value_of(x, "a"), 1);
    // The hover was cleared by the leave, so the press reports a new "rectbar_track" although no
    // move was sent.
    EXPECT_EQ(heard(), (std::vector<std::string>{"rectbar_track", "rectbar_click"}));
}

TEST(Rectbar, OnlySegmentsWithAColourAreDrawnAndTheHoveredOneGrows)
{
    Patch p(bar(R"(, "bgcolor": [0.0, 0.0, 0.0, 1.0], "color": [1.0, 0.0, 0.0, 1.0], "color2": [0.0, 0.0, 1.0, 1.0],
        "playcolor": [0.0, 1.0, 0.0, 1.0])"));
    auto* x = p.watched<t_rectbar>("obj-1");
    ASSERT_NE(x, nullptr);
    // Four segments, each 20 pixels wide, so their middles are at 10, 30, 50 and 70. Only state 1
    // has a colour of its own here; 0, 9 and -2 let the black background show through.
    send(x, "addrect", {S("one"), F(0), F(20), L(1)});
    send(x, "addrect", {S("zero"), F(20), F(40), L(0)});
    send(x, "addrect", {S("nine"), F(40), F(60), L(9)});
    send(x, "addrect", {S("minus"), F(60), F(80), L(-2)});
    const t_jrgba black{0, 0, 0, 1}, red{1, 0, 0, 1}, clear{0, 0, 0, 0};
    auto draw = [&](Canvas& c) { kiv::controls::rectbar::rectbar_draw(x, c.g(), 100, 20); };
    {
        Canvas c(100, 20);
        draw(c);
        const struct {
            // The pixel at (10, 10) lies below the strip and stays clear as long as nothing is
            // hovered.
            int px, py;
            t_jrgba want;
        } pixels[] = {{10, 2, red}, {30, 2, black}, {50, 2, black}, {70, 2, black}, {90, 2, black}, {10, 10, clear}};
        for (const auto& px : pixels)
            EXPECT_TRUE(near(c.at(px.px, px.py), px.want)) << px.px << "," << px.py << ": " << text_of(c.at(px.px, px.py));
    }
    // Hovered with expand: the full height in the brightened colour; a state-0 segment in the
    // brightened background; a state outside the eight colours still draws nothing.
    for (long hovered : {0L, 1L, 2L}) {
        x->mouseover = hovered;
        Canvas c(100, 20);
        draw(c);
        const int mid = int(hovered) * 20 + 10;
        // Row 15 is below the strip, so ink there can only come from the hovered segment having
        // grown.
        const t_jrgba at = c.at(mid, 15);
        if (hovered == 2)
            EXPECT_EQ(at.alpha, 0) << text_of(at);
        else
            EXPECT_GT(at.alpha, 0.9) << hovered;
        // Brightened red keeps its full red channel and gains some green.
        if (hovered == 0)
            EXPECT_TRUE(at.red > 0.99 && at.green > 0.1 && at.green < 0.3) << text_of(at);
        // Brightened black is a dark grey, so all three channels have to be equal.
        if (hovered == 1)
            EXPECT_TRUE(at.red > 0.1 && at.red < 0.3 && near(t_jrgba{at.red, at.red, at.red, 1}, at)) << text_of(at);
    }
    // Without expand the hovered state-0 segment is not drawn at all.
    x->mouseover = 1;
    x->expand = 0;
    {
        Canvas c(100, 20);
        draw(c);
        EXPECT_TRUE(near(c.at(30, 2), black)) << text_of(c.at(30, 2));
        EXPECT_EQ(c.at(30, 15).alpha, 0);
    }
    // A supplier's state names the colour; one outside the eight is skipped.
    Recorder supplier;
    // The supplier's answer replaces the state held by the segment: "one" still holds 1, which is
    // red, but is drawn blue when the supplier says 2.
    object_attr_setobj(x, gensym("statesupplier"), supplier.get());
    x->mouseover = -1;
    for (t_atom_long s : {2, 12}) {
        supplied_state() = s;
        Canvas c(100, 20);
        draw(c);
        EXPECT_TRUE(near(c.at(10, 2), s == 2 ? t_jrgba{0, 0, 1, 1} : black)) << s << ": " << text_of(c.at(10, 2));
    }
    // The supplier is declared after the patch and so destroyed before it; the box has to let go
    // of it first.
    object_attr_setobj(x, gensym("statesupplier"), nullptr);
}

// The number given as "id" goes to the state supplier; the box keeps the id it was loaded with,
// answers it and saves it, so that its cords still find it when the file is read again.
TEST(Rectbar, ANumericIdLeavesTheBoxItsOwnIdAndItIsSaved)
{
    Patch p(bar(R"(, "id": "obj-1")"));
    auto* x = p.watched<t_rectbar>("obj-1");
    ASSERT_NE(x, nullptr);
    // The id in the file is text and does not reach this number, which starts at 0.
    EXPECT_EQ(x->id, 0);
    object_attr_setlong(x, gensym("id"), 7);
    EXPECT_EQ(x->id, 7);
    auto* b = reinterpret_cast<object*>(p.jbox("obj-1"));
    EXPECT_EQ(jbox_get_id(b), gensym("obj-1"));
    t_dictionary* d = dictionary_new();
    jbox_appendtodictionary(p.jbox("obj-1"), d);
    symbol* saved = nullptr;
    // A result of 0 means the key was found. Symbols are unique for each text, so comparing the
    // pointers below compares the ids.
    EXPECT_EQ(dictionary_getsym(d, gensym("id"), &saved), 0);
    EXPECT_EQ(saved, gensym("obj-1"));
    object_free(d);
}

TEST(Rectbar, IsRefusedWithoutADictionary)
{
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("rectbar"), 0, nullptr), nullptr);
}

}  // namespace
}  // namespace kiv::test::smallboxes
