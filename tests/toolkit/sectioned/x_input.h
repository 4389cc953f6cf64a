#pragma once
// Real pointer and key input on the X display, sent through the XTest extension from a
// connection of the test's own, and a window that holds one component at a fixed place.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's event-type macro would hide the toolkit's KeyPress class.
#undef KeyPress

#include "support/gui_window.h"

namespace kiv::toolkit::test {

class XInput {
public:
    XInput() : display_(open_test_display()) {}
    bool available() const
    {
        int a, b, c, d;
        return display_ && XTestQueryExtension(display_.get(), &a, &b, &c, &d);
    }
    Display* display() const { return display_.get(); }

    // Presses and releases the button at the point of the screen.
    void click(juce::Point<int> screen, unsigned button = 1)
    {
        XTestFakeMotionEvent(display(), -1, screen.x, screen.y, CurrentTime);
        XTestFakeButtonEvent(display(), button, True, CurrentTime);
        XTestFakeButtonEvent(display(), button, False, CurrentTime);
        XFlush(display());
    }
    void move(juce::Point<int> screen)
    {
        XTestFakeMotionEvent(display(), -1, screen.x, screen.y, CurrentTime);
        XFlush(display());
    }
    void key(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(display(), symbol);
        XTestFakeKeyEvent(display(), code, True, CurrentTime);
        XTestFakeKeyEvent(display(), code, False, CurrentTime);
        XFlush(display());
    }

private:
    TestDisplay display_;
};

// A window showing one component, with its keyboard focus once the window has the X focus.
class HostWindow : public TestWindow {
public:
    HostWindow(juce::Component& content, juce::Rectangle<int> bounds) : TestWindow(bounds), content_(content)
    {
        addAndMakeVisible(content_);
        content_.setBounds(getLocalBounds());
    }
    ~HostWindow() override { removeChildComponent(&content_); }

    // Maps the window, gives it the X input focus and the content the keyboard focus.
    bool ready(const XInput& input)
    {
        if (!run_until_viewable(input.display(), xwindow()))
            return false;
        XSetInputFocus(input.display(), xwindow(), RevertToParent, CurrentTime);
        XFlush(input.display());
        if (!run_until([&] { return peer().isFocused(); }))
            return false;
        content_.grabKeyboardFocus();
        return run_until([&] { return content_.hasKeyboardFocus(true); });
    }

    juce::Point<int> screen(juce::Point<int> local) const { return content_.localPointToGlobal(local); }

    // Runs the message loop until `done` answers true (or ten seconds passed). Input events
    // can wait in the toolkit's Xlib queue until something more arrives on its connection, so
    // a client message of no meaning is sent to the window on each turn.
    bool settle(const XInput& input, const std::function<bool()>& done)
    {
        const Atom wake = XInternAtom(input.display(), "KIV_TEST_WAKE", False);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = xwindow();
            e.xclient.message_type = wake;
            e.xclient.format = 32;
            XSendEvent(input.display(), xwindow(), False, NoEventMask, &e);
            XFlush(input.display());
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
        return done();
    }

private:
    juce::Component& content_;
};

}  // namespace kiv::toolkit::test
