/*
 * Covers the life of a view on screen: showing, hiding, closing, its title and its activation. A
 * box class that writes to the events() journal shows what the view tells its boxes and in which
 * order, and fake frames supply toolbar sizes and pin states. Hiding also writes back to the
 * patcher, namely its default rectangle and a bit set of unpinned toolbars, so several cases set
 * those sources first and read the patcher afterwards. Many cases call the view functions directly
 * and set fields of the view to reach a given state.
 */
#include <cstring>

#include "support/view_doubles.h"
#include "view/view_methods.h"

namespace kiv::test {
namespace {

using kiv::patcherview::view_close;
using kiv::patcherview::view_invis;
using kiv::patcherview::view_okclose;
using kiv::patcherview::view_title_text;
using kiv::patcherview::view_vis;

// A box that journals what the view tells it, and the patcher's closebang.
void showbox_said(tbox*, const char* what)
{
    // The prefix with its space is what boxEvents() searches for.
    events().push_back(std::string("box ") + what);
}
void showbox_closebang(tbox* x)
{
    showbox_said(x, "closebang");
}
void showbox_vis(tbox* x, void*)
{
    showbox_said(x, "patcherview_vis");
}
void showbox_will_invis(tbox* x, void*)
{
    showbox_said(x, "patcherview_will_invis");
}
void showbox_invis(tbox* x, void*)
{
    showbox_said(x, "patcherview_invis");
}

// Puts one journaling box in the patcher before a case makes its views, so showing or hiding a
// view has a box to tell.
class Showing : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        using kiv::objects::as_method;
        kivclass* c = tbox_class("showbox");
        class_addmethod(c, as_method(&showbox_closebang), "closebang", atomtype_cant, 0);
        class_addmethod(c, as_method(&showbox_vis), "patcherview_vis", atomtype_cant, 0);
        class_addmethod(c, as_method(&showbox_will_invis), "patcherview_will_invis", atomtype_cant, 0);
        class_addmethod(c, as_method(&showbox_invis), "patcherview_invis", atomtype_cant, 0);
        Spec s;
        s.cls = "showbox";
        box(s);
    }

    // Keeps the box entries and the visible notice in their order and drops the rest, such as what
    // frames and windows report. Searching from position 0 makes rfind a prefix test: "box
    // closebang" passes, "boxnotify_newobject" does not, for want of the space.
    std::vector<std::string> boxEvents()
    {
        std::vector<std::string> out;
        for (const auto& e : events())
            if (e.rfind("box ", 0) == 0 || e == "attr_modified visible")
                out.push_back(e);
        return out;
    }

    // Reads the rectangle stored in the patcher, which hiding a view may overwrite.
    t_rect defrect()
    {
        t_rect r{};
        jpatcher_get_defrect(reinterpret_cast<object*>(p), &r);
        return r;
    }
};

TEST_F(Showing, ShowingAndHidingTellTheBoxesAndClientsAndASecondHideDoesNothing)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    probe(v);
    events().clear();
    view_vis(v);
    EXPECT_EQ(v->visible, 1);
    // The boxes hear of the change before the view's clients do.
    EXPECT_EQ(boxEvents(), (std::vector<std::string>{"box patcherview_vis", "attr_modified visible"}));

    events().clear();
    view_invis(v);
    EXPECT_EQ(v->visible, 0);
    // The closebang comes while the view is still shown, then the two box notices around the
    // hiding, and the clients hear last.
    EXPECT_EQ(boxEvents(), (std::vector<std::string>{"box closebang", "box patcherview_will_invis",
                                                     "box patcherview_invis", "attr_modified visible"}));
    events().clear();
    // The view is already hidden, so the call ends without telling anyone.
    view_invis(v);
    EXPECT_TRUE(boxEvents().empty());
}

TEST_F(Showing, TheVisibleAttributeShowsAndHides)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    // Setting the attribute has the effect of view_vis and view_invis, including the component's
    // visibility and the closebang on hiding.
    EXPECT_EQ(set(v, "visible", {num(1)}), 0);
    EXPECT_EQ(v->visible, 1);
    EXPECT_TRUE(v->component->isVisible());
    events().clear();
    EXPECT_EQ(set(v, "visible", {num(0)}), 0);
    EXPECT_EQ(v->visible, 0);
    EXPECT_FALSE(v->component->isVisible());
    EXPECT_NE(std::find(events().begin(), events().end(), "box closebang"), events().end());
}

TEST_F(Showing, AHideDuringAForwardedWindowExecSendsNoClosebang)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    view_vis(v);
    events().clear();
    // The flag holds back the closebang alone; the view is hidden as usual.
    v->inwindowexec = 1;
    view_invis(v);
    EXPECT_EQ(std::find(events().begin(), events().end(), "box closebang"), events().end());
    EXPECT_EQ(v->visible, 0);
}

TEST_F(Showing, HidingTheLastWindowViewStoresItsSaveRectangleWithTheBarsAbove)
{
    // A rectangle unlike that of either view, so that a store made too early can be told from no
    // store.
    t_rect before{5, 6, 70, 80};
    jpatcher_set_defrect(reinterpret_cast<object*>(p), &before);
    t_patcherview* first = window_view();
    t_patcherview* second = window_view();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (t_patcherview* v : {first, second}) {
        v->component->setBounds(10, 20, 300, 200);
        auto* frame = static_cast<FakeFrame*>(v->patcherframe);
        ASSERT_NE(frame, nullptr);
        frame->bars[0] = 30;  // top toolbar
        frame->bars[2] = 12;  // message bar
        view_vis(v);
    }
    // The second window view still exists, so the patcher keeps its old rectangle.
    view_invis(first);
    t_rect r = defrect();
    EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}), std::vector<double>({5, 6, 70, 80}))
        << "one of two window views hid";

    // With the first view gone the second is the last one, and hiding it stores its rectangle.
    object_free(first);
    view_invis(second);
    r = defrect();
    // The bars above the component are 30 + 12 = 42 high. The top moves up from 20 to 20 - 42 =
    // -22 and the height grows from 200 to 242, while x and width stay.
    EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}), std::vector<double>({10, -22, 300, 242}));
}

TEST_F(Showing, AFloatingTopToolbarAddsNoHeightAndAFullScreenWindowSavesTheDefaultRectangle)
{
    t_rect stored{40, 50, 600, 400};
    jpatcher_set_defrect(reinterpret_cast<object*>(p), &stored);
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    v->component->setBounds(10, 20, 300, 200);
    auto* frame = static_cast<FakeFrame*>(v->patcherframe);
    frame->bars[0] = 30;
    frame->bars[1] = 20;
    frame->bars[2] = 12;
    frame->mode = 1;
    frame->has[1] = true;
    frame->pinned[1] = false;
    t_rect r{};
    ASSERT_EQ(kiv::patcherview::view_getsaverect(v, &r), 0);
    // Only the 12 of the message bar counts here: 20 - 12 = 8 for the top and 200 + 12 = 212 for
    // the height. The 30 and the 20 of the other two bars are left out.
    EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}), std::vector<double>({10, 8, 300, 212}));

    // In full screen the component's bounds are passed over and the patcher's stored rectangle is
    // the base. The message bar is still added: 50 - 12 = 38 and 400 + 12 = 412.
    reinterpret_cast<fwind*>(v->holder)->fullscreen = 1;
    ASSERT_EQ(kiv::patcherview::view_getsaverect(v, &r), 0);
    EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}), std::vector<double>({40, 38, 600, 412}));
}

// A window that the program shows elsewhere than its patcher asked (fitted to the screens)
// saves the patcher's own rectangle until the user or a script moves or resizes it.
TEST_F(Showing, AWindowShownFittedSavesTheAskedRectangleUntilItIsMovedOrResized)
{
    using Rect = std::vector<double>;
    const Rect asked{30, 40, 16000, 16000};
    const Rect fitted{0, 0, 1280, 1024};
    struct Case {
        const char* what;
        std::function<void(t_patcherview*)> after_show;
        Rect saved;
    };
    // Each action runs after the window was fitted to 1280 by 1024 at 0, 0. A move keeps the
    // fitted size and a resize keeps the fitted corner, so the saved rectangle then mixes both and
    // nothing of the asked one remains.
    const Case cases[] = {
        {"left as shown", [](t_patcherview*) {}, asked},
        {"hidden and shown again", [](t_patcherview* v) { view_invis(v); view_vis(v); }, asked},
        {"moved", [](t_patcherview* v) { v->component->setTopLeftPosition(5, 6); }, Rect{5, 6, 1280, 1024}},
        {"resized", [](t_patcherview* v) { v->component->setSize(900, 700); }, Rect{0, 0, 900, 700}},
        // The window double takes no rectangle: the fitted one stays, and is now the one chosen.
        {"rect set by a script", [](t_patcherview* v) { set(v, "rect", {num(0), num(0), num(1280), num(1024)}); },
         fitted},
        {"window rect set by a script",
         [](t_patcherview* v) { set(v, "windowrect", {num(0), num(0), num(1280), num(1024)}); }, fitted},
    };
    for (const Case& c : cases) {
        // Stored anew in every round, because hiding the view at the end of the previous round
        // overwrote it.
        t_rect stored{asked[0], asked[1], asked[2], asked[3]};
        jpatcher_set_defrect(reinterpret_cast<object*>(p), &stored);
        t_patcherview* v = window_view();
        ASSERT_NE(v, nullptr);
        // Runs when the window is shown and plays the part of the program fitting it to the
        // screens. It runs again in the case that hides and shows the view, which must still save
        // the asked rectangle.
        fwind_on_vis() = [v, &fitted](fwind*) {
            v->component->setBounds(int(fitted[0]), int(fitted[1]), int(fitted[2]), int(fitted[3]));
        };
        view_vis(v);
        // Confirms that the fitting took place; without it the cases would prove nothing about a
        // fitted window.
        ASSERT_EQ(v->component->getBounds(), juce::Rectangle<int>(0, 0, 1280, 1024)) << c.what;
        c.after_show(v);
        t_rect r{};
        ASSERT_EQ(kiv::patcherview::view_getsaverect(v, &r), 0);
        EXPECT_EQ(Rect({r.x, r.y, r.width, r.height}), c.saved) << c.what;
        // Hiding the last window stores the same rectangle as the patcher's.
        view_invis(v);
        r = defrect();
        EXPECT_EQ(Rect({r.x, r.y, r.width, r.height}), c.saved) << c.what;
        // The hook holds a pointer to this view, so it is removed before the view is freed.
        fwind_on_vis() = nullptr;
        object_free(v);
    }

    // A window shown as asked saves where it is.
    t_rect stored{30, 40, 600, 400};
    jpatcher_set_defrect(reinterpret_cast<object*>(p), &stored);
    t_patcherview* v = window_view();
    // No hook is set now, so the window opens as asked and a move changes the corner alone: 600 by
    // 400 stays.
    view_vis(v);
    v->component->setTopLeftPosition(50, 60);
    t_rect r{};
    ASSERT_EQ(kiv::patcherview::view_getsaverect(v, &r), 0);
    EXPECT_EQ(Rect({r.x, r.y, r.width, r.height}), Rect({50, 60, 600, 400}));
    object_free(v);
}

TEST_F(Showing, HidingRecordsWhichToolbarsExistUnpinned)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    auto* frame = static_cast<FakeFrame*>(v->patcherframe);
    struct Case {
        bool has[4];
        bool pinned[4];
        t_atom_long bits;
    };
    // Bit i is set when toolbar i exists and is not pinned. In the first case toolbars 1 and 3
    // qualify, giving 2 + 8 = 10; in the last one 0, 2 and 3 do, giving 1 + 4 + 8 = 13. A toolbar
    // that does not exist adds nothing, pinned or not.
    const Case cases[] = {
        {{true, true, true, true}, {true, false, true, false}, 10},
        {{true, true, true, true}, {true, true, true, true}, 0},
        {{false, true, false, false}, {false, false, false, false}, 2},
        {{true, false, true, true}, {false, false, false, false}, 13},
    };
    for (const Case& c : cases) {
        std::copy(std::begin(c.has), std::end(c.has), frame->has);
        std::copy(std::begin(c.pinned), std::end(c.pinned), frame->pinned);
        // Shown first in each round, since hiding a hidden view does nothing and would leave the
        // bits of the round before.
        view_vis(v);
        view_invis(v);
        EXPECT_EQ(object_attr_getlong(p, sym("toolbars_unpinned_last_save")), c.bits);
    }
}

TEST_F(Showing, OkcloseAnswersThreeWithTwoWindowViewsElseZero)
{
    t_patcherview* first = window_view();
    ASSERT_NE(first, nullptr);
    // Starts at a value that is neither answer, so the 0 below proves that the call wrote it.
    short answer = -1;
    EXPECT_EQ(view_okclose(first, nullptr, &answer), 0);
    EXPECT_EQ(answer, 0);
    t_patcherview* second = window_view();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(view_okclose(first, nullptr, &answer), 3);
    EXPECT_EQ(answer, 3);
    t_patcherview* inBox = box_view();
    ASSERT_NE(inBox, nullptr);
    // Still 3 because of the two window views; the box view does not add to the count. The answer
    // pointer may be null, and the return value then carries the result alone.
    EXPECT_EQ(view_okclose(inBox, nullptr, nullptr), 3) << "views in boxes are not window views";
}

// Closing the only view of a subpatcher must leave the patcher to the box that owns it.
TEST_F(Showing, ClosingTheOnlyViewFreesATopLevelPatcherButNotASubpatcher)
{
    tbox* holder = boxAtOrigin();
    t_jpatcher* sub = new_patcher();
    ASSERT_NE(sub, nullptr);
    // The link to an owning box is what makes this patcher a subpatcher for the close.
    sub->box = reinterpret_cast<object*>(holder);
    t_patcherview* subView = make({obj(sub)});
    ASSERT_NE(subView, nullptr);
    view_vis(subView);
    view_close(subView);
    EXPECT_FALSE(object_isnogood(sub));
    EXPECT_EQ(object_attr_getlong(sub, sym("numviews")), 0);
    // Closing left the patcher alive, so the case takes off the borrowed link and frees it itself.
    sub->box = nullptr;
    object_free(sub);

    t_jpatcher* top = new_patcher();
    ASSERT_NE(top, nullptr);
    t_patcherview* topView = make({obj(top)});
    ASSERT_NE(topView, nullptr);
    view_vis(topView);
    events().clear();
    // This patcher has no owning box and goes with its only view, so neither pointer is used or
    // freed afterwards.
    view_close(topView);
    EXPECT_NE(std::find(events().begin(), events().end(), "window freed"), events().end());
}

class Titles : public ViewTest {
protected:
    // The buffer holds 512 bytes with the closing zero, so a title has at most 511.
    std::string title(t_patcherview* v)
    {
        char text[512];
        view_title_text(v, text, sizeof text);
        return text;
    }
    void TearDown() override
    {
        // Cases point the patcher at a box as its owner; that link is removed before the base
        // teardown starts.
        p->box = nullptr;
        ViewTest::TearDown();
    }
};

TEST_F(Titles, SubpatchersAreBracketedAndACustomTitleOfALockedViewStaysAsItIs)
{
    tbox* holder = boxAtOrigin();
    struct Case {
        bool sub;
        const char* name;
        const char* customTitle;
        bool locked;
        const char* expected;
    };
    // A custom title is used as it is, without brackets even in a subpatcher. Otherwise the name
    // is used, in brackets for a subpatcher. With an empty name a subpatcher shows "[sub patch]",
    // and a top-level patcher shows "sub patch" when unlocked and nothing when locked.
    const Case cases[] = {
        {true, "inner", nullptr, false, "[inner]"},
        {true, "", nullptr, false, "[sub patch]"},
        {true, "inner", nullptr, true, "[inner]"},
        {false, "main", "Mine", true, "Mine"},
        {false, "", nullptr, true, ""},
        {false, "", nullptr, false, "sub patch"},
        {true, "inner", "Custom", false, "Custom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        p->box = c.sub ? reinterpret_cast<object*>(holder) : nullptr;
        p->name = sym(c.name);
        p->title = c.customTitle ? sym(c.customTitle) : nullptr;
        t_patcherview* v = box_view();
        ASSERT_NE(v, nullptr);
        v->locked = c.locked;
        // The function and the "title" attribute must give the same text.
        EXPECT_EQ(title(v), c.expected);
        EXPECT_EQ(attr_symbol(v, "title"), c.expected);
        object_free(v);
    }
}

TEST_F(Titles, OverlongTitlesAreShortenedWithinTheBufferWithoutSplittingACharacter)
{
    tbox* holder = boxAtOrigin();
    p->box = reinterpret_cast<object*>(holder);
    std::string accents;
    for (int i = 0; i < 400; ++i)
        accents += "\xc3\xa9";
    // The first name has 700 bytes of one-byte characters, the second 400 characters of two bytes
    // each, so 800 bytes. Neither fits.
    for (const std::string& name : {std::string(700, 'x'), accents}) {
        p->name = sym(name.c_str());
        t_patcherview* v = box_view();
        ASSERT_NE(v, nullptr);
        const std::string t = title(v);
        // Two of the 511 bytes go to the brackets, which leaves 509 for the name. That is odd, so
        // at most 254 two-byte characters fit, 508 bytes, and the title is then 510 long.
        EXPECT_LE(t.size(), 511u);
        // The lower bound catches a title cut far shorter than the buffer requires.
        EXPECT_GE(t.size(), 500u);
        EXPECT_EQ(t.front(), '[');
        EXPECT_EQ(t.back(), ']');
        const std::string inner = t.substr(1, t.size() - 2);
        EXPECT_EQ(name.compare(0, inner.size(), inner), 0) << "the name's start is kept whole";
        // For the two-byte name an odd length would mean half a character at the cut. For the
        // other name the remainder by 1 is zero whatever the length.
        EXPECT_EQ(inner.size() % (name[0] == 'x' ? 1 : 2), 0u);
        object_free(v);
    }
}

TEST_F(Titles, TitleOverrideFollowsTheViewTitleOrACustomPatcherTitle)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(object_attr_getlong(v, sym("titleoverride")), 0);
    // The fields are written directly, with no notice, and the attribute still follows: its value
    // is worked out when it is read.
    p->title = sym("Custom");
    EXPECT_EQ(object_attr_getlong(v, sym("titleoverride")), 1);
    // The patcher's title is taken away again so that the view's own title is the sole cause of
    // the next answer.
    p->title = nullptr;
    v->title = sym("Own");
    EXPECT_EQ(object_attr_getlong(v, sym("titleoverride")), 1);
    EXPECT_EQ(attr_symbol(v, "title"), "Own");
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

using Activation = ViewTest;

// Objects of class "active" report the activation of their patcher's view, once per change.
TEST_F(Activation, ActiveObjectsHearEachChangeUnlessSkippedOrClosing)
{
    tbox_class("active");
    Spec s;
    s.cls = "active";
    box(s);
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    struct Step {
        t_atom_long state;
        char skip, closing;
        std::vector<t_atom_long> heard;
        char active;
    };
    // The steps build on each other, as the active flag left by one is where the next begins.
    // State 5 on an active view changes nothing and leaves the flag at 1. A skipped or closing
    // activation still sets the flag and just keeps the objects from hearing it, which is why the
    // deactivation after the skip is reported.
    const Step steps[] = {
        {1, 0, 0, {1}, 1},  // activated
        {5, 0, 0, {}, 1},   // already active: nothing
        {0, 0, 0, {0}, 0},  // deactivated
        {1, 1, 0, {}, 1},   // after a window "exec": skipped once
        {0, 0, 0, {0}, 0},
        {1, 0, 1, {}, 1},   // closing views report nothing
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        deliveries().clear();
        v->skipnextactive = step.skip;
        v->closing = step.closing;
        kiv::patcherview::view_activate(v, step.state);
        std::vector<t_atom_long> heard;
        for (const auto& d : deliveries())
            heard.push_back(d.value);
        EXPECT_EQ(heard, step.heard);
        EXPECT_EQ(v->active, step.active);
        // The call uses up the skip mark, so it holds back one change and not the following one.
        EXPECT_EQ(v->skipnextactive, 0);
    }
    // The last step left the view marked as closing; the mark is removed before the fixture's
    // teardown.
    v->closing = 0;
}

}  // namespace
}  // namespace kiv::test
