/*
 * Creates patcher views from different argument lists and patcher settings and checks what each
 * view starts with. The first atom must be the patcher; after it may come an owner object, or a
 * holder class name with further arguments. From these follow the holder window, whether the view
 * owns it, and whether a frame and a drawer controller are made. Settings such as the lock, grid
 * and scroll flags are read while the view is being created, so the tests put them in place first.
 * The fixture's services() and events() record the published view counts and the destruction of
 * helpers.
 */
#include "support/view_doubles.h"

namespace kiv::test {
namespace {

using Creation = ViewTest;

TEST_F(Creation, AViewOfThePatcherAloneIsAHiddenWindowView)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(object_attr_getlong(v, sym("visible")), 0);
    EXPECT_EQ(object_attr_getlong(v, sym("operateselected")), 1);
    EXPECT_EQ(object_attr_getlong(v, sym("listwindow")), 1);
    EXPECT_EQ(v->findindex, -1);
    EXPECT_EQ(object_attr_getobj(v, sym("patcher")), p);
    // The window object is made with the view as its first argument and owned by the view.
    ASSERT_NE(v->holder, nullptr);
    auto w = reinterpret_cast<fwind*>(v->holder);
    EXPECT_EQ(object_classname(w), sym("jwind"));
    EXPECT_EQ(w->argc, 1);
    // The window learns its view from this argument, while the patcher is stored in the window
    // under "#P".
    EXPECT_EQ(w->firstarg, v);
    EXPECT_EQ(v->ownsholder, 1);
    EXPECT_EQ(object_attr_getlong(v, sym("viewownswindow")), 1);
    void* stored = nullptr;
    EXPECT_EQ(object_obex_lookup(w, sym("#P"), &stored), 0);
    EXPECT_EQ(stored, p);
    EXPECT_NE(v->patcherframe, nullptr);
    ASSERT_NE(v->drawercontroller, nullptr);
    EXPECT_EQ(reinterpret_cast<fdrawer*>(v->drawercontroller)->view, v);
    EXPECT_EQ(jpatcher_getfirstview(p), reinterpret_cast<object*>(v));
    // The value published is the number of views, here the first one.
    EXPECT_EQ(services().published, std::vector<t_atom_long>{1});
    EXPECT_EQ(services().attached, std::vector<object*>{reinterpret_cast<object*>(v)});
}

TEST_F(Creation, TheViewTakesThePatchersLock)
{
    for (char locked : {0, 1}) {
        SCOPED_TRACE(int(locked));
        // The lock is set before the view is made because it is picked up at creation; each view
        // is freed before the next value is tried.
        jpatcher_set_locked(reinterpret_cast<object*>(p), locked);
        t_patcherview* v = box_view();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(object_attr_getlong(v, sym("locked")), locked);
        object_free(v);
    }
}

TEST_F(Creation, AMissingOrNonObjectPatcherGivesNoView)
{
    // The last case has a good patcher in second place: the list is not searched for one, so it
    // fails like the others.
    const std::vector<std::vector<atom>> cases = {{}, {word("p")}, {num(3)}, {obj(nullptr)}, {num(3), obj(p)}};
    for (const auto& args : cases)
        EXPECT_EQ(make(args), nullptr) << args.size() << " atoms";
    // A refused creation leaves no trace: no count is published and the patcher's list stays
    // empty.
    EXPECT_TRUE(services().published.empty());
    EXPECT_EQ(jpatcher_getfirstview(p), nullptr);
}

TEST_F(Creation, TheEmptyHolderClassGivesAViewWithoutHolderFrameOrDrawer)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->holder, nullptr);
    EXPECT_EQ(v->patcherframe, nullptr);
    EXPECT_EQ(v->drawercontroller, nullptr);
    EXPECT_EQ(object_attr_getlong(v, sym("viewownswindow")), 0);
    // The patcher's notifications still reach it.
    probe(v);
    // A view without a window is still in the patcher's list, so a patcher notice comes out as the
    // view's own attr_modified.
    jpatcher_patchernotify(p, sym("title"));
    pump();
    EXPECT_EQ(events(), std::vector<std::string>{"attr_modified title"});
}

TEST_F(Creation, AViewGivenAWindowSharesIt)
{
    t_patcherview* main = window_view();
    ASSERT_NE(main, nullptr);
    events().clear();
    t_patcherview* tab = make({obj(p), word("jwind"), obj(main->holder)});
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->holder, main->holder);
    EXPECT_EQ(tab->ownsholder, 0);
    EXPECT_EQ(tab->patcherframe, nullptr);
    EXPECT_EQ(tab->drawercontroller, nullptr);
    EXPECT_EQ(object_attr_getlong(tab, sym("viewownswindow")), 0);
    // Freeing the view that merely shares the window destroys nothing else. Freeing main, which
    // owns it, takes down the drawer, then the frame, then the window.
    object_free(tab);
    EXPECT_EQ(events(), std::vector<std::string>{});
    object_free(main);
    EXPECT_EQ(events(), (std::vector<std::string>{"drawer freed", "frame deleted", "window freed"}));
}

TEST_F(Creation, AnOwnerStillGivesAWindowView)
{
    // The owner is itself a view. Being an object and not a class name, it is not taken for a
    // holder, so the default window is still made and owned.
    object* owner = probe(box_view());
    t_patcherview* v = make({obj(p), obj(owner)});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(object_attr_getobj(v, sym("owner")), owner);
    EXPECT_NE(v->holder, nullptr);
    EXPECT_EQ(v->ownsholder, 1);
    EXPECT_NE(v->patcherframe, nullptr);
}

TEST_F(Creation, FurtherHolderArgumentsFollowTheView)
{
    t_patcherview* v = make({obj(p), word("jwind")});
    ASSERT_NE(v, nullptr);
    // Naming "jwind" outright gives the same single argument, the view, as leaving the class out.
    EXPECT_EQ(reinterpret_cast<fwind*>(v->holder)->argc, 1);
    EXPECT_NE(v->patcherframe, nullptr);
    // Another holder class gets no frame.
    t_patcherview* other = make({obj(p), word("drawercontroller"), num(4)});
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(object_classname(other->holder), sym("drawercontroller"));
    EXPECT_EQ(reinterpret_cast<fdrawer*>(other->holder)->view, other);
    EXPECT_EQ(other->patcherframe, nullptr);
    // A class that cannot be made leaves the view without a holder.
    t_patcherview* none = make({obj(p), word("nosuchwindow")});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->holder, nullptr);
    EXPECT_EQ(none->ownsholder, 0);
}

TEST_F(Creation, AHelpFileIsPlacedNoFurtherThan100)
{
    struct Case {
        char help;
        double x, y;
        int want_x, want_y;
    };
    // Each coordinate is limited by itself and rounded to the nearest integer: (50, 400) becomes
    // (50, 100) and (20.4, 30.6) becomes (20, 31). Without the help flag (300, 400) is kept.
    for (Case c : {Case{1, 300, 400, 100, 100}, Case{1, 50, 400, 50, 100}, Case{1, 20.4, 30.6, 20, 31},
                   Case{0, 300, 400, 300, 400}}) {
        SCOPED_TRACE(testing::Message() << int(c.help) << " " << c.x << " " << c.y);
        t_rect r{c.x, c.y, 320, 240};
        jpatcher_set_defrect(reinterpret_cast<object*>(p), &r);
        set(p, "ishelpfile", {num(c.help)});
        t_patcherview* v = window_view();
        ASSERT_NE(v, nullptr);
        // The frame adds 40 above the component: with the component at y 100 and 240 high, the
        // frame starts at 60 and is 280 high, so both end at 340.
        EXPECT_EQ(v->component->getBounds(), juce::Rectangle<int>(c.want_x, c.want_y, 320, 240));
        // The frame holds the component; it keeps (0, 0) only for a component there.
        EXPECT_EQ(v->patcherframe->getBounds(), juce::Rectangle<int>(c.want_x, c.want_y - 40, 320, 280));
        object_free(v);
    }
}

TEST_F(Creation, AFrameAroundAComponentAtTheOriginStaysAtTheOrigin)
{
    t_rect r{0, 0, 200, 100};
    jpatcher_set_defrect(reinterpret_cast<object*>(p), &r);
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    // Subtracting 40 would put the frame at y -40, but it stays at 0; its height still grows from
    // 100 to 140.
    EXPECT_EQ(v->patcherframe->getBounds(), juce::Rectangle<int>(0, 0, 200, 140));
}

TEST_F(Creation, TheAssociatedObjectMayLockTheView)
{
    auto assoc = static_cast<fassoc*>(object_alloc(class_findbyname(sym("nobox"), sym("pvassoc"))));
    p->assoc = reinterpret_cast<object*>(assoc);
    struct Case {
        char patcher_locked;
        t_atom_long answer;
        t_atom_long locked;
        bool asked;
    };
    // The associated object is asked just when the patcher is unlocked, and any nonzero answer,
    // such as 7, locks the view as 1. A locked patcher settles the matter without asking.
    for (Case c : {Case{0, 0, 0, true}, Case{0, 7, 1, true}, Case{1, 0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.patcher_locked) << " " << c.answer);
        events().clear();
        jpatcher_set_locked(reinterpret_cast<object*>(p), c.patcher_locked);
        assoc->answer = c.answer;
        t_patcherview* v = box_view();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(object_attr_getlong(v, sym("locked")), c.locked);
        // The question is the one thing that journals here, so the number of events tells whether
        // it was asked.
        EXPECT_EQ(events().size(), c.asked ? 1u : 0u);
        object_free(v);
    }
    // Detached before it is freed, so that the patcher does not keep a pointer to a dead object.
    p->assoc = nullptr;
    object_free(assoc);
}

TEST_F(Creation, AutoLockUnselectedComesFromTheSimplePreferences)
{
    // The preference is read when a view is made, so each step makes a new one: no dictionary
    // gives 0, a dictionary without the key gives 0, and a stored 5 gives 1.
    EXPECT_EQ(object_attr_getlong(box_view(), sym("autolockunselected")), 0);
    services().prefs = dictionary_new();
    EXPECT_EQ(object_attr_getlong(box_view(), sym("autolockunselected")), 0);
    dictionary_appendlong(services().prefs, sym("autolockunselected"), 5);
    EXPECT_EQ(object_attr_getlong(box_view(), sym("autolockunselected")), 1);
}

TEST_F(Creation, TheWindowOfASubpatcherIsRetained)
{
    t_jpatcher* sub = new_patcher_in(p);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(jpatcher_get_parentpatcher(sub), p);
    t_patcherview* inner = make({obj(sub)});
    t_patcherview* outer = window_view();
    ASSERT_TRUE(inner && outer);
    // The window of a patcher that has a parent is retained once, that of a top-level patcher not
    // at all.
    EXPECT_EQ(reinterpret_cast<fwind*>(inner->holder)->retains, 1);
    EXPECT_EQ(reinterpret_cast<fwind*>(outer->holder)->retains, 0);
    // The test made this patcher and frees it itself; its view goes with it.
    object_free(sub);
}

TEST_F(Creation, TheViewStartsFromThePatchersSettings)
{
    set(p, "gridonopen", {num(1)});
    set(p, "objectsnaponopen", {num(1)});
    set(p, "enablehscroll", {num(0)});
    set(p, "enablevscroll", {num(1)});
    set(p, "toolbarvisible", {num(1)});
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(object_attr_getlong(v, sym("grid")), 1);
    // Showing the grid does not switch on snapping to it: gridonopen reaches grid alone.
    EXPECT_EQ(object_attr_getlong(v, sym("gridsnap")), 0);
    EXPECT_EQ(object_attr_getlong(v, sym("snaptoobjects")), 1);
    EXPECT_EQ(object_attr_getlong(v, sym("toolbarvisible")), 1);
    // The two scroll flags were given different values, so swapping the axes would show.
    EXPECT_EQ(object_attr_getlong(v, sym("enablehscroll")), 0);
    auto& viewport = *v->component->getViewport();
    EXPECT_FALSE(viewport.isHorizontalScrollBarShown());
    EXPECT_TRUE(viewport.isVerticalScrollBarShown());
}

}  // namespace
}  // namespace kiv::test
