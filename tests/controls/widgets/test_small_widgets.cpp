// The cursor hider, the hyperlink button and the labelled check box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/jwind_window.h"
#include "kiv/small_widgets.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"
#include "toolkit/support/xtest_input.h"

namespace {

using kiv::controls::CheckBoxToggleButton;
using kiv::controls::KivHyperlinkButton;
using kiv::controls::MouseHider;

// Tests the condition before each 5 ms slice of the message loop, so one that already holds
// returns at once. The result comes from a last check after the loop, so a condition met during
// the final slice still counts. It is called many times and should have no side effects.
bool pump_until(const std::function<bool()>& done)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + 10000;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done();
}

class SmallWidgets : public kiv::toolkit::test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        jcolor_initclass();
        // The hooks are, in order, the pointer position, hide and show. They capture the fixture,
        // so TearDown must remove them before it goes away.
        MouseHider::setHooks({[this] { return pointer; }, [this] { ++hides; }, [this] { ++shows; }});
    }
    void TearDown() override
    {
        // Deleted while the hooks are still in place, because a hider destroyed while hidden calls
        // the show hook.
        delete MouseHider::getInstance();
        MouseHider::setHooks({});
        kiv::toolkit::set_workspace_launcher({});
        KernelTest::TearDown();
    }

    juce::Point<float> pointer{100, 100};
    int hides = 0;
    int shows = 0;
};

TEST_F(SmallWidgets, TheCursorStaysHiddenUntilTheMouseMovesMoreThanThreePixels)
{
    MouseHider& hider = *MouseHider::getInstance();
    hider.hideUntilMouseMoves();
    // A second request while already hidden must not call the hide hook again, or hides and shows
    // would no longer pair up.
    hider.hideUntilMouseMoves();
    EXPECT_EQ(hides, 1);
    pointer = {102, 100};
    hider.checkMoved();
    EXPECT_TRUE(hider.isHidden());
    EXPECT_EQ(shows, 0);
    // Only 2 pixels from the last position checked but 4 from where the cursor was hidden. The
    // distance is measured from the hiding point, so slow movement adds up.
    pointer = {104, 100};
    hider.checkMoved();
    EXPECT_FALSE(hider.isHidden());
    EXPECT_EQ(shows, 1);

    // Without a move event the timer notices the move; a button press shows it at once.
    hider.hideUntilMouseMoves();
    pointer = {100, 104};
    ASSERT_TRUE(pump_until([&] { return !hider.isHidden(); }));
    hider.hideUntilMouseMoves();
    // The pointer has not moved since the cursor was hidden, so only the press can explain the
    // cursor coming back.
    hider.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0,
                                     nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_FALSE(hider.isHidden());
    EXPECT_EQ(hides, 3);
    EXPECT_EQ(shows, 3);

    // Destroyed while hidden, it shows the cursor.
    hider.hideUntilMouseMoves();
    delete &hider;
    EXPECT_EQ(shows, 4);
}

// The same with the real pointer moved over a window of the program.
TEST_F(SmallWidgets, TheRealPointerMovedFourPixelsShowsTheCursorAndTwoDoNot)
{
    namespace tt = kiv::toolkit::test;
    tt::TestDisplay display = tt::open_test_display();
    ASSERT_NE(display, nullptr);
    // The position hook is left empty so that the hider reads the real pointer; hiding and showing
    // are still only counted.
    MouseHider::setHooks({{}, [this] { ++hides; }, [this] { ++shows; }});
    tt::TestWindow window({40, 40, 200, 100});
    ASSERT_TRUE(tt::settle_window(window));
    // Waits until JUCE itself reports the new position. Without that, a check that the cursor is
    // still hidden could pass merely because the move had not arrived yet.
    const auto seen_at = [&](int x, int y) {
        tt::move_pointer(display.get(), x, y);
        return tt::run_until_handled(display.get(), window.xwindow(), [x, y] {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() ==
                   juce::Point<int>(x, y);
        });
    };
    ASSERT_TRUE(seen_at(100, 80));
    MouseHider& hider = *MouseHider::getInstance();
    hider.hideUntilMouseMoves();
    ASSERT_TRUE(seen_at(102, 80));
    ASSERT_TRUE(tt::run_posted());
    EXPECT_TRUE(hider.isHidden());
    EXPECT_EQ(shows, 0);
    ASSERT_TRUE(seen_at(104, 80));
    ASSERT_TRUE(pump_until([&] { return !hider.isHidden(); }));
    EXPECT_EQ(shows, 1);
    // Parks the pointer outside the window, which starts at 40, 40.
    tt::warp_pointer(display.get(), 5, 5);
}

TEST_F(SmallWidgets, AHyperlinkOpensOnlyWebAddressesAndAlwaysTellsItsListeners)
{
    // Static, so the launcher needs no capture and has no dangling reference while it stays
    // installed until TearDown.
    static std::vector<std::vector<std::string>> launched;
    launched.clear();
    kiv::toolkit::set_workspace_launcher([](const std::vector<std::string>& words) { launched.push_back(words); });
    // An upper-case scheme is accepted and the address is passed on unaltered, space included. The
    // httpx case shows that beginning with "http" is not enough.
    const struct {
        const char* text;
        const char* address;
        const char* opened;  // null: nothing opened
    } cases[] = {
        {"http://docs.example/page", "", "http://docs.example/page"},
        {"see the docs", "", nullptr},
        {"t", "HTTPS://docs.example/a b", "HTTPS://docs.example/a b"},
        {"t", "ftp://files.example/x", nullptr},
        {"t", "httpx://docs.example", nullptr},
        {"t", "x-apple.systempreferences:com.example", nullptr},
        {"t", "file:///etc/passwd", nullptr},
    };
    struct Counter : juce::Button::Listener {
        int clicks = 0;
        void buttonClicked(juce::Button*) override { ++clicks; }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.address);
        launched.clear();
        KivHyperlinkButton button(c.text, juce::URL(c.address));
        Counter counter;
        button.addListener(&counter);
        button.triggerClick();
        // triggerClick() delivers the click later, through the message loop. Waiting for the
        // listener also gives the refused addresses meaning: an empty launch list proves something
        // only once the click has been handled.
        ASSERT_TRUE(pump_until([&] { return counter.clicks == 1; }));
        if (c.opened) {
            ASSERT_EQ(launched.size(), 1u);
            EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", c.opened}));
        } else {
            EXPECT_TRUE(launched.empty());
        }
        // The counter is declared after the button and so is destroyed first; it must be off the
        // listener list by then.
        button.removeListener(&counter);
    }
}

TEST_F(SmallWidgets, ADisabledCheckBoxDrawsAtHalfAlpha)
{
    // The colour is fully opaque, so any alpha below 255 comes from edge smoothing or from the
    // disabled state.
    define_colour("smallwidgets_check", {1, 0, 0, 1});
    CheckBoxToggleButton box("label");
    box.colourName = gensym("smallwidgets_check");
    box.setSize(120, 20);
    box.setToggleState(true, juce::dontSendNotification);
    const int f = static_cast<int>(box.font.getHeight());
    auto painted = [&] {
        juce::Image img(juce::Image::ARGB, 120, 20, true);
        juce::Graphics g(img);
        box.paintButton(g, false, false);
        return img;
    };
    box.setEnabled(true);
    const juce::Image enabled = painted();
    box.setEnabled(false);
    const juce::Image disabled = painted();
    // Where strokes do not overlap: the box's left edge, a stroke of the cross, and the text's
    // most opaque pixel.
    juce::Point<int> text;
    for (int y = 0; y < 20; ++y)
        for (int x = f + 7; x < 120; ++x)
            if (enabled.getPixelAt(x, y).getAlpha() > enabled.getPixelAt(text.x, text.y).getAlpha())
                text = {x, y};
    // Overlaps would break the comparison: two strokes at half alpha combine to about three
    // quarters, not half.
    for (const juce::Point<int> p : {juce::Point<int>{4, 10}, juce::Point<int>{8, 8}, text}) {
        const int on = enabled.getPixelAt(p.x, p.y).getAlpha();
        const int off = disabled.getPixelAt(p.x, p.y).getAlpha();
        // Makes sure the point was painted at all, since two transparent pixels would also pass
        // the half-alpha check. The tolerance below allows for rounding: 255 halves to 127, and
        // 125 to 129 pass.
        EXPECT_GT(on, 100) << p.toString();
        EXPECT_NEAR(off, on / 2, 2) << p.toString();
    }
}

}  // namespace
