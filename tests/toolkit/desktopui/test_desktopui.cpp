// Desktop windows with fades, display areas for points, and the titles of unnamed windows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "classes/method_call.h"
#include "desktopui/desktop_component.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/objectnew.h"
#include "kiv/jdesktopui.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"
#include "support/toolkit_kernel.h"

namespace {

using kiv::toolkit::test::run_until;

// The fixture holds one window at a time. Tests fill it through make() or assign the member
// themselves, and whatever is still in it at the end is destroyed with the test.
class DesktopWindows : public kiv::toolkit::test::KernelTest {
protected:
    // The window goes before the kernel it was created under. A test that destroys its own window
    // sets the member to null, so the destroy call here also has to accept null.
    void TearDown() override
    {
        jdesktopui_destroy(window);
        KernelTest::TearDown();
    }
    // Overwrites the member without destroying what it held, so a test that makes several windows
    // must destroy each one first. Fade times are in milliseconds, and 0 means the change happens
    // at once.
    t_jdesktopui* make(long fade_in, long fade_out)
    {
        // The fractional origin gives the rounding test one value to round down (50.4 to 50) and
        // one to round up (60.6 to 61).
        t_rect r{50.4, 60.6, 120, 80};
        window = jdesktopui_new(nullptr, JDESKTOPUI_FLAGS_FIRSTFLAG, &r);
        jdesktopui_setfadetimes(window, fade_in, fade_out);
        return window;
    }
    kiv::toolkit::DesktopUIComponent& component() { return window->component; }

    t_jdesktopui* window = nullptr;
};

// The counter is process-wide: this case runs in a process of its own (fresh_process.txt).
TEST(WindowTitles, TheFirstTitlesOfARunAreUntitledOneAndTwo)
{
    // This test does not use the fixture, so it starts and stops the kernel itself.
    ASSERT_EQ(kiv_core_init(0), 0);
    // Each call uses up a number, so the order of these two checks matters and neither can be
    // repeated.
    EXPECT_STREQ(jwind_nextuntitled()->name, "Untitled1");
    EXPECT_STREQ(jwind_nextuntitled()->name, "Untitled2");
    kiv_core_deinit();
}

TEST_F(DesktopWindows, RectanglesAreRoundedAndANullWindowReadsAsZeros)
{
    make(0, 0);
    t_rect r{};
    jdesktopui_getrect(window, &r);
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.y, 61);
    EXPECT_EQ(r.width, 120);
    // Filling the rectangle with nines shows that the zeros below are written by the call and not
    // left over.
    r = t_rect{9, 9, 9, 9};
    jdesktopui_getrect(nullptr, &r);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    // A valid window with nowhere to write the result: the check is only that the call returns.
    jdesktopui_getrect(window, nullptr);
    // The other operations ignore a null window.
    jdesktopui_setvisible(nullptr, 1);
    jdesktopui_setrect(nullptr, &r);
    jdesktopui_redraw(nullptr);
    EXPECT_EQ(jdesktopui_get_jgraphics(nullptr), nullptr);
    // A window has no drawing context outside a paint call, even when the window itself is valid.
    EXPECT_EQ(jdesktopui_get_jgraphics(window), nullptr);
}

TEST_F(DesktopWindows, RectanglesFarOffOrNotANumberAreKeptOnAUsableScale)
{
    make(0, 0);
    const double nan = std::nan("");
    // 2 to the power 24, or 16777216: coordinates are clamped to plus or minus this, and sizes to
    // at most this. Inputs such as 3e9 do not fit a 32-bit int, so converting them before clamping
    // would be undefined behaviour.
    const double limit = 1 << 24;
    struct Case {
        t_rect in;
        t_rect expected;
    };
    const Case cases[] = {
        // A window is at least one pixel wide and high.
        {{nan, nan, nan, nan}, {0, 0, 1, 1}},
        {{1e300, -1e300, 1e300, 1e300}, {limit, -limit, limit, limit}},
        {{-3e9, 3e9, 2147483647.0, 2147483647.0}, {-limit, limit, limit, limit}},
        {{10.6, 20.2, -50, 30}, {11, 20, 1, 30}},
    };
    for (const Case& c : cases) {
        // The cases are const, so the calls get a copy they can take by plain pointer.
        t_rect in = c.in;
        jdesktopui_setrect(window, &in);
        // The redraw gets the raw rectangle, NaN and huge values included, and must cope with it
        // on its own. Only the stored rectangle is compared afterwards.
        jdesktopui_redrawrect(window, &in);
        t_rect out{};
        jdesktopui_getrect(window, &out);
        EXPECT_EQ(out.x, c.expected.x) << c.in.x;
        EXPECT_EQ(out.y, c.expected.y) << c.in.x;
        EXPECT_EQ(out.width, c.expected.width) << c.in.x;
        EXPECT_EQ(out.height, c.expected.height) << c.in.x;
    }
}

TEST_F(DesktopWindows, AFadeInStartsTransparentAndEndsOpaqueAfterItsTime)
{
    make(300, 0);
    EXPECT_FALSE(component().isVisible());
    // A hidden window that was never shown already reads as opaque. The drop to 0 below therefore
    // comes from the start of the fade.
    EXPECT_EQ(component().opacity(), 1.0f);
    const auto start = juce::Time::getMillisecondCounter();
    jdesktopui_setvisible(window, 1);
    EXPECT_TRUE(component().isVisible());
    EXPECT_EQ(component().opacity(), 0.0f);
    bool between = false;  // seen part-way
    EXPECT_TRUE(run_until([&] {
        const float o = component().opacity();
        // Once set, the flag stays set, so a single sample strictly between 0 and 1 is enough to
        // prove the change was gradual.
        between = between || (o > 0.0f && o < 1.0f);
        return o == 1.0f;
    }));
    EXPECT_TRUE(between);
    const auto took = juce::Time::getMillisecondCounter() - start;
    EXPECT_GE(took, 300u);
    EXPECT_LT(took, 10000u);  // the margin is for a loaded machine
    // Showing an opaque window again starts nothing.
    jdesktopui_setvisible(window, 1);
    EXPECT_EQ(component().opacity(), 1.0f);
    EXPECT_FALSE(component().is_fading());
}

TEST_F(DesktopWindows, ShowingAgainDuringAFadeInTakesOnlyTheRemainingShare)
{
    make(400, 0);
    jdesktopui_setvisible(window, 1);
    // Waits until the fade is clearly under way, so that the remaining time differs measurably
    // from the full 400 ms.
    ASSERT_TRUE(run_until([this] { return component().opacity() >= 0.2f; }));
    const float reached = component().opacity();
    // On a slow machine the fade could already have finished, which would leave no remaining share
    // to measure.
    ASSERT_LT(reached, 1.0f);
    jdesktopui_setvisible(window, 1);
    const double expected = 400.0 * (1.0 - reached);
    // At opacity 0.25, 75% of the fade-in time.
    EXPECT_NEAR(component().fade_remaining_ms(), expected, 5.0);
}

TEST_F(DesktopWindows, HidingWithoutAFadeIsImmediateAndWithOneFadesToNothing)
{
    make(0, 0);
    jdesktopui_setvisible(window, 1);
    EXPECT_TRUE(component().isVisible());
    EXPECT_EQ(component().opacity(), 1.0f);
    jdesktopui_setvisible(window, 0);
    EXPECT_FALSE(component().isVisible());

    // The new times apply to the existing window. Showing stays immediate, so the hide that
    // follows starts from full opacity.
    jdesktopui_setfadetimes(window, 0, 150);
    jdesktopui_setvisible(window, 1);
    jdesktopui_setvisible(window, 0);
    // The window has to stay visible while it fades out. It is hidden only once the fade is over.
    EXPECT_TRUE(component().isVisible());
    EXPECT_TRUE(run_until([this] { return !component().isVisible(); }));
    EXPECT_EQ(component().opacity(), 0.0f);
    EXPECT_FALSE(component().is_fading());
}

// An owner that records its paint calls and mouse presses.
struct Owner {
    // The object header comes first, so a pointer to the struct is also a pointer to its header.
    object ob;
    t_jdesktopui* painted;
    bool had_context;
    long mods;
    double x, y;
};

TEST_F(DesktopWindows, TheOwnerPaintsThroughAContextAndGetsTheMouse)
{
    using kiv::objects::as_method;
    // The class stays registered for the process: a case run before made it already.
    kivclass* c = class_findbyname(gensym("nobox"), gensym("desktop_owner"));
    if (!c) {
        c = class_new("desktop_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        // The unary plus turns the captureless lambda into a plain function pointer, which
        // as_method can then take.
        class_addmethod(c, as_method(+[](Owner* o, t_jdesktopui* w) {
                            o->painted = w;
                            o->had_context = jdesktopui_get_jgraphics(w) != nullptr;
                        }),
                        "paint", atomtype_cant, 0);
        class_addmethod(c, as_method(+[](Owner* o, t_jdesktopui*, long mods, double* x, double* y) {
                            o->mods = mods;
                            o->x = *x;
                            o->y = *y;
                        }),
                        "mousedown", atomtype_cant, 0);
        ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    }
    auto* owner = static_cast<Owner*>(object_alloc(c));
    ASSERT_NE(owner, nullptr);
    owner->mods = -1;

    t_rect r{200, 150, 100, 80};
    window = jdesktopui_new(&owner->ob, JDESKTOPUI_FLAGS_FIRSTFLAG, &r);
    jdesktopui_setvisible(window, 1);
    jdesktopui_redraw(window);
    EXPECT_TRUE(run_until([owner] { return owner->painted != nullptr; }));
    EXPECT_EQ(owner->painted, window);
    EXPECT_TRUE(owner->had_context);
    // The context existed during the paint call, as had_context recorded, and is gone again once
    // painting is over.
    EXPECT_EQ(jdesktopui_get_jgraphics(window), nullptr);
    // Without a hit test of its own the owner takes every point of its rectangle.
    EXPECT_TRUE(component().hitTest(10, 10));
    // The last pixel inside a 100 by 80 window, counting from 0.
    EXPECT_TRUE(component().hitTest(99, 79));

    // The window refers to its owner, so it is destroyed before the owner is freed. Clearing the
    // member keeps TearDown from destroying it a second time.
    jdesktopui_destroy(window);
    window = nullptr;
    object_free(owner);
}

// Lives at namespace scope because the clock is a captureless function and cannot reach a local
// variable. The value carries over between tests, so each one sets it before starting its fade.
juce::uint32 fake_now = 0;

TEST_F(DesktopWindows, AFadeOutFallsLinearlyAndHidesOnTheFirstTickAtItsEnd)
{
    make(0, 500);
    component().set_clock(+[] { return fake_now; });
    jdesktopui_setvisible(window, 1);
    fake_now = 1000;
    jdesktopui_setvisible(window, 0);
    ASSERT_TRUE(component().is_fading());
    int tick = 0;
    // The limit of 100 ticks ends the loop if the window never hides, and the tick count check
    // then fails.
    while (component().isVisible() && tick < 100) {
        ++tick;
        fake_now += 33;
        // The test drives the fade by hand and runs no event loop here, so opacity depends only on
        // the fake clock.
        component().fade_step();
        if (component().isVisible()) {
            // Opacity is the share of time left: 467 / 500 = 0.934 after tick 1, and 5 / 500 =
            // 0.01 after tick 15, the last visible one.
            EXPECT_NEAR(component().opacity(), (500.0 - 33.0 * tick) / 500.0, 1e-6) << tick;
            EXPECT_TRUE(component().is_fading()) << tick;
        }
    }
    // 16 × 33 = 528 ms: the first tick at or after 500 ms.
    EXPECT_EQ(tick, 16);
    EXPECT_EQ(component().opacity(), 0.0f);
    EXPECT_FALSE(component().is_fading());
}

TEST_F(DesktopWindows, AFadeWhoseTimeIsClearedMeanwhileEndsAtItsNextTick)
{
    struct Case {
        bool fade_in;
        bool visible_after;
        float opacity_after;
    };
    // A fade-out must end hidden at opacity 0, and a fade-in must end visible at opacity 1.
    for (const Case c : {Case{false, false, 0.0f}, Case{true, true, 1.0f}}) {
        make(c.fade_in ? 500 : 0, c.fade_in ? 0 : 500);
        component().set_clock(+[] { return fake_now; });
        fake_now = 1000;
        // Puts the window in the opposite state first, so that the next call has a change to fade.
        // The fade time in this direction is 0, so it takes effect at once.
        jdesktopui_setvisible(window, c.fade_in ? 0 : 1);
        jdesktopui_setvisible(window, c.fade_in ? 1 : 0);
        ASSERT_TRUE(component().is_fading()) << c.fade_in;
        fake_now += 33;
        component().fade_step();
        // One tick of 33 ms has passed out of 500, so the fade is part-way when its duration drops
        // to 0. It must still reach its proper end state and not stop in between.
        jdesktopui_setfadetimes(window, 0, 0);
        for (int tick = 0; tick < 20 && component().is_fading(); ++tick) {
            fake_now += 33;
            component().fade_step();
        }
        EXPECT_FALSE(component().is_fading()) << c.fade_in;
        EXPECT_EQ(component().isVisible(), c.visible_after) << c.fade_in;
        EXPECT_EQ(component().opacity(), c.opacity_after) << c.fade_in;
        // make() overwrites the member, so each pass destroys its own window.
        jdesktopui_destroy(window);
        window = nullptr;
    }
}

// An owner that answers hit tests and hears presses, but does not paint.
struct QuietOwner {
    object ob;
    long mods;
    double x, y;
};

TEST_F(DesktopWindows, AnOwnerWithoutPaintLeavesItClearAndDecidesHitsAndHearsRightPresses)
{
    using kiv::objects::as_method;
    kivclass* c = class_findbyname(gensym("nobox"), gensym("desktop_quiet"));
    if (!c) {
        c = class_new("desktop_quiet", nullptr, nullptr, sizeof(QuietOwner), nullptr, 0);
        // Hits only right of x = 50.
        class_addmethod(c, as_method(+[](QuietOwner*, t_jdesktopui*, double* x, double*) -> void* {
                            return *x >= 50 ? reinterpret_cast<void*>(1) : nullptr;
                        }),
                        "hittest", atomtype_cant, 0);
        class_addmethod(c, as_method(+[](QuietOwner* o, t_jdesktopui*, long mods, double* x, double* y) {
                            o->mods = mods;
                            o->x = *x;
                            o->y = *y;
                        }),
                        "mousedown", atomtype_cant, 0);
        ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    }
    auto* owner = static_cast<QuietOwner*>(object_alloc(c));
    // A marker for "no press yet", which the wait further down watches for.
    owner->mods = -1;
    t_rect r{200, 150, 100, 80};
    window = jdesktopui_new(&owner->ob, JDESKTOPUI_FLAGS_FIRSTFLAG, &r);

    // The image starts fully transparent, so any pixel with alpha after painting was drawn by the
    // component. This needs no window on screen.
    juce::Image image(juce::Image::ARGB, 100, 80, true);
    {
        juce::Graphics g(image);
        component().paintEntireComponent(g, false);
    }
    int painted = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            painted += image.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
    EXPECT_EQ(painted, 0);

    EXPECT_FALSE(component().hitTest(10, 10));
    EXPECT_TRUE(component().hitTest(60, 10));

    // A real right-button press where the owner takes hits.
    kiv::toolkit::test::TestDisplay display = kiv::toolkit::test::open_test_display();
    // Without a display to connect to, the real mouse part is skipped and the checks above still
    // count.
    if (display) {
        jdesktopui_setvisible(window, 1);
        const auto xwindow =
            static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(component().getWindowHandle()));
        // The X server delivers pointer events only to a window that is viewable, so a press sent
        // earlier would miss it.
        ASSERT_TRUE(kiv::toolkit::test::run_until_viewable(display.get(), xwindow));
        // The server sends the press after the move: the toolkit handles them in that order.
        kiv::toolkit::test::warp_pointer(display.get(), 270, 170);
        // Button 3 is the right button in X.
        kiv::toolkit::test::set_button(display.get(), 3, true);
        kiv::toolkit::test::set_button(display.get(), 3, false);
        EXPECT_TRUE(run_until([owner] { return owner->mods != -1; }));
        EXPECT_EQ(owner->mods, 32 + 128);
        // The owner gets window coordinates: 270 - 200 = 70 and 170 - 150 = 20. As 70 is not below
        // 50, the hit test accepts the point.
        EXPECT_EQ(owner->x, 70);
        EXPECT_EQ(owner->y, 20);
    }
    jdesktopui_destroy(window);
    window = nullptr;
    object_free(owner);
}

TEST(DisplayAreas, APointOutsideEveryDisplayAnswersTheNearestOne)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* main = displays.getPrimaryDisplay();
    ASSERT_NE(main, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        t_pt point;
        long user_area;
        juce::Rectangle<int> expected;
    };
    // A million units past the right edge of the primary display, so no ordinary display layout
    // contains it.
    const auto right = main->totalArea.getRight() + 1.0e6;
    // The second field picks the area: 0 for the whole display, 1 for the part left free by panels
    // and docks. Every case expects the primary display, which holds when it is the nearest one to
    // each point, as with a single display. NaN has no distance to anything and also gives the
    // primary display.
    const Case cases[] = {
        {{10, 10}, 0, main->totalArea},
        {{10, 10}, 1, main->userArea},
        {{right, 10}, 0, main->totalArea},
        {{1.0e12, -1.0e12}, 1, main->userArea},
        {{nan, nan}, 0, main->totalArea},
    };
    for (const Case& c : cases) {
        t_rect r{};
        jmonitor_getdisplayrect_forpoint(c.user_area, c.point, &r);
        EXPECT_EQ(r.x, c.expected.getX()) << c.point.x;
        EXPECT_EQ(r.y, c.expected.getY()) << c.point.x;
        EXPECT_EQ(r.width, c.expected.getWidth()) << c.point.x;
        EXPECT_EQ(r.height, c.expected.getHeight()) << c.point.x;
    }
}

}  // namespace
