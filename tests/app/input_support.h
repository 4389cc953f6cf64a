// Waiting for the program's windows: for what was posted to the loop, for timers, and for the
// real pointer, buttons and keys (each step until the toolkit has handled it); and the buttons
// and keys put back up when a case ends.
#pragma once

#include <X11/Xlib.h>
#include <X11/keysym.h>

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

// While it lives, the pointer events the toolkit handled over any of its components: the screen
// point of the latest move, and how many drags came. (A drag's point is read from the component
// it reached, which the drag may have moved meanwhile.)
class HandledPointer : private juce::MouseListener {
public:
    HandledPointer() { juce::Desktop::getInstance().addGlobalMouseListener(this); }
    ~HandledPointer() override { juce::Desktop::getInstance().removeGlobalMouseListener(this); }
    std::optional<juce::Point<int>> last;
    int drags = 0;

private:
    void mouseMove(const juce::MouseEvent& e) override { last = e.getScreenPosition(); }
    void mouseDrag(const juce::MouseEvent&) override { ++drags; }
    void mouseEnter(const juce::MouseEvent& e) override { last = e.getScreenPosition(); }
    void mouseExit(const juce::MouseEvent& e) override { last = e.getScreenPosition(); }
};

// Warps the pointer to the screen point; runs the loop until the toolkit has handled the move
// there (with a button held, the drag it makes), or, to a point outside the program's windows,
// its leaving them.
inline bool pointer_to(Display* display, juce::Point<int> at)
{
    if (toolkit_pointer() == at)
        return true;
    const bool dragging = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    const bool inside = juce::Desktop::getInstance().findComponentAt(at) != nullptr;
    HandledPointer handled;
    toolkit::test::warp_pointer(display, at.x, at.y);
    return toolkit::test::run_until([&] {
        // A button held when the warp began may have been released before the move came.
        if (dragging)
            return handled.drags > 0 || handled.last == at;
        if (!inside)
            return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == nullptr;
        return handled.last == at;
    });
}

// A menu takes a release as a choice only a quarter second after its window was made (the
// toolkit's rule, which it keeps to itself): runs the loop until 300 ms have passed since `seen`,
// when the test saw the menu.
inline void run_until_menu_takes_releases(std::chrono::steady_clock::time_point seen)
{
    toolkit::test::run_until([seen] { return std::chrono::steady_clock::now() - seen >= std::chrono::milliseconds(300); });
}

// Runs the loop until the toolkit has handled the events the server sent it so far (keys and
// buttons included, wherever they went): a window of the test's own, in a corner no test uses,
// is resized over the test's connection, and the toolkit handles that after all of them.
inline bool handle_sent_events(Display* display)
{
    XSync(display, False);
    toolkit::test::TestWindow marker({1256, 1000, 16, 16});
    // Before its first paint the window sets its bounds again, undoing the resize.
    if (!toolkit::test::run_until_viewable(display, marker.xwindow()) ||
        !toolkit::test::run_until([&marker] { return marker.painted; }))
        return false;
    XResizeWindow(display, marker.xwindow(), 17, 16);
    XSync(display, False);
    return toolkit::test::run_until([&marker] { return marker.getWidth() == 17; });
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

// Releases every button and modifier key on the X server. When the toolkit still counts one
// down (its release reached no window of the toolkit's, one that closed meanwhile, or was never
// read before the case ended), the pointer moves over a window of the test's own: the move tells
// the toolkit the keys are up, and each button held is clicked there, as only a release the
// toolkit handles ends a press. The toolkit keeps what it counts down from one start to the next.
inline void release_input(Display* display)
{
    for (KeySym key : {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_Super_L})
        toolkit::test::set_key(display, key, false);
    for (unsigned int button : {1u, 2u, 3u})
        toolkit::test::set_button(display, button, false);
    auto up = [] {
        const auto mods = juce::ModifierKeys::currentModifiers;
        return !mods.isAnyMouseButtonDown() && !mods.isAnyModifierKeyDown();
    };
    if (toolkit::test::run_until(up, std::chrono::milliseconds(500)))
        return;
    toolkit::test::TestWindow window({20, 20, 60, 60});
    if (!toolkit::test::run_until_viewable(display, window.xwindow()))
        return;
    for (int x : {40, 50})
        if (pointer_to(display, {x, 50}) && !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            break;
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
