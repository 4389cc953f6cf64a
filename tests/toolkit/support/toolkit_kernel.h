#pragma once
// A started kernel with named interface colours, and real key presses sent to the display while
// a modal loop runs.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

#include "kiv/core.h"
#include "kiv/jcolor.h"
#include "kiv/symbol.h"

namespace kiv::toolkit::test {

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kiv_core_init(0), 0); }
    void TearDown() override { kiv_core_deinit(); }

    static void define_colour(const char* id, t_jrgba on)
    {
        jcolor_new(gensym(id), &on, nullptr, 0, id, "Menus", nullptr);
    }
};

// Whether another client sees the component's window mapped (a connection of the test's own,
// kept for the process).
inline bool mapped_on_server(juce::Component& c)
{
    static Display* const display = XOpenDisplay(nullptr);
    auto* peer = c.getPeer();
    if (display == nullptr || peer == nullptr)
        return false;
    XWindowAttributes a;
    const auto window = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    return XGetWindowAttributes(display, window, &a) != 0 && a.map_state == IsViewable;
}

// Once the current modal component is up, showing and mapped on the server, runs `act` with it
// (from within its modal loop), on a message posted then: what the component posted while it
// came up has been handled by then. It looks for ten seconds at least (a loaded machine shows a
// menu slowly).
inline void when_modal(std::function<void(juce::Component&)> act, int tries = 1000)
{
    juce::Timer::callAfterDelay(10, [act = std::move(act), tries]() mutable {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal != nullptr && modal->isShowing() && mapped_on_server(*modal))
            juce::MessageManager::callAsync([act = std::move(act), shown = juce::Component::SafePointer(modal)] {
                if (shown != nullptr)
                    act(*shown);
            });
        else if (tries > 0)
            when_modal(std::move(act), tries - 1);
    });
}

// Once `ready` answers true (asked every 10 ms, for ten seconds at most), runs `act` from the
// message loop: from within a modal loop too.
inline void when(std::function<bool()> ready, std::function<void()> act, int tries = 1000)
{
    juce::Timer::callAfterDelay(10, [ready = std::move(ready), act = std::move(act), tries]() mutable {
        if (ready())
            act();
        else if (tries > 0)
            when(std::move(ready), std::move(act), tries - 1);
    });
}

// While it lives, ends every modal loop after thirty seconds: a loop that the test's actions did
// not end fails the test instead of hanging it. Start it right before the loop: it counts from
// its start, and a loaded machine needs some of it to show the loop.
class ModalWatchdog : private juce::Timer {
public:
    ModalWatchdog() { startTimer(30000); }
    ~ModalWatchdog() override { stopTimer(); }

private:
    void timerCallback() override { juce::ModalComponentManager::getInstance()->cancelAllModalComponents(); }
};

// Moves the pointer to where no test shows a menu or a window. A menu highlights the item under
// a resting pointer on its own timer, and a window mapped or unmapped under the pointer reports
// it as moved: a pointer left over a menu by an earlier program changes what keys choose there.
inline void park_pointer(int x = 1000, int y = 700)
{
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return;
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
    XCloseDisplay(d);
}

// Presses and releases each key on the X server, as a keyboard would.
inline void press_keys(const std::vector<KeySym>& keys)
{
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return;
    for (KeySym k : keys) {
        const KeyCode code = XKeysymToKeycode(d, k);
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
    }
    XFlush(d);
    XCloseDisplay(d);
}

}  // namespace kiv::toolkit::test
