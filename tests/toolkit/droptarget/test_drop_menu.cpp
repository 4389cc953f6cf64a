// The drop menu on the screen: with Alt held, a drop with two actions opens a menu of two
// items at the drag's screen position; a click elsewhere dismisses it and nothing runs.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "droptarget/display_fixture.h"

namespace kiv::test {
namespace {

using kiv::toolkit::test::run_until;

class DropMenu : public DragOnDisplay {
protected:
    void TearDown() override
    {
        if (alt_down)
            key(XK_Alt_L, false);
        DragOnDisplay::TearDown();
    }
    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(display.get(), XKeysymToKeycode(display.get(), sym), down ? True : False, CurrentTime);
        XFlush(display.get());
        alt_down = sym == XK_Alt_L ? down : alt_down;
    }
    void click_at(juce::Point<int> p)
    {
        XTestFakeMotionEvent(display.get(), -1, p.x, p.y, CurrentTime);
        XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
        XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
        XFlush(display.get());
    }
    bool alt_down = false;
};

// Looks at the menu while it is open, then clicks away from it.
class MenuWatcher : public juce::Timer {
public:
    explicit MenuWatcher(std::function<void(juce::Point<int>)> click) : click_(std::move(click)) { startTimer(50); }
    void timerCallback() override
    {
        auto& desktop = juce::Desktop::getInstance();
        if (desktop.getNumComponents() == 0 || ++ticks > 60) {
            if (ticks > 60)
                juce::PopupMenu::dismissAllActiveMenus();
            return;
        }
        juce::Component* menu = desktop.getComponent(desktop.getNumComponents() - 1);
        if (!menu->isShowing() || seen)
            return;
        seen = true;
        position = menu->getScreenPosition();
        items = menu->getNumChildComponents();
        click_(menu->getScreenBounds().getBottomRight() + juce::Point<int>(40, 40));
    }
    bool seen = false;
    int ticks = 0;
    juce::Point<int> position;
    int items = 0;

private:
    std::function<void(juce::Point<int>)> click_;
};

TEST_F(DropMenu, AltOpensTheMenuAtTheScreenPositionAndDismissingRunsNothing)
{
    t_jdrag* d = drag_of({dragged("one"), dragged("two"), dragged("three")});
    treceiver* r = receiver();
    jdrag_add(d, &r->ob, gensym("act_a"), "Read %s", nullptr);
    jdrag_add(d, &r->ob, gensym("act_b"), "Connect %s", nullptr);
    object_method(d, gensym("setglobalcoords"), reinterpret_cast<void*>(300), reinterpret_cast<void*>(200));
    // Alt is held over one of the program's windows, where the drop happens.
    kiv::toolkit::test::TestWindow window({250, 150, 200, 100});
    ASSERT_TRUE(kiv::toolkit::test::run_until_viewable(display.get(), window.xwindow()));
    XTestFakeMotionEvent(display.get(), -1, 300, 200, CurrentTime);
    key(XK_Alt_L, true);
    ASSERT_TRUE(run_until([] { return juce::ModifierKeys::currentModifiers.isAltDown(); }));
    // The click lands on the program's window, away from the menu: the toolkit hears it at once.
    MenuWatcher watcher([this, &window](juce::Point<int>) { click_at(window.localPointToGlobal(juce::Point<int>(10, 10))); });
    jdrag_process_drop(d, &r->ob, nullptr, gensym("dropaction"), nullptr, 10, 10);
    ASSERT_TRUE(watcher.seen);
    EXPECT_EQ(watcher.items, 2);
    EXPECT_LE(std::abs(watcher.position.x - 300), 6) << watcher.position.toString();
    EXPECT_LE(std::abs(watcher.position.y - 200), 6) << watcher.position.toString();
    EXPECT_LT(watcher.ticks, 60) << "the click did not dismiss the menu";
    EXPECT_TRUE(drag_journal().empty());

    // Without Alt the first action runs at once.
    XTestFakeMotionEvent(display.get(), -1, 300, 200, CurrentTime);
    key(XK_Alt_L, false);
    ASSERT_TRUE(run_until([] { return !juce::ModifierKeys::currentModifiers.isAltDown(); }));
    jdrag_process_drop(d, &r->ob, nullptr, gensym("dropaction"), nullptr, 10, 10);
    EXPECT_EQ(drag_journal(), std::vector<std::string>{"act_a 0"});
}

}  // namespace
}  // namespace kiv::test
