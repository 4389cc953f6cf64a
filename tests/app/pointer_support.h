// Waiting for the program's windows: for what was posted to the loop, for timers, for the real
// pointer and buttons over its windows (each step until the toolkit has handled it), and the
// buttons put back up when a case ends.
#pragma once

#include <X11/Xlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"

namespace kiv::test {

// Runs the loop until a message posted now has been handled: whatever was posted before it
// (repaints, asynchronous updates, the events read so far) has been handled too.
inline bool run_pending_messages()
{
    auto handled = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([handled] { *handled = true; });
    return toolkit::test::run_until([handled] { return *handled; });
}

// Runs the loop until a timer started now for `ms` has fired: every timer due within that time
// (a long press, a caption's delay) has had its turn by then.
inline bool run_timers_due_within(int ms)
{
    auto fired = std::make_shared<bool>(false);
    juce::Timer::callAfterDelay(ms, [fired] { *fired = true; });
    return toolkit::test::run_until([fired] { return *fired; }, std::chrono::milliseconds(ms + 10000));
}

// The screen point of the pointer on the server, as the toolkit reads it at once.
inline juce::Point<int> toolkit_pointer()
{
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
}

// While it lives, the screen point of the latest pointer event the toolkit handled (a move, a
// drag, a press or a release over any of its components).
class HandledPointer : private juce::MouseListener {
public:
    HandledPointer() { juce::Desktop::getInstance().addGlobalMouseListener(this); }
    ~HandledPointer() override { juce::Desktop::getInstance().removeGlobalMouseListener(this); }
    std::optional<juce::Point<int>> last;

private:
    void mouseMove(const juce::MouseEvent& e) override { last = e.getScreenPosition(); }
    void mouseDrag(const juce::MouseEvent& e) override { last = e.getScreenPosition(); }
    void mouseEnter(const juce::MouseEvent& e) override { last = e.getScreenPosition(); }
    void mouseExit(const juce::MouseEvent& e) override { last = e.getScreenPosition(); }
};

// Warps the pointer to the screen point, over a component of the program; runs the loop until
// the toolkit has handled the move there (a drag included).
inline bool pointer_to(Display* display, juce::Point<int> at)
{
    if (toolkit_pointer() == at)
        return true;
    HandledPointer handled;
    toolkit::test::warp_pointer(display, at.x, at.y);
    return toolkit::test::run_until([&] { return handled.last == at; });
}

// A menu takes a release as a choice only a quarter second after its window was made (the
// toolkit's rule, which it keeps to itself): runs the loop until 300 ms have passed since `seen`,
// when the test saw the menu.
inline void run_until_menu_takes_releases(std::chrono::steady_clock::time_point seen)
{
    toolkit::test::run_until([seen] { return std::chrono::steady_clock::now() - seen >= std::chrono::milliseconds(300); });
}

// Presses or releases the button; runs the loop until the toolkit has handled it (the events of
// a gesture are handled in order).
inline bool button_to(Display* display, unsigned int button, bool down)
{
    toolkit::test::set_button(display, button, down);
    return toolkit::test::run_until_button(down);
}

// A press and a release of the button where the pointer is, each handled.
inline bool click_here(Display* display, unsigned int button = 1)
{
    const bool pressed = button_to(display, button, true);
    return button_to(display, button, false) && pressed;
}

// Releases every button on the X server. When the toolkit still holds one down (its release
// reached no window of the toolkit's, one that closed meanwhile), that button is clicked in a
// window of the test's own: only a release the toolkit handles ends its press.
inline void release_buttons(Display* display)
{
    for (unsigned int button : {1u, 2u, 3u})
        toolkit::test::set_button(display, button, false);
    auto up = [] { return !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); };
    if (toolkit::test::run_until(up, std::chrono::milliseconds(500)))
        return;
    toolkit::test::TestWindow window({20, 20, 60, 60});
    if (!toolkit::test::run_until_viewable(display, window.xwindow()) || !pointer_to(display, {50, 50}))
        return;
    const auto held = juce::ModifierKeys::currentModifiers;
    const std::pair<bool, unsigned int> buttons[] = {
        {held.isLeftButtonDown(), 1u}, {held.isMiddleButtonDown(), 2u}, {held.isRightButtonDown(), 3u}};
    for (const auto& [down, button] : buttons)
        if (down) {
            toolkit::test::set_button(display, button, true);
            toolkit::test::set_button(display, button, false);
        }
    toolkit::test::run_until(up);
}

}  // namespace kiv::test
