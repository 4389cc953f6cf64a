// The patcher's views: addressing them, showing the patcher, selection tinges and scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

using ViewsTest = ViewTest;
using Lines = std::vector<std::string>;

// Sends messages to a patcher and checks, through a shared log of what its views heard, how they
// are spread over those views. The views are numbered from v0, and the tests read the log as lines
// of view and message, clearing it wherever earlier traffic would count. The selection tests act
// as the first view, notifying the patcher and watching which other views are told to tinge. Other
// tests cover when a view is created, how views are looked up, and what happens when a patcher or
// view is freed first.
t_kiv_err view_message(t_jpatcher* p, std::vector<atom> args, atom* rv)
{
    return object_method_typed(p, sym("view"), static_cast<t_atom_long>(args.size()), args.data(), rv);
}

atom s(const char* text)
{
    atom a;
    atom_setsym(&a, sym(text));
    return a;
}

atom n(t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    return a;
}

TEST_F(ViewsTest, ViewMessageCountsOrAddressesViews)
{
    new_view(p);
    new_view(p);
    new_view(p);
    atom rv;
    // Preset to a value that no count can have, so the 3 read below must have been written by the
    // call.
    atom_setlong(&rv, -1);
    EXPECT_EQ(view_message(p, {}, &rv), 0);
    EXPECT_EQ(atom_getlong(&rv), 3);

    struct Case {
        std::vector<atom> args;
        t_kiv_err result;
        Lines heard;
    };
    // A leading number picks one view, and without it the message goes to each of them. With three
    // views the valid numbers are 0 to 2, so 3 fails and nobody hears anything; a number with no
    // message after it fails as well.
    const Case cases[] = {
        {{n(1), s("sel"), s("x")}, 0, {"v1 sel x"}},
        {{s("sel"), s("y")}, 0, {"v0 sel y", "v1 sel y", "v2 sel y"}},
        {{n(3), s("sel")}, -1, {}},
        {{n(0)}, -1, {}},
    };
    for (const Case& c : cases) {
        heard().clear();
        EXPECT_EQ(view_message(p, c.args, &rv), c.result);
        EXPECT_EQ(heard(), c.heard);
    }
}

TEST_F(ViewsTest, ScaleIsClampedAndRelativeToTheCurrentScale)
{
    tbox* a = box({.x = 10, .y = 20, .w = 30, .h = 40});
    struct Case {
        double factor;
        std::vector<double> rect;
    };
    // The cases run on one patcher and build on each other, so their order matters. The factor is
    // the scale to reach, not a multiplier: going from 10 to 2 turns x = 100 into 100 * 2 / 10 =
    // 20. The NaN after 3 shows that it keeps the current scale and does not fall back to 1.
    const Case cases[] = {
        {20, {100, 200, 300, 400}},  // clamped to 10
        {10, {100, 200, 300, 400}},  // already at 10: nothing changes
        {2, {20, 40, 60, 80}},
        {0.5, {10, 20, 30, 40}},     // clamped to 1
        {std::nan(""), {10, 20, 30, 40}},  // ignored
        {3, {30, 60, 90, 120}},
        {std::nan(""), {30, 60, 90, 120}},
        {1, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        atom f;
        atom_setfloat(&f, c.factor);
        object_method_typed(p, sym("scale"), 1, &f, nullptr);
        EXPECT_EQ(attr_numbers(a, "patching_rect"), c.rect) << c.factor;
    }
    const double size = a->b.b_fontsize;
    jpatcher_scalefonts(p, 3);
    EXPECT_DOUBLE_EQ(a->b.b_fontsize, 3 * size);
    // Asking for 3 when the fonts are already at 3 is a ratio of 1, so the size must not become 9
    // times the original.
    jpatcher_scalefonts(p, 3);
    EXPECT_DOUBLE_EQ(a->b.b_fontsize, 3 * size);
    jpatcher_scalefonts(p, std::nan(""));
    EXPECT_DOUBLE_EQ(a->b.b_fontsize, 3 * size);
}

// v0 patching unlocked (the one selecting), v1 presentation unlocked, v2 presentation
// locked, v3 patching unlocked: only v1 shows the other mode and can be edited.
class TingeTest : public ViewsTest {
protected:
    // The base set-up has to come first, as it provides the patcher. The log is cleared last, so
    // nothing heard while the views and the box were made counts in a test.
    void SetUp() override
    {
        ViewsTest::SetUp();
        for (int i = 0; i < 4; ++i)
            views.push_back(new_view(p));
        views[1]->presentation = 1;
        views[2]->presentation = 1;
        views[2]->locked = 1;
        tbox* a = box({});
        views[0]->nselected = 1;
        atom_setobj(views[0]->selected, a);
        heard().clear();
    }

    // Passes v0 as the sender, so the patcher treats the message as coming from the view that
    // holds the selection.
    void from_first(const char* msg, void* data = nullptr)
    {
        jpatcher_notify(p, nullptr, sym(msg), views[0], data);
    }

    // The patcher learns which attribute changed from the data, here the attribute object of
    // "selectedboxes".
    void selection_changed() { from_first("attr_modified", object_attr_get(views[0], sym("selectedboxes"))); }

    std::vector<fview*> views;
};

// v0 is the sender, v2 is locked and v3 shows the same mode as v0, which leaves v1.
TEST_F(TingeTest, SelectionTingesOnlyUnlockedViewsOfTheOtherMode)
{
    selection_changed();
    EXPECT_EQ(heard(), Lines{"v1 tinge"});
}

// The selection change made during the drag is held back, not lost: the end of the drag sends the
// tinge without another notification.
TEST_F(TingeTest, NoTingesWhileDraggingUntilTheDragEnds)
{
    from_first("startdrag");
    selection_changed();
    EXPECT_TRUE(heard().empty());
    from_first("enddrag");
    EXPECT_EQ(heard(), Lines{"v1 tinge"});
}

// The start of a move sends the tinge itself, with no selection change needed. Its end fades that
// tinge once; a second end finds nothing to fade and the log stays at two lines.
TEST_F(TingeTest, TingesKeptDuringAMoveAreFadedAfterIt)
{
    from_first("startmoveboxes");
    EXPECT_EQ(heard(), Lines{"v1 tinge"});
    from_first("endmoveboxes");
    EXPECT_EQ(heard(), (Lines{"v1 tinge", "v1 fadetinge"}));
    from_first("endmoveboxes");  // nothing kept any more
    EXPECT_EQ(heard().size(), 2u);
}

TEST_F(ViewsTest, OneViewAloneTingesNothing)
{
    fview* only = new_view(p);
    only->nselected = 0;
    jpatcher_notify(p, nullptr, sym("startmoveboxes"), only, nullptr);
    jpatcher_notify(p, nullptr, sym("endmoveboxes"), only, nullptr);
    EXPECT_TRUE(heard().empty());
}

TEST_F(ViewsTest, ShowingAPatcherWithOnlyABoxViewOpensAWindowView)
{
    fview* inside = reinterpret_cast<fview*>(jpatcher_getboxview(p));
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->ownswindow, 0);
    inside->inhibit = 1;  // keeps its bounds: not asked to move
    // The view in the box has no window of its own, so a second view is made for one. The returned
    // object is still the first view of the list, not the new one.
    object* first = jpatcher_vis(p);
    EXPECT_EQ(first, &inside->ob);
    ASSERT_EQ(linklist_getsize(p->views), 2);
    EXPECT_NE(reinterpret_cast<fview*>(jpatcher_getnthview(p, 1))->ownswindow, 0);
    EXPECT_EQ(heard(), (Lines{"v1 moveifoffdisplay", "v0 patchernotify vis", "v1 patchernotify vis"}));

    heard().clear();
    // The second call finds the window view and adds no third.
    jpatcher_vis(p);  // a window view exists now
    EXPECT_EQ(linklist_getsize(p->views), 2);
}

// A double click on the patcher (its box's, or one sent to it) shows it at once, as "vis" does.
TEST_F(ViewsTest, DoubleClickShowsThePatcherInAWindowView)
{
    for (const char* message : {"dblclick", "mousedoubleclick"}) {
        SCOPED_TRACE(message);
        t_jpatcher* q = new_patcher();
        object_method(q, sym(message));
        ASSERT_EQ(linklist_getsize(q->views), 1);
        EXPECT_NE(reinterpret_cast<fview*>(jpatcher_getnthview(q, 0))->ownswindow, 0);
        object_method(q, sym(message));  // shown already: no second view
        EXPECT_EQ(linklist_getsize(q->views), 1);
        // Fetched while q is alive, since the view is reached through q's list. The patcher does
        // not free its views, so both are freed here.
        object* view = jpatcher_getnthview(q, 0);
        object_free(q);
        object_free(view);
    }
}

// The call only queues the work: no view exists until the queue is run by pump().
TEST_F(ViewsTest, FrontWaitsForTheQueue)
{
    jpatcher_front(p);
    EXPECT_EQ(linklist_getsize(p->views), 0);
    pump();
    EXPECT_EQ(linklist_getsize(p->views), 1);
}

// The patcher's lock set while it has views reaches them and reads back as set.
TEST_F(ViewsTest, LockSetWithViewsReadsBackAsSet)
{
    fview* v = new_view(p);
    ASSERT_EQ(object_attr_setlong(p, sym("locked"), 1), 0);
    EXPECT_NE(v->locked, 0);
    EXPECT_NE(object_attr_getlong(p, sym("locked")), 0);
    ASSERT_EQ(object_attr_setlong(p, sym("locked"), 0), 0);
    EXPECT_EQ(v->locked, 0);
    EXPECT_EQ(object_attr_getlong(p, sym("locked")), 0);
}

// The patcher does not own its views: one freed after its patcher unlinks nothing.
TEST_F(ViewsTest, AViewFreedAfterItsPatcher)
{
    t_jpatcher* other = new_patcher();
    fview* v = new_view(other);
    ASSERT_NE(v, nullptr);
    object_free(other);
    object_free(v);
    EXPECT_TRUE(live_views().empty());
}

// Without flags the first view is returned, hidden or not. The visible flag skips hidden ones, and
// the parent flag goes on to the enclosing patcher when the inner one has no match.
TEST_F(ViewsTest, FindingViews)
{
    holder* sub = holder_box("subbox", "sub", 1);
    t_jpatcher* inner = sub->inner[0];
    // This link gives inner a parent, which is enough for it to count as possibly visible without
    // a view.
    inner->box = reinterpret_cast<object*>(sub);
    EXPECT_EQ(jpatcher_getview(p, 0), nullptr);
    EXPECT_EQ(jpatcher_canbevisible(p), 0);      // no view, no parent
    EXPECT_EQ(jpatcher_canbevisible(inner), 1);  // no view, but a parent
    fview* hidden = new_view(p);
    hidden->visible = 0;
    fview* shown = new_view(p);
    EXPECT_EQ(jpatcher_getview(p, 0), &hidden->ob);
    EXPECT_EQ(jpatcher_getview(p, JPATCHER_GETVIEW_VISIBLE), &shown->ob);
    EXPECT_EQ(jpatcher_getview(inner, JPATCHER_GETVIEW_VISIBLE), nullptr);
    EXPECT_EQ(jpatcher_getview(inner, JPATCHER_GETVIEW_VISIBLE | JPATCHER_GETVIEW_PARENT), &shown->ob);
    EXPECT_EQ(jpatcher_getview(p, JPATCHER_GETVIEW_FRAME), nullptr);
    EXPECT_EQ(jpatcher_getnthview(p, 2), nullptr);
    // Freeing a view while its patcher lives takes it out of the list, so the next one becomes the
    // first.
    object_free(hidden);
    EXPECT_EQ(jpatcher_getfirstview(p), &shown->ob);
    // The link was set by hand and is taken back by hand before the fixture is torn down.
    inner->box = nullptr;
}

}  // namespace
}  // namespace kiv::test
