// Completing connections (errors and the wiggle), retracting pending cords and the curved
// cords setting's animation.
#include "cord_fixture.h"
#include "kiv/eventcontext.h"

#include <functional>
#include <thread>

namespace kiv::test {
namespace {

class CordConnect : public CordTest {
protected:
    void runUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1000 && !done(); ++i)  // ten seconds at most
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
};

TEST_F(CordConnect, CompletingFailsLoudly)
{
    Console console;
    t_jpatchline* l = cordBetween(40, 40, 40, 200);
    EXPECT_EQ(jpatchline_completeconnection(l, nullptr, 0), -1);
    EXPECT_TRUE(console.posted("jpatchline_completeconnection: connection already completed."));

    tbox* a = boxAt(200, 20, 60, 22);
    tbox* b = boxAt(200, 120, 60, 22);
    t_jpatchline* pending = pendingFrom(a, 230, 100);
    EXPECT_EQ(jpatchline_completeconnection(pending, reinterpret_cast<object*>(b), 3), -1);
    EXPECT_TRUE(console.posted("patchcord inlet out of range: deleting patchcord"));
    EXPECT_FALSE(pending->connected);
    object_free(pending);

    t_jpatchline* loose = pendingFrom(a, 230, 100);
    EXPECT_EQ(jpatchline_completeconnection(loose, nullptr, 0), -1);
    EXPECT_TRUE(console.posted("jpatchline_completeeconnection: not enough information."));
    object_free(loose);
}

// Only a user's connection wiggles; its loose end first travels when it had more than 10
// units to go.
TEST_F(CordConnect, TheWiggleTravelsOnlyFromAfar)
{
    tbox* a = boxAt(200, 20, 60, 22);
    tbox* b = boxAt(200, 120, 60, 22);
    double ix = 0, iy = 0;
    {
        t_jpatchline* probe = cord(a, 0, b, 0);
        jpatchline_getendpoint(probe, &ix, &iy);
        object_free(probe);
    }
    jpatchline_setwiggletime(300);
    struct Case {
        const char* name;
        double dx, dy;
        bool ui;
        double split;
        bool animated;
    };
    const Case cases[] = {
        {"near", 3, -3, true, 0, true},
        {"far", 30, -40, true, 0.25, true},
        {"not a user event", 30, -40, false, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t_jpatchline* l = pendingFrom(a, ix + k.dx, iy + k.dy);
        if (k.ui)
            eventcontext_begin(EVENTCONTEXT_KIND_UI, EVENTCONTEXT_VARIANT_MOUSE, 0, nullptr);
        EXPECT_EQ(jpatchline_completeconnection(l, reinterpret_cast<object*>(b), 0), 0);
        if (k.ui)
            eventcontext_end();
        EXPECT_TRUE(l->connected);
        EXPECT_EQ(l->animation != nullptr, k.animated);
        EXPECT_DOUBLE_EQ(jpatchline_animationsplit(l), k.split);
        runUntil([l] { return l->animation == nullptr; });
        EXPECT_EQ(l->animation, nullptr);
        object_free(l);
    }
}

TEST_F(CordConnect, ARetractedCordIsFreedWhenItsAnimationEnds)
{
    tbox* a = boxAt(200, 20, 60, 22);
    t_jpatchline* l = pendingFrom(a, 300, 200);
    const object* line = reinterpret_cast<object*>(l);
    ASSERT_NE(c->getLineComponent(const_cast<object*>(line)), nullptr);
    jpatchline_free_animated(l, 0);
    runUntil([&] { return jpatcher_get_firstline(reinterpret_cast<object*>(p)) == nullptr; });
    EXPECT_EQ(jpatcher_get_firstline(reinterpret_cast<object*>(p)), nullptr);
    pump();
    EXPECT_EQ(c->getLineComponent(const_cast<object*>(line)), nullptr);
}

// The setting animates 1000 ms when turned on, 500 when off, 2500 with Shift, and not at all
// while the program starts.
TEST_F(CordConnect, TheCurvedSettingAnimatesEveryCord)
{
    t_jpatchline* l = cordBetween(40, 40, 140, 200);
    struct Case {
        t_atom_long value, shift;
        bool startup;
        double duration;
    };
    const Case cases[] = {{1, 0, false, 1000}, {0, 0, false, 500}, {0, 1, false, 2500}, {1, 0, true, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.duration);
        atom v = atomOf(k.value);
        if (k.startup)
            eventcontext_begin(EVENTCONTEXT_KIND_STARTUP, 0, 0, nullptr);
        EXPECT_EQ(jpatchline_setcurved(1, &v, k.shift), k.duration);
        if (k.startup)
            eventcontext_end();
        EXPECT_EQ(jpatchline_getcurved(), k.value);
        EXPECT_EQ(jpatchline_curvedprogress() >= 0, k.duration > 0);
        // While it runs, every cord is rebuilt curved with the progress as its wiggle.
        jpatchline_freepath(l);
        ASSERT_NE(jpatchline_getpath(l), nullptr);
        EXPECT_EQ(kiv::patcherview::cord_state(l).curved, k.duration > 0 ? 1 : k.value);
        runUntil([] { return jpatchline_curvedprogress() < 0; });
    }
}

// Set from another thread, the setting still animates, but from the main thread only.
TEST_F(CordConnect, TheCurvedSettingAnimatesOnTheMainThread)
{
    t_jpatchline* l = cordBetween(40, 40, 140, 200);
    atom v = atomOf(0);
    double duration = -1;
    // The message loop may run beside the calling thread, so when the animation starts is not
    // observed from there; that it starts and reshapes the cords is.
    std::thread([&] { duration = jpatchline_setcurved(1, &v, 0); }).join();
    EXPECT_EQ(duration, 500);
    EXPECT_EQ(jpatchline_getcurved(), 0);
    runUntil([] { return jpatchline_curvedprogress() >= 0; });
    EXPECT_GE(jpatchline_curvedprogress(), 0);
    jpatchline_freepath(l);
    ASSERT_NE(jpatchline_getpath(l), nullptr);
    EXPECT_EQ(kiv::patcherview::cord_state(l).curved, 1);
    runUntil([] { return jpatchline_curvedprogress() < 0; });
}

}  // namespace
}  // namespace kiv::test
