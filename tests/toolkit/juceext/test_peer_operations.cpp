// The window peer's extra operations on real X windows, seen from the peer and from another
// X client. The X server of the tests runs no window manager, so maximising takes the fallback.
#include <gtest/gtest.h>

#include <X11/extensions/shape.h>

#include "kiv/x11_window.h"
#include "support/gui_window.h"

namespace kiv::toolkit {
namespace {

using test::run_until;
using test::TestWindow;

// Drives each peer operation on a real window, then reads the result through the peer's own
// getters and often through `display`, which asks the X server directly. SetUp gives each test a
// viewable window, so requests that need one can follow at once. Where an effect comes back as X
// events the tests poll with a run_until helper; where they read at once, the setter must have
// reached the server before it returned. OtherClientWindow supplies a rival for the input focus,
// which the two focus tests move back and forth.
class PeerOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test has to check `display`
        // or `window` for null.
        if (!display)
            GTEST_SKIP() << "needs an X display";
        window = std::make_unique<TestWindow>();
        ASSERT_TRUE(test::run_until_viewable(display.get(), window->xwindow()));
    }

    // The number of rectangles of the window's input region, as the X server has it.
    int input_rectangles(::Window w) const
    {
        // An empty region comes back as a null pointer with a count of 0, so the count is the
        // answer and not the pointer. The start value of -1 stays if the query itself fails, which
        // keeps a failure from passing as "no input region".
        int count = -1;
        int ordering = 0;
        if (XRectangle* r = XShapeGetRectangles(display.get(), w, ShapeInput, &count, &ordering))
            XFree(r);
        return count;
    }

    // Declared before `window`, so it is destroyed after it and the connection outlives the window
    // under test.
    test::TestDisplay display = test::open_test_display();
    std::unique_ptr<TestWindow> window;
};

TEST_F(PeerOperations, TheBaseClassDoesNothingAndAnswersFalseOrNull)
{
    juce::ComponentPeer& peer = window->peer();
    // The qualified names switch off virtual dispatch: these calls run the base class bodies
    // although the object is an X11 peer.
    peer.juce::ComponentPeer::setInhibitOsBoundsConstraints(true);
    peer.juce::ComponentPeer::setMaximised(true);
    peer.juce::ComponentPeer::setNativeWindowToStayAbove(peer.getNativeHandle());
    EXPECT_FALSE(peer.juce::ComponentPeer::getInhibitOsBoundsConstraints());
    EXPECT_FALSE(peer.juce::ComponentPeer::isMaximised());
    EXPECT_FALSE(peer.juce::ComponentPeer::isUserSizing());
    EXPECT_EQ(peer.juce::ComponentPeer::getNativeHandleToStayAbove(), nullptr);
    // and the X11 peer's own answers were not touched by them
    EXPECT_FALSE(peer.getInhibitOsBoundsConstraints());
    EXPECT_FALSE(peer.isMaximised());
    EXPECT_EQ(peer.getNativeHandleToStayAbove(), nullptr);
}

TEST_F(PeerOperations, InhibitingOsBoundsConstraintsRoundTrips)
{
    juce::ComponentPeer& peer = window->peer();
    peer.setInhibitOsBoundsConstraints(true);
    EXPECT_TRUE(peer.getInhibitOsBoundsConstraints());
    peer.setInhibitOsBoundsConstraints(false);
    EXPECT_FALSE(peer.getInhibitOsBoundsConstraints());
}

TEST_F(PeerOperations, AWindowStaysAboveAnotherUntilReleasedWithNull)
{
    TestWindow parent({300, 40, 200, 100});
    ASSERT_TRUE(test::run_until_viewable(display.get(), parent.xwindow()));
    juce::ComponentPeer& peer = window->peer();

    peer.setNativeWindowToStayAbove(parent.peer().getNativeHandle());
    EXPECT_EQ(peer.getNativeHandleToStayAbove(), parent.peer().getNativeHandle());
    ::Window seen = None;
    // Xlib returns nonzero only when the window carries the transient-for property. There is no
    // polling here, so the peer must have sent the property by the time its setter returns.
    ASSERT_TRUE(XGetTransientForHint(display.get(), window->xwindow(), &seen));
    EXPECT_EQ(seen, parent.xwindow());

    peer.setNativeWindowToStayAbove(nullptr);
    EXPECT_EQ(peer.getNativeHandleToStayAbove(), nullptr);
    // Zero means that the property is gone from the server, not merely that the peer forgot the
    // handle.
    EXPECT_FALSE(XGetTransientForHint(display.get(), window->xwindow(), &seen));
}

TEST_F(PeerOperations, MaximisingWithoutAWindowManagerFillsTheDisplayAndRestores)
{
    ASSERT_FALSE(kiv_x11_wm_present(display.get())) << "the fallback is tested on a bare X server";
    juce::ComponentPeer& peer = window->peer();
    // Both rectangles are taken before maximising: `before` is what restoring must bring back, and
    // `area` is the user area of the display that holds the window at this moment.
    const juce::Rectangle<int> before = window->getBounds();
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getDisplayForRect(before)->userArea;

    peer.setMaximised(true);
    EXPECT_TRUE(peer.isMaximised());
    EXPECT_TRUE(kiv_x11_is_maximised(display.get(), window->xwindow()));
    // The maximised state is expected at once, but the new bounds are polled for, since they may
    // arrive later.
    EXPECT_TRUE(run_until([&] { return window->getBounds() == area; })) << window->getBounds().toString();

    peer.setMaximised(false);
    EXPECT_FALSE(peer.isMaximised());
    EXPECT_TRUE(run_until([&] { return window->getBounds() == before; })) << window->getBounds().toString();
}

TEST_F(PeerOperations, AHitTestTransparentWindowHasNoInputRegion)
{
    juce::ComponentPeer& peer = window->peer();
    // A window with no input shape of its own reports its default region, so the count starts at 1
    // or more. Without this check the 0 below could be there from the start.
    ASSERT_GE(input_rectangles(window->xwindow()), 1);
    peer.setWindowIsTransparentToHitTest(true);
    EXPECT_EQ(input_rectangles(window->xwindow()), 0);
    peer.setWindowIsTransparentToHitTest(false);
    EXPECT_GE(input_rectangles(window->xwindow()), 1);
}

// Another client's window, mapped, that takes the X input focus away from the test's window.
class OtherClientWindow {
public:
    // XSync waits until the server has processed the requests, but mapped is not yet viewable:
    // callers still wait for that before they move the focus here.
    explicit OtherClientWindow(Display* d)
        : d_(d), w_(XCreateSimpleWindow(d, DefaultRootWindow(d), 400, 300, 50, 50, 0, 0, 0))
    {
        XMapWindow(d_, w_);
        XSync(d_, False);
    }
    ~OtherClientWindow() { XDestroyWindow(d_, w_); XSync(d_, False); }

    ::Window id() const { return w_; }
    void take_focus() const { focus(w_); }
    void focus(::Window w) const
    {
        // The server answers with a BadMatch error if `w` is not viewable, so each window must be
        // waited for first. CurrentTime makes the server use its own clock, so the request is not
        // dropped as older than the last focus change.
        XSetInputFocus(d_, w, RevertToParent, CurrentTime);
        XSync(d_, False);
    }
    ::Window focused() const
    {
        ::Window w = None;
        int revert = 0;
        XGetInputFocus(d_, &w, &revert);
        return w;
    }

private:
    Display* d_;
    ::Window w_;
};

TEST_F(PeerOperations, AWindowLosingTheInputFocusKeepsItsKeyboardFocusUnlessAsked)
{
    struct Case {
        bool lose_focus_on_resign;
        bool keeps_focus;
    };
    // Both cases run the same steps on a fresh window, so only the flag can explain a different
    // ending: clear keeps the keyboard focus, set gives it up.
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.lose_focus_on_resign ? "flag set" : "flag clear");
        TestWindow w({60, 200, 120, 80});
        w.setWantsKeyboardFocus(true);
        ASSERT_TRUE(test::run_until_viewable(display.get(), w.xwindow()));
        // The resize below is to stay: not undone by the window's first paint.
        ASSERT_TRUE(run_until([&] { return w.painted; }));
        OtherClientWindow other(display.get());
        ASSERT_TRUE(test::run_until_viewable(display.get(), other.id()));
        w.peer().setLoseFocusOnResignKeyWindow(c.lose_focus_on_resign);

        // The window gets the input focus from the X server and gives it to its component.
        other.focus(w.xwindow());
        // The component must really hold the focus first, or the case that expects it lost would
        // pass without anything having happened.
        ASSERT_TRUE(test::run_until_handled(display.get(), w.xwindow(), [&] { return w.hasKeyboardFocus(false); }));

        other.take_focus();
        // A resize sent after the focus change arrives after it: once it is seen, the focus
        // change was handled.
        XResizeWindow(display.get(), w.xwindow(), 130, 80);
        XSync(display.get(), False);
        // The width goes from 120 to 130 while the height stays 80, so a width of 130 can only
        // come from this resize.
        ASSERT_TRUE(test::run_until_handled(display.get(), w.xwindow(), [&] { return w.getWidth() == 130; }))
            << w.getBounds().toString();
        EXPECT_EQ(w.hasKeyboardFocus(false), c.keeps_focus);
    }
}

TEST_F(PeerOperations, AWindowRefusingFocusDoesNotTakeTheInputFocus)
{
    OtherClientWindow other(display.get());
    ASSERT_TRUE(test::run_until_viewable(display.get(), other.id()));
    other.take_focus();
    // The component itself wants the focus, so only the inhibit flag can be what holds it back.
    window->setWantsKeyboardFocus(true);
    juce::ComponentPeer& peer = window->peer();

    peer.setInhibitBecomeFirstResponder(true);
    window->grabKeyboardFocus();
    // The toolkit has sent its requests by the time it handles the exposures of settle_window.
    ASSERT_TRUE(test::settle_window(*window));
    EXPECT_EQ(other.focused(), other.id());
    EXPECT_FALSE(window->hasKeyboardFocus(false));

    peer.setInhibitBecomeFirstResponder(false);
    // The same call with the flag clear must succeed, which shows that the refusal above came from
    // the flag and not from a window unable to take focus.
    window->grabKeyboardFocus();
    EXPECT_TRUE(run_until([&] { return other.focused() == window->xwindow(); }));
    EXPECT_TRUE(window->hasKeyboardFocus(false));
}

TEST_F(PeerOperations, TheEventContextPointerSurvivesEveryNewNativeWindow)
{
    struct Window : juce::DocumentWindow {
        Window() : juce::DocumentWindow("contexts", juce::Colours::grey, juce::DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar(false);
            setBounds(60, 60, 200, 120);
            setVisible(true);
        }
    };
    // Each makes the window's native window again.
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(Window&);
    };
    const Case cases[] = {
        {"native title bar", [](Window& w) { w.setUsingNativeTitleBar(true); }},
        {"no drop shadow", [](Window& w) { w.setDropShadowEnabled(false); }},
        {"always on top", [](Window& w) { w.setAlwaysOnTop(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        ASSERT_TRUE(test::settle_window(w));
        int marker = 0;
        juce::ComponentPeer* before = w.getPeer();
        ASSERT_NE(before, nullptr);
        before->setEventContext(&marker);
        // The id is copied now because the change may delete the old peer. Comparing pointers
        // would prove little, as a new peer can be given the old one's address.
        const juce::uint32 id_before = before->getUniqueID();

        c.change(w);
        juce::ComponentPeer* after = w.getPeer();
        ASSERT_NE(after, nullptr);
        EXPECT_NE(after->getUniqueID(), id_before);
        EXPECT_EQ(after->getEventContext(), &marker);
    }
    // A window put on the desktop afresh starts without one.
    window->peer().setEventContext(window.get());
    // Here the test itself takes the window off the desktop and puts it back, so the pointer set
    // on the old peer must not carry over as it does in the cases above.
    window->removeFromDesktop();
    window->addToDesktop(0);
    EXPECT_EQ(window->peer().getEventContext(), nullptr);
}

}  // namespace
}  // namespace kiv::toolkit
