#pragma once
// Windows on the X display for the toolkit's tests, a second X connection to look at them as
// another client does, and a way to run the message loop until something happened.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>

namespace kiv::toolkit::test {

// A plain window of its own, shown at a fixed place.
class TestWindow : public juce::Component {
public:
    explicit TestWindow(juce::Rectangle<int> bounds = {40, 40, 200, 100})
    {
        setOpaque(true);
        setBounds(bounds);
        addToDesktop(0);
        setVisible(true);
    }
    ~TestWindow() override { removeFromDesktop(); }

    juce::ComponentPeer& peer() const { return *getPeer(); }
    ::Window xwindow() const { return static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(getWindowHandle())); }

    std::function<void()> on_paint;
    // Painted once at least. Before its first paint the window sets its bounds on the X server
    // again, undoing a change another client made meanwhile.
    bool painted = false;

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::white);
        painted = true;
        if (on_paint)
            on_paint();
    }
};

// Runs the message loop until `done` answers true or `limit` passed; answers `done`.
inline bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done();
}

inline void run_for(int ms);

// Runs the message loop until a message posted now has been handled: the messages posted before
// it (asynchronous updates, posted calls) have been handled by then, in their order.
inline bool run_posted()
{
    auto handled = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([handled] { *handled = true; });
    return run_until([handled] { return *handled; });
}

// Runs the message loop until a press would no longer make a double-click with the toolkit's last
// one.
inline bool run_until_no_double_click()
{
    const juce::Time last = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime();
    const auto timeout = juce::RelativeTime::milliseconds(juce::MouseEvent::getDoubleClickTimeout() + 20);
    return run_until([last, timeout] { return juce::Time::getCurrentTime() - last > timeout; });
}

// Runs the message loop until the toolkit has handled a mouse button pressed (or all released)
// with real input: the events of a gesture are handled in order, so once its last button event
// is, the whole gesture is.
inline bool run_until_button(bool down)
{
    return run_until([down] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() == down; });
}

inline bool settle_window(juce::Component& component);

// A window of the program's own that has the keyboard focus, as when the user right-clicks in
// it; menus opened meanwhile stay open. The focus events of its mapping are handled already.
inline std::unique_ptr<TestWindow> focused_window()
{
    auto window = std::make_unique<TestWindow>(juce::Rectangle<int>{100, 100, 400, 400});
    window->setWantsKeyboardFocus(true);
    window->toFront(true);
    run_until([&window] { return window->hasKeyboardFocus(false); });
    settle_window(*window);
    return window;
}

// As run_until, and changes a property of `window` from `display` on each round. An event the
// toolkit's connection read during a round trip of its own waits in Xlib's queue until another
// arrives on the connection; the property change is that other event.
inline bool run_until_handled(Display* display, ::Window window, const std::function<bool()>& done)
{
    const Atom nudge = XInternAtom(display, "KIV_TEST_NUDGE", False);
    long round = 0;
    return run_until([&] {
        if (done())
            return true;
        ++round;
        XChangeProperty(display, window, nudge, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&round), 1);
        XFlush(display);
        return false;
    });
}

inline void run_for(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// A connection of the test's own to the display; null without one.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using TestDisplay = std::unique_ptr<Display, DisplayCloser>;

inline TestDisplay open_test_display()
{
    return TestDisplay(XOpenDisplay(nullptr));
}

// Runs the message loop until another client sees the window mapped (the toolkit's requests
// reach the server when its connection is next flushed).
inline bool run_until_viewable(Display* display, ::Window window)
{
    return run_until([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display, window, &a) != 0 && a.map_state == IsViewable;
    });
}

// Gives `component`'s window the keyboard focus, as a click would (the test display has no
// window manager; the server refuses the focus to a window it has not mapped yet), and runs the
// loop until the toolkit has handled it: the process is then the active one, so its keys reach the
// window and its menus stay open (the toolkit ends a menu at once in an inactive process).
inline bool focus_window(Display* display, juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    if (!run_until_viewable(display, window))
        return false;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return run_until([&component] {
        auto* p = component.getPeer();
        return p != nullptr && p->isFocused() && juce::Process::isForegroundProcess();
    });
}

// A component of no looks that counts its paints.
class PaintProbe : public juce::Component {
public:
    PaintProbe()
    {
        setInterceptsMouseClicks(false, false);
        setBounds(0, 0, 1, 1);
    }
    int paints = 0;
    void paint(juce::Graphics&) override { ++paints; }
};

// Sends the window an exposure of its top-left pixel, as the server does when something uncovers
// it: the toolkit repaints that pixel once it has handled the events before it.
inline void expose_corner(Display* display, ::Window window)
{
    XExposeEvent exposure{};
    exposure.type = Expose;
    exposure.display = display;
    exposure.window = window;
    exposure.width = exposure.height = 1;
    XSendEvent(display, window, False, ExposureMask, reinterpret_cast<XEvent*>(&exposure));
    XSync(display, False);
}

// Runs the loop until `component`'s window has been painted once and the toolkit has handled
// every event the server sent it until then. Before its first paint the toolkit may read the
// window's position wrongly (what a click aims at is then off), and the paint sets the bounds
// again: the move the server then reports closes an open menu, as a drag of the title bar does.
// Each round sends the window an exposure of one pixel and waits for its repaint; the events the
// server queued before it are handled by then. Animations end first: a window growing for a
// sidebar or bar is not yet where its contents will be.
inline bool settle_window(juce::Component& component)
{
    if (!run_until([] { return !juce::Desktop::getInstance().getAnimator().isAnimating(); }))
        return false;
    juce::Component* top = component.getTopLevelComponent();
    juce::ComponentPeer* peer = top->getPeer();
    TestDisplay display = open_test_display();
    if (peer == nullptr || !display)
        return false;
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    if (!run_until_viewable(display.get(), window))
        return false;
    PaintProbe probe;
    top->addAndMakeVisible(probe);
    bool painted = run_until([&probe] { return probe.paints > 0; });
    for (int round = 0; painted && round < 2; ++round) {
        probe.paints = 0;
        expose_corner(display.get(), window);
        painted = run_until([&probe] { return probe.paints > 0; });
    }
    top->removeChildComponent(&probe);
    return painted;
}

// Clicks `component` in its middle with `button` through the server, once its window settled,
// with the pointer seen over it; answers whether the toolkit handled the press.
inline bool click_component(Display* display, juce::Component& component, unsigned int button = 1)
{
    if (!settle_window(component))
        return false;
    const auto at = component.getScreenBounds().getCentre();
    XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
    XSync(display, False);
    const bool over = run_until([&component] {
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        return under == &component || component.isParentOf(under);
    });
    if (!over)
        return false;
    juce::Component::SafePointer<juce::Component> target(&component);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XSync(display, False);
    const bool pressed = run_until_button(true);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    // What the press did may have closed the window: its release then reaches no one.
    run_until([&target] { return target == nullptr || !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); });
    return pressed;
}

}  // namespace kiv::toolkit::test
