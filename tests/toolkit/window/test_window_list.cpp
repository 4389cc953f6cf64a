// The list of windows: counting and indexing the toolkit's top-level windows, walking the
// stacking order, closing all windows, moving windows onto the main display, and the counter
// of untitled names.
#include "window_fixture.h"

#include "kiv/jwind_list.h"
#include "window/window_list.h"

namespace kiv::toolkit::test {
namespace {

// Records which of the windows were brought to the front.
class FrontLog : public juce::ComponentListener {
public:
    // Holds plain pointers: the watched components must outlive this log, because the destructor
    // calls each of them again.
    explicit FrontLog(std::vector<juce::Component*> watched) : watched_(std::move(watched))
    {
        for (juce::Component* c : watched_)
            c->addComponentListener(this);
    }
    // Without this the components would go on calling a listener that no longer exists.
    ~FrontLog() override
    {
        for (juce::Component* c : watched_)
            c->removeComponentListener(this);
    }
    void componentBroughtToFront(juce::Component& c) override { fronted.push_back(&c); }
    std::vector<juce::Component*> fronted;

private:
    std::vector<juce::Component*> watched_;
};

class WindowList : public WindowTest {
protected:
    // The dialog goes first, then the base class frees the windows and owners and takes the
    // factory away.
    void TearDown() override
    {
        dialog.reset();
        WindowTest::TearDown();
    }

    t_jwind* window_titled(const char* title)
    {
        t_testowner* o = new_owner(title);
        // Lets the owner's "close" free the window and clear the owner's pointer, which is how the
        // tests below see that a window has really closed.
        o->free_on_close = 1;
        return new_window(o);
    }

    // The window doubles have no native window until this call. The stacking order and the native
    // handle need one.
    static void put_on_desktop(juce::Component& c)
    {
        c.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        c.setVisible(true);
    }

    // A top-level window with no window object behind it, for checking that the list copes with
    // strangers.
    std::unique_ptr<juce::DialogWindow> dialog;
};

TEST_F(WindowList, CountsEveryTopLevelWindowButIndexesOnlyDocumentWindows)
{
    // Indexes are taken relative to this count, so windows that already exist do not disturb the
    // checks.
    const long before = jwind_getcount();
    t_jwind* a = window_titled("A");
    dialog = std::make_unique<juce::DialogWindow>("dialog", juce::Colours::grey, true);
    t_jwind* b = window_titled("B");
    ASSERT_EQ(jwind_getcount(), before + 3);
    EXPECT_EQ(jwind_getat(before), a);
    // The dialog takes up an index but yields null, as do the indexes past either end. A null
    // therefore does not mean that the list is finished.
    EXPECT_EQ(jwind_getat(before + 1), nullptr);
    EXPECT_EQ(jwind_getat(before + 2), b);
    EXPECT_EQ(jwind_getat(before + 3), nullptr);
    EXPECT_EQ(jwind_getat(-1), nullptr);
}

TEST_F(WindowList, CloseAllClosesWindowsWithACloseButtonFirst)
{
    t_jwind* a = window_titled("A");
    window_titled("B");
    window_titled("C");
    // Without a close button A is left for last. It also has the lowest index here, so the order
    // of the questions would be the same in a plain walk downwards.
    object_attr_setchar(a, gensym("hasclose"), 0);
    // Only a dirty owner leads to the question whose order is checked below.
    for (t_testowner* o : owners)
        o->dirty = 1;
    // In these scripts 2 lets a close go ahead and 3 cancels it.
    advise_answers = {2, 2, 2};
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, gensym("closeall"))), 0);
    // From the last index down, the window without a close button last.
    EXPECT_EQ(questions, (std::vector<std::string>{"Save changes to C before closing?", "Save changes to B before closing?",
                                                   "Save changes to A before closing?"}));
    // The window that received "closeall" is gone as well, so the checks go through the owners and
    // must not touch a.
    for (t_testowner* o : owners)
        EXPECT_EQ(o->window, nullptr);
}

TEST_F(WindowList, CloseAllStopsAtTheFirstCancelledClose)
{
    t_jwind* a = window_titled("A");
    t_jwind* b = window_titled("B");
    window_titled("C");
    object_attr_setchar(a, gensym("hasclose"), 0);
    for (t_testowner* o : owners)
        o->dirty = 1;
    // C takes the 2 and closes, B takes the 3 and stays. The walk ends there with -1, so A is not
    // asked and its owner's log stays empty.
    advise_answers = {2, 3};
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(b, gensym("closeall"))), -1);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(owners[2]->window, nullptr);
    EXPECT_EQ(owners[1]->window, b);
    EXPECT_EQ(owners[0]->window, a);
    EXPECT_EQ(owners[0]->log->size(), 0u);
}

TEST_F(WindowList, TheStackingOrderIsWalkedPastOtherWindows)
{
    t_jwind* a = window_titled("A");
    t_jwind* b = window_titled("B");
    t_jwind* c = window_titled("C");
    dialog = std::make_unique<juce::DialogWindow>("dialog", juce::Colours::grey, true);
    // Each window is fronted in turn, so the last in the list ends on top. The casts give the
    // braced list a single element type.
    for (juce::Component* w : {static_cast<juce::Component*>(b->component), static_cast<juce::Component*>(c->component),
                               static_cast<juce::Component*>(dialog.get()), static_cast<juce::Component*>(a->component)}) {
        put_on_desktop(*w);
        w->toFront(false);
    }
    // Stops here if there are no native windows, since the order below would then mean nothing.
    ASSERT_NE(jwind_getsyswind(a), nullptr);
    // Front first: A, the dialog, C, B.
    EXPECT_EQ(jwind_gettopwindow(), a);
    EXPECT_EQ(jwind_getbottomwindow(), b);
    EXPECT_EQ(jwind_getnext(a), c);
    EXPECT_EQ(jwind_getnext(c), b);
    // The two directions differ at the ends: next gives null after the bottom window, while
    // previous wraps from the top window to the bottom one.
    EXPECT_EQ(jwind_getnext(b), nullptr);
    EXPECT_EQ(jwind_getprev(c), a);
    EXPECT_EQ(jwind_getprev(a), b);

    // Attached after the set-up above, so it records only what the commands below bring to the
    // front. It leaves scope while the windows still exist.
    FrontLog log({a->component, b->component, c->component});

    // On the bottom window: the top one comes to the front.
    object_method(b, gensym("nextwindow"), gensym("nextwindow"), 0, nullptr);
    // B has no next window, so the command falls back to the top one. The size is asserted because
    // the next line reads the first entry.
    ASSERT_EQ(log.fronted.size(), 1u);
    EXPECT_EQ(log.fronted[0], a->component);
    EXPECT_EQ(jwind_gettopwindow(), a);

    // On the front window: it goes to the back, the next one (past the dialog) to the front.
    object_method(a, gensym("nextwindow"), gensym("nextwindow"), 0, nullptr);
    // Leaving the dialog aside, the order goes from A, C, B to C, B, A.
    EXPECT_EQ(log.fronted.back(), c->component);
    EXPECT_EQ(jwind_gettopwindow(), c);
    EXPECT_EQ(jwind_getbottomwindow(), a);

    // On the front window again: the previous window wraps round to the bottom one.
    object_method(c, gensym("previouswindow"), gensym("previouswindow"), 0, nullptr);
    // C is in front, so its previous window is the bottom one, A. The order becomes A, C, B.
    EXPECT_EQ(log.fronted.back(), a->component);
    EXPECT_EQ(jwind_gettopwindow(), a);

    // "sendbehind" and "sendtoback" reorder without fronting.
    object_method(a, gensym("sendbehind"), c);
    // The order is now C, A, B, and sending C to the back leaves A, B, C.
    EXPECT_EQ(jwind_getnext(c), a);
    object_method(c, gensym("sendtoback"));
    EXPECT_EQ(jwind_getbottomwindow(), c);
}

TEST_F(WindowList, WithNativeHandleAndIterateVisitEveryWindowObject)
{
    t_jwind* a = window_titled("A");
    t_jwind* b = window_titled("B");
    // Only B gets a native handle, so the lookup has to pass A by. The made-up handle 1 belongs to
    // no window and gives null.
    put_on_desktop(*b->component);
    EXPECT_EQ(object_method(a, gensym("withnativehandle"), b->component->getWindowHandle()), b);
    EXPECT_EQ(object_method(a, gensym("withnativehandle"), reinterpret_cast<void*>(1)), nullptr);

    struct Visits {
        std::vector<t_jwind*> seen;
        t_jwind* stop_at = nullptr;
    } visits;
    // A result other than 0 ends the walk and becomes the result of "iterate". The lambda captures
    // nothing, so that it converts to the plain function pointer below; its state travels through
    // arg.
    const auto visit = [](object*, void* arg, t_jwind* w) -> t_atom_long {
        auto* v = static_cast<Visits*>(arg);
        v->seen.push_back(w);
        return w == v->stop_at ? 7 : 0;
    };
    t_atom_long (*fn)(object*, void*, t_jwind*) = visit;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, gensym("iterate"), reinterpret_cast<void*>(fn), &visits)), 0);
    // The walk runs from the last window made to the first.
    EXPECT_EQ(visits.seen, (std::vector<t_jwind*>{b, a}));
    // Clears the list of visits and makes the callback return 7 at B, the first window visited, so
    // A is not reached.
    visits = {{}, b};
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(a, gensym("iterate"), reinterpret_cast<void*>(fn), &visits)), 7);
    EXPECT_EQ(visits.seen, std::vector<t_jwind*>{b});
}

TEST_F(WindowList, FlagsOverAllWindowsReadDocumentWindowsOnly)
{
    t_jwind* a = window_titled("A");
    t_jwind* b = window_titled("B");
    dialog = std::make_unique<juce::DialogWindow>("dialog", juce::Colours::grey, true);
    EXPECT_EQ(jwind_canfullscreen(), 1);
    // A single full-screen window is enough to turn the answer to 0 for all.
    fake(b).full = true;
    EXPECT_EQ(jwind_canfullscreen(), 0);

    fake(a).floating = true;
    EXPECT_EQ(jwind_isfloating(a->component), 1);
    EXPECT_EQ(jwind_isfloating(b->component), 0);
    EXPECT_EQ(jwind_isfloating(dialog.get()), 0);
    EXPECT_EQ(jwind_isfloating(nullptr), 0);
    EXPECT_EQ(jwind_isactivenonfloatingwindow(dialog.get()), 0);
    EXPECT_EQ(jwind_isactivenonfloatingwindow(nullptr), 0);
    EXPECT_EQ(jwind_anymodalwindowsactive(), 0);
}

TEST(WindowMainScreen, MovesWindowsOffTheUserAreaAndCascades)
{
    // The area ends at x 1000 and y 730.
    const juce::Rectangle<int> area(0, 30, 1000, 700);
    // The offsets hold for x and y alike, counted from the corner of the area. A moved window
    // lands at (0 + offset, 30 + offset), and the offset then grows by the title height: 100 gives
    // {100, 130} and, with title 75, leaves 175. A window that stays leaves the offsets alone.
    struct Case {
        const char* what;
        juce::Rectangle<int> bounds;
        int title;
        long offsets;
        juce::Point<int> expected_at;
        long expected_offsets;
    } cases[] = {
        {"40 below the top, title 28", {50, 70, 300, 200}, 28, 100, {50, 70}, 100},
        {"20 below the top, title 75", {50, 50, 300, 200}, 75, 100, {100, 130}, 175},
        {"20 below the top, title 28", {50, 50, 300, 200}, 28, 175, {175, 205}, 203},
        {"left of the area", {-10, 300, 300, 200}, 28, 100, {100, 130}, 128},
        {"past the right edge", {900, 300, 300, 200}, 28, 100, {100, 130}, 128},
        {"below the bottom", {50, 731, 300, 200}, 28, 100, {100, 130}, 128},
        {"offsets past the area start again", {-10, 300, 300, 200}, 28, 950, {100, 130}, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        juce::Component window;
        window.setBounds(c.bounds);
        // Copies, because the call advances the offsets through the pointers.
        long x = c.offsets;
        long y = c.offsets;
        kiv::toolkit::window::move_onto_area(window, area, c.title, &x, &y);
        EXPECT_EQ(window.getPosition(), c.expected_at);
        EXPECT_EQ(x, c.expected_offsets);
        EXPECT_EQ(y, c.expected_offsets);
    }

    // Null offsets: 100 each, nothing to advance. An empty component stays.
    juce::Component window;
    window.setBounds(-500, -500, 10, 10);
    kiv::toolkit::window::move_onto_area(window, area, 75, nullptr, nullptr);
    EXPECT_EQ(window.getPosition(), juce::Point<int>(100, 130));
    // Zero width makes the component empty, although its height is 10.
    window.setBounds(-500, -500, 0, 10);
    kiv::toolkit::window::move_onto_area(window, area, 75, nullptr, nullptr);
    EXPECT_EQ(window.getPosition(), juce::Point<int>(-500, -500));
    // Without a peer the title height is 75.
    EXPECT_EQ(kiv::toolkit::window::title_height_for_move(window), 75);
}

// The counter is the process's: the numbers are checked from the first one this case gets.
TEST(WindowUntitled, NamesCountUpAndSkipNumbersInUse)
{
    EXPECT_STREQ(jwind_getuntitledprefix(), "Untitled");
    const std::string first = jwind_nextuntitled()->name;
    // The next line cuts off the eight characters of the prefix and needs digits after them.
    ASSERT_EQ(first.rfind("Untitled", 0), 0u) << first;
    const long n = std::stol(first.substr(8));
    ASSERT_GE(n, 1);
    // Returns a std::string, so the comparisons below are of text and not of pointers.
    const auto name = [](long k) { return "Untitled" + std::to_string(k); };
    // The counter is n + 1: a document named Untitled<n + 2> moves it past n + 2.
    jwind_setuntitlednum_inuse(n + 2);
    // With n = 1 the counter stands at 2. Marking 3 as in use moves it to 4, so Untitled4 comes
    // next and Untitled2 is passed over as well.
    EXPECT_EQ(jwind_nextuntitled()->name, name(n + 3));
    // The counter is n + 4: a lower number in use changes nothing.
    jwind_setuntitlednum_inuse(n + 2);
    EXPECT_EQ(jwind_nextuntitled()->name, name(n + 4));
    EXPECT_EQ(jwind_nextuntitled()->name, name(n + 5));
}

}  // namespace
}  // namespace kiv::toolkit::test
