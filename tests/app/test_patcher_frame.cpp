// The patcher window frame around a real patcher window (run under Xvfb): toolbar modes, the
// room toolbars, bars and drawer take, window growth, focus, sliding toolbars and the error bar.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drawer/drawer_controller.h"
#include "frame/patcher_frame_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jerrorbar.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcherview.h"
#include "kiv/jviews.h"
#include "kiv/jwind_window.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "input_support.h"
#include "component/patcher_component.h"
#include "overlays/overlays.h"
#include "view/patcherview_internal.h"
#include "shell/startup.h"
#include "window/kiv_top_level_window.h"

namespace {

using kiv::app::PatcherFrameComponent;
using TB = kiv::app::PatcherToolbarComponent;

// Runs the kernel's queue, then the loop until what was posted meanwhile has been handled.
void pump()
{
    // The kernel's queue goes first because what it runs may post messages, and the loop that
    // follows then handles those in the same call.
    sched_dequeue();
    kiv::test::run_pending_messages();
}

// A press at a point of the frame's message bar and a release at another (the same by default),
// with the real pointer, each handled.
void press_on_bar(PatcherFrameComponent& frame, juce::Point<int> at, std::optional<juce::Point<int>> releaseAt = {})
{
    kiv::toolkit::test::TestDisplay display = kiv::toolkit::test::open_test_display();
    // An ASSERT in a helper returns from the helper only. If the display or a pointer step fails,
    // the failure is recorded but the calling test goes on to its next line.
    ASSERT_TRUE(display);
    auto& bar = frame.getMessageBar();
    ASSERT_TRUE(kiv::test::pointer_to(display.get(), bar.localPointToGlobal(at)));
    ASSERT_TRUE(kiv::test::button_to(display.get(), 1, true));
    // Moving between press and release makes this a drag. Without releaseAt the button comes up at
    // the point where it went down, which is a plain click.
    if (releaseAt) {
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), bar.localPointToGlobal(*releaseAt)));
    }
    ASSERT_TRUE(kiv::test::button_to(display.get(), 1, false));
    // The press and release arrive as window events, so the bar's reaction is visible to the
    // caller only after the queue and the loop have run.
    pump();
}

// Gives the frame's window the keyboard focus (there is no window manager), then the component.
void focus(PatcherFrameComponent& frame, juce::Component& c)
{
    kiv::toolkit::test::TestDisplay display = kiv::toolkit::test::open_test_display();
    ASSERT_TRUE(display);
    // The window must hold the focus before one of its components can take it, hence the order.
    // The wait below also accepts a child of the component having the focus.
    ASSERT_TRUE(kiv::toolkit::test::focus_window(display.get(), frame));
    c.grabKeyboardFocus();
    ASSERT_TRUE(kiv::toolkit::test::run_until([&c] { return c.hasKeyboardFocus(true); }));
}

// Builds a new patcher, view and framed window for each test, at a known place and with animations
// off. Tests change static hooks of the frame class, and TearDown puts those back so that nothing
// leaks into the next test. The members are public because one test passes the fixture by
// reference to plain functions. Two tests also call TearDown and SetUp by hand to get a fresh
// window for each case.
class PatcherFrameWindow : public ::testing::Test {
public:
    // The layers are started once for the whole suite, so the tests share one kernel, symbol table
    // and message loop, and only the patcher is private to a test.
    static void SetUpTestSuite() { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    static void TearDownTestSuite() { kiv::app::stop_layers(); }

    void SetUp() override
    {
        // With this set, size changes and slides take effect at once, so tests can compare bounds
        // straight after a change. Tests about animation turn it off themselves, after SetUp.
        PatcherFrameComponent::s_noAnimation = true;
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        view = jpatcher_makeview(reinterpret_cast<t_jpatcher*>(patcher), nullptr);
        ASSERT_NE(view, nullptr);
        // The view exists already, but its frame has a window only once the patcher is made
        // visible and the queue has run. The peer check below depends on both steps.
        jpatcher_vis(reinterpret_cast<t_jpatcher*>(patcher));
        sched_dequeue();
        void* out = nullptr;
        // The view writes the frame's address through the pointer argument. It comes back as
        // void*, so it has to be cast to PatcherFrame first and only then to the component class;
        // going directly to the component could give a wrong address.
        object_method(view, gensym("getframecomponent"), &out);
        frame = dynamic_cast<PatcherFrameComponent*>(static_cast<kiv::patcherview::PatcherFrame*>(out));
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->getPeer(), nullptr);
        // The window around a 400 x 300 frame at (100, 100).
        auto* window = dynamic_cast<kiv::app::KivTopLevelWindow*>(frame->getTopLevelComponent());
        ASSERT_NE(window, nullptr);
        // The rectangle is meant for the content, so it is converted to window bounds, which add
        // whatever border and title bar the window has. The tests count on exact frame numbers
        // such as a right edge at 500.
        window->setBounds(window->getBoundsForContentComponentBounds({100, 100, 400, 300}));
        pump();
        ASSERT_EQ(frame->getScreenBounds(), juce::Rectangle<int>(100, 100, 400, 300));
    }

    void TearDown() override
    {
        // Only the patcher is freed here. The view and frame pointers keep their old values until
        // the next SetUp fills them in, so they must not be used in between. A test that frees the
        // patcher itself has to set it to nullptr first, or it would be freed twice.
        object_free(patcher);
        PatcherFrameComponent::s_noAnimation = false;
        // These hooks are static and would outlive the test. A kiosk test left in place, for
        // example, would hide the toolbars of every later window.
        PatcherFrameComponent::s_kioskTest = nullptr;
        PatcherFrameComponent::s_usableAreaOverride = {};
        PatcherFrameComponent::s_tinge = nullptr;
        pump();
    }

    juce::Rectangle<int> canvas() { return frame->getContent()->getBounds(); }

    // Four toolbars with items, in the given mode, the top one unpinned when asked.
    void withToolbars(symbol* toolbarid, bool topPinned = true)
    {
        // The id decides which mode results from the request for mode 2 below: "patchereditor"
        // keeps 2, while "other" ends up with 1.
        object_attr_setsym(view, gensym("toolbarid"), toolbarid);
        for (int p = 0; p < 4; ++p)
            frame->getToolbar(p).setNumItems(3);
        // Pinned and shown are set together, so an unpinned top toolbar starts out hidden and not
        // slid in over the canvas.
        frame->getToolbar(TB::top).pinned = topPinned;
        frame->getToolbar(TB::top).shown = topPinned;
        // False leaves the window's size alone, so the toolbars take their room from the canvas.
        // With true the window itself is resized. The layout call then places everything for the
        // new state.
        frame->setToolbarMode(2, false);
        frame->layout(0);
    }

    object* patcher = nullptr;
    object* view = nullptr;
    PatcherFrameComponent* frame = nullptr;
};

// Mode 0 has no toolbars, mode 1 has fixed ones and mode 2 has toolbars that can be unpinned. Each
// id is tried with an unpinned top toolbar, because only that one tells modes 1 and 2 apart.
TEST_F(PatcherFrameWindow, ToolbarIdDecidesWhetherToolbarsCanBePinned)
{
    struct Case {
        const char* id;
        int mode;
    } cases[] = {{"patchereditor", 2}, {"arvoeditor9", 2}, {"other", 1}, {"", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        withToolbars(gensym(c.id), false);
        // The top toolbar is unpinned in each case. In mode 1 it still counts with its full
        // thickness; in mode 2 it counts as 0 and gives its strip to the canvas. The pinned left
        // one counts in both.
        EXPECT_EQ(frame->getToolbarMode(), c.mode);
        // Only pinnable toolbars may leave their strip when unpinned.
        EXPECT_EQ(frame->countedToolbarSize(TB::top), c.mode == 1 ? TB::thickness : 0);
        EXPECT_EQ(frame->countedToolbarSize(TB::left), TB::thickness);
    }
    frame->setToolbarMode(0, false);
    EXPECT_EQ(frame->getToolbarMode(), 0);
    EXPECT_EQ(frame->countedToolbarSize(TB::left), 0);
}

// Starts from mode 0 with the layout done, so that the recorded canvas and window sizes contain no
// toolbars.
TEST_F(PatcherFrameWindow, AModeChangeGrowsTheWindowAroundTheCanvas)
{
    withToolbars(gensym("patchereditor"));
    frame->setToolbarMode(0, false);
    frame->layout(0);
    // Only the size is compared. The canvas moves right and down inside the frame when the left
    // and top toolbars appear, so its origin does change.
    const auto before = canvas().withZeroOrigin();
    const auto window = frame->getTopLevelComponent()->getBounds();
    frame->setToolbarMode(2, true);
    pump();
    EXPECT_EQ(canvas().withZeroOrigin(), before);
    // One toolbar on each side adds two thicknesses per direction, 68 pixels in all, so a frame of
    // 400 x 300 becomes 468 x 368.
    EXPECT_EQ(frame->getTopLevelComponent()->getWidth(), window.getWidth() + 2 * TB::thickness);
    EXPECT_EQ(frame->getTopLevelComponent()->getHeight(), window.getHeight() + 2 * TB::thickness);
    EXPECT_FALSE(frame->isAnimatingWindow());
}

// Adds one bar after the other and compares the canvas with its start. The top toolbar is unpinned
// and hidden, so the canvas begins at y 0 and a later shift can only come from a bar.
TEST_F(PatcherFrameWindow, BarsAndToolbarsTakeTheirRoom)
{
    withToolbars(gensym("patchereditor"), false);
    const auto start = canvas();
    EXPECT_EQ(start.getY(), 0);
    // The find bar slides over the canvas with the unpinned top toolbar...
    frame->setFindVisible(true, false);
    EXPECT_EQ(canvas().getY(), start.getY());
    EXPECT_TRUE(frame->getContainer(1).shown);
    // ...the message bar pushes it down.
    jpatcher_error_obtrusive_owner_options(reinterpret_cast<t_jpatcher*>(patcher), view, "broken", nullptr, 0,
                                           nullptr, nullptr, nullptr, 1);
    // Container 1 holds the find bar and container 2 the message bar. Both may be shown at once,
    // but only the second one counts towards the canvas position.
    pump();
    EXPECT_TRUE(frame->getContainer(2).shown);
    EXPECT_EQ(canvas().getY(), start.getY() + kiv::controls::MessageBarComponent::barHeight);

    // Kiosk: no toolbars, the message bar still counts.
    PatcherFrameComponent::s_kioskTest = [](juce::Component*) { return true; };
    // Setting the hook starts nothing by itself, so the layout is run by hand. The canvas then
    // gets the full width of 400 back, including the strips of the left and right toolbars.
    frame->layout(0);
    EXPECT_TRUE(frame->isKiosk());
    EXPECT_EQ(canvas(), juce::Rectangle<int>(0, kiv::controls::MessageBarComponent::barHeight, 400,
                                             300 - kiv::controls::MessageBarComponent::barHeight));
}

TEST_F(PatcherFrameWindow, HorizontalOrderIsLeftContentRightDividerDrawer)
{
    withToolbars(gensym("other"));
    // An area this large leaves room on the right for the drawer at its full width, so the window
    // grows and the order is checked without any squeezing.
    PatcherFrameComponent::s_usableAreaOverride = {0, 0, 4000, 3000};
    juce::Label content;
    frame->openDrawer(&content);
    pump();
    ASSERT_TRUE(frame->isDrawerOpen());
    const auto left = frame->getToolbar(TB::left).getBounds();
    const auto right = frame->getToolbar(TB::right).getBounds();
    const auto c = canvas();
    // Each part must begin exactly where its neighbour ends, and the drawer must end at the
    // frame's own width. A gap or an overlap anywhere in the row breaks one of these five checks.
    EXPECT_EQ(left.getRight(), c.getX());
    EXPECT_EQ(c.getRight(), right.getX());
    EXPECT_EQ(right.getRight(), frame->getDivider()->getX());
    EXPECT_EQ(frame->getDivider()->getRight(), frame->getDrawer()->getX());
    EXPECT_EQ(frame->getDrawer()->getRight(), frame->getWidth());

    // In kiosk mode the divider and drawer take no room either.
    PatcherFrameComponent::s_kioskTest = [](juce::Component*) { return true; };
    frame->layout(0);
    EXPECT_EQ(canvas().getWidth(), frame->getWidth());
    EXPECT_FALSE(frame->getDrawer()->isVisible());
    // The label is a local of this test and goes away before TearDown frees the frame, so the
    // drawer has to let go of it first.
    frame->getDrawer()->setContent(nullptr);
}

// Runs the same opening with three amounts of free space to the right of the frame. The last two
// cases lie one pixel apart, on either side of the limit where the window stops growing and the
// canvas gives up room instead.
TEST_F(PatcherFrameWindow, OpeningTheDrawerGrowsTheWindowOrShrinksTheCanvas)
{
    struct Case {
        const char* name;
        int roomRight;  // free pixels right of the window
        int drawer;     // expected drawer width
        bool windowGrows;
    } cases[] = {
        // The drawer opens at the drawer controller's width (the shared one: the view has none).
        {"plenty", 1000, static_cast<int>(*drawercontroller_globalwidth()), true},
        {"narrowed", 290, 280, true},
        {"too little", 289, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The right edge of the usable area is set relative to the frame. With the frame's right
        // edge at 500, the "narrowed" case gives an area that ends at 790.
        PatcherFrameComponent::s_usableAreaOverride = {0, 0, frame->getScreenBounds().getRight() + c.roomRight, 3000};
        // Looked up again in each round, because SetUp has replaced the window since the last one.
        auto* window = frame->getTopLevelComponent();
        const auto before = window->getBounds();
        const auto canvasBefore = canvas();
        juce::Label content;
        frame->openDrawer(&content);
        pump();
        if (c.windowGrows) {
            // The 3 pixels are the divider's. In the "narrowed" case the window gets 280 + 3 = 283
            // pixels wider and the canvas keeps its width.
            EXPECT_EQ(window->getWidth(), before.getWidth() + c.drawer + 3);
            EXPECT_EQ(canvas().getWidth(), canvasBefore.getWidth());
            EXPECT_EQ(frame->getDrawerWidth(), c.drawer);
        } else {
            // The window stays as it was and the canvas pays for drawer and divider. The drawer's
            // width is read from the frame here; the 0 in the table is not compared.
            EXPECT_EQ(window->getBounds(), before);
            EXPECT_EQ(canvas().getWidth(), canvasBefore.getWidth() - frame->getDrawerWidth() - 3);
            EXPECT_TRUE(frame->isGrowingInside());
        }
        // In this loop the label lives until the end of the round, longer than the frame that
        // TearDown frees, so it is taken out of the drawer beforehand.
        frame->getDrawer()->setContent(nullptr);
        // A fresh window for the next case.
        TearDown();
        // Also runs after the last case, so that the fixture's own TearDown at the end of the test
        // finds a live patcher to free.
        SetUp();
    }
}

TEST_F(PatcherFrameWindow, AWindowGrowingPastTheMonitorIsClampedAndMovedInside)
{
    const auto screen = frame->getScreenBounds();
    // The area begins at the frame's own corner and is 20 pixels larger each way: 420 x 320 for a
    // frame of 400 x 300.
    PatcherFrameComponent::s_usableAreaOverride = screen.withWidth(screen.getWidth() + 20).withHeight(
        screen.getHeight() + 20);
    withToolbars(gensym("other"));
    frame->setToolbarMode(0, false);
    frame->layout(0);
    frame->setToolbarMode(2, true);  // wants 68 more pixels each way
    pump();
    // The frame would need 468 x 368 and gets 420 x 320. It must also lie inside the area, since
    // the right size at a shifted position would still stick out.
    const auto area = PatcherFrameComponent::s_usableAreaOverride;
    EXPECT_TRUE(area.contains(frame->getScreenBounds())) << frame->getScreenBounds().toString();
    EXPECT_EQ(frame->getWidth(), area.getWidth());
    EXPECT_EQ(frame->getHeight(), area.getHeight());
}

TEST_F(PatcherFrameWindow, CancellingAnAnimationJumpsToItsEnd)
{
    // Turned on after SetUp, so the fixture's window was placed without an animation. TearDown
    // resets the flag.
    PatcherFrameComponent::s_noAnimation = false;
    withToolbars(gensym("other"));
    frame->setToolbarMode(0, false);
    frame->layout(0);
    const auto before = frame->getTopLevelComponent()->getBounds();
    frame->setToolbarMode(2, true);
    ASSERT_TRUE(frame->isAnimatingWindow());
    // Cancelling must not leave the window at a size halfway through. The width below is that of
    // the finished growth, 68 pixels more than before.
    frame->cancelCurrentWindowAnimation();
    EXPECT_FALSE(frame->isAnimatingWindow());
    EXPECT_EQ(frame->getTopLevelComponent()->getWidth(), before.getWidth() + 2 * TB::thickness);

    // Left alone, the animation ends after its 200 ms.
    frame->setToolbarMode(0, true);
    ASSERT_TRUE(frame->isAnimatingWindow());
    const auto start = std::chrono::steady_clock::now();
    // The wait may also end without the animation having finished, so the state is checked again
    // afterwards.
    kiv::toolkit::test::run_until([&] { return !frame->isAnimatingWindow(); });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(frame->isAnimatingWindow());
    // The clock starts a little after the animation does, so the measured time may fall slightly
    // short of the full one. The 20 ms allow for that: 180 ms are enough for an animation of 200
    // ms.
    EXPECT_GE(took, std::chrono::milliseconds(PatcherFrameComponent::windowAnimationTime - 20));
    // The starting width was taken in mode 0, so going back to mode 0 has to end at that same
    // width.
    EXPECT_EQ(frame->getTopLevelComponent()->getBounds().getWidth(), before.getWidth());
}

TEST_F(PatcherFrameWindow, HidingTheFocusedFindBarGivesTheFocusBackToTheCanvas)
{
    frame->getTopLevelComponent()->toFront(true);
    frame->setFindVisible(true, true);
    pump();
    // Wrapped because a failed ASSERT inside the helper would not stop this test, and the rest
    // means nothing unless the find bar really has the focus.
    ASSERT_NO_FATAL_FAILURE(focus(*frame, frame->getFindBar().getField()));
    ASSERT_TRUE(frame->getFindBar().hasKeyboardFocus(true));
    frame->setFindVisible(false, true);
    // The focus may land on the canvas component itself or on something inside it, and both count.
    // With no focused component at all the answer is false, so losing the focus altogether fails
    // the test.
    auto inCanvas = [&] {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && (focused == frame->getContent() || frame->getContent()->isParentOf(focused));
    };
    EXPECT_TRUE(kiv::toolkit::test::run_until(inCanvas));
    EXPECT_FALSE(frame->getContainer(1).shown);
}

// Feeds pointer positions to the toolbar's listener directly, so that the timers can be inspected
// without a real pointer and without waiting for the delays.
TEST_F(PatcherFrameWindow, UnpinnedToolbarsSlideInAfterARestAndOutAfterADelay)
{
    withToolbars(gensym("patchereditor"));
    auto& bottom = frame->getToolbar(TB::bottom);
    bottom.pinned = false;
    bottom.shown = false;
    frame->layout(0);
    auto& listener = bottom.getMouseListener();
    // Two pixels above the place where the hidden toolbar rests, so the activation area has to
    // reach further into the window than the toolbar's own bounds. The other point, at y 40, is
    // far from the bottom edge.
    const auto strip = frame->localPointToGlobal(
        juce::Point<int>(frame->getWidth() / 2, bottom.getBoundsForDynamicLayout().getY() - 2));
    const auto away = frame->localPointToGlobal(juce::Point<int>(frame->getWidth() / 2, 40));
    ASSERT_TRUE(bottom.isScreenPositionInActivationArea(strip));
    ASSERT_FALSE(bottom.isScreenPositionInActivationArea(away));

    // A held left button keeps it out.
    listener.track(strip, true);
    EXPECT_FALSE(listener.isTimerRunning());

    listener.track(strip, false);
    EXPECT_TRUE(listener.showPending);
    EXPECT_EQ(listener.getTimerInterval(), kiv::app::PatcherToolbarPatcherComponentMouseListener::showDelay);

    // Shown, leaving starts the longer delay, which coming back cancels.
    bottom.shown = true;
    // The toolbar is marked as shown by hand and the pending show timer is stopped, as if the
    // delay had already passed. Otherwise that timer would still be running when the next step
    // looks at it.
    listener.stopTimer();
    listener.track(away, false);
    EXPECT_FALSE(listener.showPending);
    EXPECT_EQ(listener.getTimerInterval(), kiv::app::PatcherToolbarPatcherComponentMouseListener::hideDelay);
    listener.track(strip, false);
    EXPECT_FALSE(listener.isTimerRunning());

    listener.track(away, false);
    // Called directly in place of waiting for the hide delay. Animations are off, so the toolbar
    // is at its resting place as soon as the call returns.
    listener.timerCallback();
    EXPECT_FALSE(bottom.shown);
    EXPECT_EQ(bottom.getBounds(), bottom.getBoundsForDynamicLayout());
}

TEST_F(PatcherFrameWindow, TheErrorBarShowsTheFirstEntryUnlessItIsEmptyOrSuppressed)
{
    auto* p = reinterpret_cast<t_jpatcher*>(patcher);
    // The user chose not to see "frame_test_noshow" again.
    const auto suppressed = kiv::controls::MessageBarComponent::isSuppressed;
    // TearDown does not reset this hook, so the old one is kept and put back below. The checks in
    // between are EXPECTs, which do not leave the test early, so the restoring line is reached
    // even when a case fails.
    kiv::controls::MessageBarComponent::isSuppressed = [](symbol* id) { return id == gensym("frame_test_noshow"); };
    struct Case {
        const char* name;
        const char* message;
        const char* link;
        const char* dontshow;
        bool shown;
    } cases[] = {
        {"plain", "first", nullptr, nullptr, true},
        {"empty with a link", "", "kiv:savesingletonspref", nullptr, false},
        {"suppressed", "hidden", nullptr, "frame_test_noshow", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jpatcher_error_obtrusive_owner_options(p, view, c.message, nullptr, 0, c.link ? "more" : nullptr, c.link,
                                               c.dontshow ? gensym(c.dontshow) : nullptr, 1);
        pump();
        EXPECT_EQ(frame->getContainer(2).shown, c.shown);
        EXPECT_EQ(frame->getShownBarHeight(2), c.shown ? kiv::controls::MessageBarComponent::barHeight : 0);
        // Entries move up when the first one is cleared, so index 0 is cleared until none is left.
        // The loop does nothing if the case left no entry behind, and each case starts from an
        // empty list.
        while (jpatcher_obtrusiveerror_count(p))
            jpatcher_clear_obtrusiveerror(p, 0);
        pump();
        EXPECT_FALSE(frame->getContainer(2).shown);
    }
    kiv::controls::MessageBarComponent::isSuppressed = suppressed;

    // Only entry 0 is shown; clearing it lets the next one in.
    jpatcher_error_obtrusive_owner_options(p, view, "one", nullptr, 0, nullptr, nullptr, nullptr, 1);
    jpatcher_error_obtrusive_owner_options(p, view, "two", nullptr, 0, nullptr, nullptr, nullptr, 1);
    pump();
    EXPECT_EQ(frame->getMessageBar().getMessage(), "one");
    press_on_bar(*frame, frame->getMessageBar().closeButtonSquare().getCentre());
    // One click removes one entry only: of the two, "two" is left and has moved up to index 0,
    // where the bar reads it.
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 1);
    EXPECT_EQ(frame->getMessageBar().getMessage(), "two");
    jpatcher_clear_obtrusiveerror(p, 0);
    pump();
}

TEST_F(PatcherFrameWindow, WithABarOfHeightZeroNothingSlidesButTheLayoutRuns)
{
    auto* p = reinterpret_cast<t_jpatcher*>(patcher);
    withToolbars(gensym("other"));
    auto& container = frame->getContainer(2);
    // The message bar takes its height from its container, as the check below confirms, so this
    // leaves nothing that could slide.
    container.setSize(container.getWidth(), 0);
    ASSERT_EQ(frame->getMessageBar().getHeight(), 0);
    frame->getToolbar(TB::top).setNumItems(0);
    // A deliberately wrong rectangle. The canvas can only end up at the expected position if the
    // layout really ran, even though no bar appeared.
    frame->getContent()->setBounds(5, 5, 10, 10);
    jpatcher_error_obtrusive_owner_options(p, view, "quiet", nullptr, 0, nullptr, nullptr, nullptr, 1);
    pump();
    EXPECT_FALSE(frame->getContainer(2).shown);
    // The top toolbar has no items and takes no room, so y is 0, while the left one still moves
    // the canvas right by its thickness.
    EXPECT_EQ(canvas().getPosition(), juce::Point<int>(TB::thickness, 0));
    jpatcher_clear_obtrusiveerror(p, 0);
}

TEST_F(PatcherFrameWindow, ClickingTheErrorHighlightsItsBox)
{
    auto* p = reinterpret_cast<t_jpatcher*>(patcher);
    auto* box = static_cast<object*>(newobject_sprintf(patcher, "@kivclass message @patching_rect 10 10 40 20"));
    ASSERT_NE(box, nullptr);
    object* o = jbox_get_object(box);
    ASSERT_NE(o, nullptr);
    // Static because the hook is a plain function and its lambda can capture nothing. They are
    // cleared here since statics keep their values if the test is run again.
    static object* tinged_view;
    static object* tinged;
    tinged_view = tinged = nullptr;
    PatcherFrameComponent::s_tinge = [](object* v, object* b) { tinged_view = v, tinged = b; };
    jpatcher_error_obtrusive_owner_options(p, o, "clicked", nullptr, 0, "look", "https://example.org/x", nullptr, 1);
    pump();
    // Calls the frame's click handler directly. The hook must receive the frame's own view and the
    // object that reported the error.
    frame->messageBarClicked(&frame->getMessageBar());
    EXPECT_EQ(tinged_view, view);
    EXPECT_EQ(tinged, o);
    EXPECT_TRUE(frame->getMessageBar().getClassName().isNotEmpty());

    // A link that is not a "kiv:" link leaves the error; a web address is opened with the
    // system's opener, as an argument of its own.
    static std::vector<std::vector<std::string>> launched;
    launched.clear();
    // Replaces the launcher so that the words are recorded and no browser is started. It is put
    // back right after the click, before the results are checked.
    kiv::toolkit::set_workspace_launcher([](const std::vector<std::string>& words) { launched.push_back(words); });
    auto* link = frame->getMessageBar().getLinkButton();
    ASSERT_NE(link, nullptr);
    // triggerClick only posts a message, so the button's handler runs during the pump that
    // follows.
    link->triggerClick();
    pump();
    kiv::toolkit::set_workspace_launcher({});
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 1);
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.org/x"}}));
    jpatcher_clear_obtrusiveerror(p, 0);
}

// Real clicks on the bar: on the text, the box of the object in error is highlighted in the
// frame's own view; on the close button, the error goes, unless the press is dragged off it.
TEST_F(PatcherFrameWindow, ClicksOnTheErrorBarHighlightAndClear)
{
    auto* p = reinterpret_cast<t_jpatcher*>(patcher);
    auto* box = static_cast<object*>(newobject_sprintf(patcher, "@kivclass newobj @text \"t b\" @patching_rect 40 60 40 22"));
    ASSERT_NE(box, nullptr);
    object* o = jbox_get_object(box);
    // For this kind of box the object differs from the box, so the highlight has to find its way
    // from the reporting object back to the box around it.
    ASSERT_NE(o, box);
    jpatcher_error_obtrusive_owner_options(p, o, "an error of the object's own", nullptr, 0, nullptr, nullptr, nullptr, 1);
    pump();
    ASSERT_TRUE(frame->getContainer(2).shown);
    auto* component = reinterpret_cast<t_patcherview*>(view)->component;
    ASSERT_NE(component, nullptr);
    auto& tinges = component->overlays().runningTinges;
    // Emptied first, so that the single entry expected below can only come from the press on the
    // text.
    tinges.clear();
    auto& bar = frame->getMessageBar();
    press_on_bar(*frame, {bar.messageBox().getX() + 10, bar.getHeight() / 2});
    ASSERT_EQ(tinges.size(), 1u);
    double x = 0, y = 0, w = 0, h = 0;
    tinges[0]->getBoundsCanvasRelative(x, y, w, h);
    t_rect r{};
    // The rectangle is read back from the box and not copied from the creation text, in case the
    // box chose another size. For 40 60 40 22 the highlight would be 36 56 48 30.
    ASSERT_EQ(object_attr_get_rect(box, gensym("patching_rect"), &r), 0);
    // The box's rectangle grown by 4 on every side.
    EXPECT_EQ(juce::Rectangle<double>(x, y, w, h), juce::Rectangle<double>(r.x - 4, r.y - 4, r.width + 8, r.height + 8));
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 1);

    const juce::Point<int> close = bar.closeButtonSquare().getCentre();
    // Pressed on the close button but released in the middle of the bar, so the error must stay.
    // The complete click after it then removes the error.
    press_on_bar(*frame, close, juce::Point<int>{bar.getWidth() / 2, bar.getHeight() / 2});
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 1);
    press_on_bar(*frame, close);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
    EXPECT_FALSE(frame->getContainer(2).shown);
}

// The message is cut before the close button: no text ink in the button's square, and the
// text's end (its ellipsis) shows left of it.
TEST_F(PatcherFrameWindow, TheMessageEndsBeforeTheCloseButton)
{
    auto* p = reinterpret_cast<t_jpatcher*>(patcher);
    // 200 wide letters are far too long for a bar across a frame of 400 pixels, so the text has to
    // be cut.
    jpatcher_error_obtrusive_owner_options(p, view, std::string(200, 'W').c_str(), nullptr, 0, nullptr, nullptr,
                                           nullptr, 1);
    pump();
    auto& bar = frame->getMessageBar();
    juce::Image image(juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
    juce::Graphics g(image);
    bar.paintEntireComponent(g, false);
    // Looks for a dark pixel in the columns from x0 up to, but not including, x1. An unpainted
    // pixel reads as black and counts as ink too, so the check on the button's square also fails
    // if the bar leaves its background out.
    auto inked = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < bar.getHeight(); ++y)
                if (const juce::Colour c = image.getPixelAt(x, y); c.getRed() < 90 && c.getGreen() < 90 && c.getBlue() < 90)
                    return true;
        return false;
    };
    const juce::Rectangle<int> close = bar.closeButtonSquare();
    EXPECT_FALSE(inked(close.getX(), bar.getWidth()));
    // Guards against a false pass: a bar that drew no text would have a clean button as well, so
    // ink is required in the 20 columns just before it.
    EXPECT_TRUE(inked(close.getX() - 20, close.getX()));
    jpatcher_clear_obtrusiveerror(p, 0);
}

TEST_F(PatcherFrameWindow, TheProgressLineDrawsOnlyWithProgress)
{
    auto* progress = frame->getToolbar(TB::bottom).getProgressBar();
    ASSERT_NE(progress, nullptr);
    progress->setBounds(0, 0, 100, 3);
    // Paints into a fresh transparent image each time and counts the columns with any colour in
    // the middle row. At a width of 100 the count equals the percentage, so 0.5 gives 50.
    auto drawn = [&](float value) {
        progress->setProgress(value);
        juce::Image image(juce::Image::ARGB, 100, 3, true);
        juce::Graphics g(image);
        progress->paint(g);
        int lit = 0;
        for (int x = 0; x < 100; ++x)
            lit += image.getPixelAt(x, 1).getAlpha() > 0;
        return lit;
    };
    EXPECT_EQ(drawn(0.f), 0);
    EXPECT_EQ(drawn(0.5f), 50);
    EXPECT_EQ(drawn(1.f), 100);
}

}  // namespace

namespace {

// Freeing the patcher while its window is busy: the focus in the canvas or the find bar, a
// window animation, a bar sliding in, a toolbar waiting to slide in.
TEST_F(PatcherFrameWindow, FreeingThePatcherWhileItsWindowIsBusyLeavesNothingBehind)
{
    struct Case {
        const char* name;
        // A lambda without captures turns into this plain function pointer, so it gets the fixture
        // as an argument and reads the current patcher and frame from it in each round.
        void (*busy)(PatcherFrameWindow&);
    } cases[] = {
        {"canvas focused",
         [](PatcherFrameWindow& t) {
             t.frame->getTopLevelComponent()->toFront(true);
             focus(*t.frame, *t.frame->getContent());
         }},
        {"find bar focused",
         [](PatcherFrameWindow& t) {
             t.frame->getTopLevelComponent()->toFront(true);
             t.frame->setFindVisible(true, true);
             focus(*t.frame, t.frame->getFindBar().getField());
         }},
        {"window growing",
         [](PatcherFrameWindow& t) {
             PatcherFrameComponent::s_noAnimation = false;
             t.withToolbars(gensym("other"));
             t.frame->setToolbarMode(0, false);
             // Starts the growth and returns without waiting, so the patcher is freed while the
             // window is still being resized.
             t.frame->setToolbarMode(2, true);
         }},
        {"message bar sliding",
         [](PatcherFrameWindow& t) {
             PatcherFrameComponent::s_noAnimation = false;
             jpatcher_error_obtrusive_owner_options(reinterpret_cast<t_jpatcher*>(t.patcher), t.view, "going",
                                                    nullptr, 0, nullptr, nullptr, nullptr, 1);
             pump();
         }},
        {"toolbar about to slide in",
         [](PatcherFrameWindow& t) {
             t.withToolbars(gensym("patchereditor"));
             auto& bottom = t.frame->getToolbar(TB::bottom);
             bottom.pinned = bottom.shown = false;
             t.frame->layout(0);
             bottom.getMouseListener().track(
                 t.frame->localPointToGlobal(
                     juce::Point<int>(t.frame->getWidth() / 2, bottom.getBoundsForDynamicLayout().getY() - 2)),
                 false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.busy(*this);
        object_free(patcher);
        // Keeps the TearDown below from freeing the same patcher a second time.
        patcher = nullptr;
        // The window's animation (200 ms), the bar's slide and the toolbar's delay would have
        // fired by now.
        kiv::test::run_timers_due_within(400);
        // Still needed although the patcher is gone, because some cases turned animations on and
        // the next window must be built without them.
        TearDown();
        SetUp();
    }
}

// Error texts come from any object: ill-formed UTF-8 and megabytes of text still show, and
// painting the one-line bar does not lay out the whole text.
TEST_F(PatcherFrameWindow, TheErrorBarShowsIllFormedAndHugeTexts)
{
    auto* p = reinterpret_cast<t_jpatcher*>(patcher);
    // 4 << 20 is 4194304 bytes. The replacement swaps eight bytes for eight, so the length stays
    // the same, and the last byte opens a sequence that the end of the text cuts off.
    std::string text(4 << 20, 'x');
    text.replace(0, 8, "\xff\xc3(\xe2\x82\xf8\x80!");
    text.back() = '\xf8';
    jpatcher_error_obtrusive_owner_options(p, view, text.c_str(), nullptr, 0, text.c_str(), "kiv:\xff", nullptr, 1);
    // The checks follow without a pump, so the bar has to be up by the time the call returns.
    auto& bar = frame->getMessageBar();
    EXPECT_TRUE(frame->getContainer(2).shown);
    // More than half of the length, 2097152 characters, must survive. The exact number is left
    // open because it depends on how the broken bytes are turned into characters.
    EXPECT_GT(bar.getMessage().length(), 4 << 19);
    // The first byte can never occur in UTF-8, so it has to appear as the replacement character
    // and not cut the text or empty it.
    EXPECT_TRUE(bar.getMessage().startsWithChar(0xfffd));
    ASSERT_NE(bar.getLinkButton(), nullptr);
    // The link's label is the same huge text. The message is kept long, but the button's text has
    // to be cut to the shown length.
    EXPECT_LE(bar.getLinkButton()->getButtonText().length(), kiv::controls::MessageBarComponent::maxShownLength);
    // Laying out 4 MB on one line took half a minute a paint; the bound catches that stall, not
    // a speed, so it leaves room for a loaded machine.
    const auto start = std::chrono::steady_clock::now();
    juce::Image image(juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
    juce::Graphics g(image);
    bar.paintEntireComponent(g, false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    jpatcher_clear_obtrusiveerror(p, 0);
    pump();
}

}  // namespace
