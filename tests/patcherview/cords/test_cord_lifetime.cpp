// Cords and views going away while a cord animates, and cords with hostile geometry.
#include "cord_fixture.h"
#include "kiv/eventcontext.h"

#include <cmath>
#include <functional>
#include <limits>

namespace kiv::test {
namespace {

class CordLifetime : public CordTest {
protected:
    // Runs the message loop until `done` answers true or ten seconds passed; answers `done`.
    static bool run_until(const std::function<bool()>& done)
    {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (!done() && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return done();
    }
};

// Whatever goes first (the cord, its source box or the view), the animator never touches it
// again.
TEST_F(CordLifetime, WhatGoesAwayWhileACordAnimates)
{
    enum class Gone { Cord, SourceBox, View };
    struct Case {
        const char* name;
        bool retract;
        Gone gone;
    };
    const Case cases[] = {
        {"wiggling cord freed", false, Gone::Cord},
        {"retracting cord freed", true, Gone::Cord},
        {"retracting cord's box freed", true, Gone::SourceBox},
        {"view closed while retracting (last: the view stays closed)", true, Gone::View},
    };
    // Animations of a second: what goes, goes while they run, also on a loaded machine.
    jpatchline_setwiggletime(1000);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tbox* a = boxAt(200, 20, 60, 22);
        tbox* b = boxAt(200, 120, 60, 22);
        t_jpatchline* l = pendingFrom(a, 300, 250);
        if (k.retract) {
            jpatchline_free_animated(l, 1000);
        } else {
            eventcontext_begin(EVENTCONTEXT_KIND_UI, EVENTCONTEXT_VARIANT_MOUSE, 0, nullptr);
            ASSERT_EQ(jpatchline_completeconnection(l, reinterpret_cast<object*>(b), 0), 0);
            eventcontext_end();
        }
        ASSERT_NE(l->animation, nullptr);
        // What goes, goes while the animation runs: once it has drawn a step.
        ASSERT_TRUE(run_until([&] { return l->animation && kiv::patcherview::cord_animation(l)->position > 0; }));
        switch (k.gone) {
        case Gone::Cord:
            object_free(l);
            break;
        case Gone::SourceBox:
            object_free(a);
            a = nullptr;
            break;
        case Gone::View:
            object_free(view);
            view = nullptr;
            break;
        }
        // The animation runs on after what it drew went: a cord retracting for as long, started
        // now, ends after it. Every cord goes with them.
        tbox* witnessBox = boxAt(400, 20, 60, 22);
        jpatchline_free_animated(pendingFrom(witnessBox, 450, 250), 1000);
        EXPECT_TRUE(run_until([&] { return jpatcher_get_firstline(reinterpret_cast<object*>(p)) == nullptr; }));
        object_free(witnessBox);
        if (k.gone == Gone::View) {
            // The retracted cord is freed when its animation ends, with no view left.
            EXPECT_EQ(jpatcher_get_firstline(reinterpret_cast<object*>(p)), nullptr);
            break;
        }
        EXPECT_EQ(jpatcher_get_firstline(reinterpret_cast<object*>(p)), nullptr);
        if (a)
            object_free(a);
        object_free(b);
        pump();
    }
}

// Non-finite and huge points, a cord of no length and a cord with many midpoints build a
// path, bounds, a view and a paint without faults; the hit tests answer misses.
TEST_F(CordLifetime, HostileGeometry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> midpoints;
    };
    std::vector<double> many;
    for (int i = 0; i < 5000; ++i)
        many.insert(many.end(), {40.0 + (i % 2) * 100, 40.0 + i * 0.05});
    const Case cases[] = {
        {"not a number", {nan, 100, 120, nan}},
        {"infinite", {inf, -inf, 120, 100}},
        {"huge", {1e300, -1e300, 1e18, 1e18}},
        {"no length", {230, 120, 230, 120}},
        {"many midpoints", many},
    };
    show();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t_jpatchline* l = cordBetween(230, 40, 230, 120);
        setMidpoints(l, k.midpoints);
        pump();
        t_rect r{};
        jpatchline_getbounds(l, &r);
        ASSERT_NE(viewOf(l), nullptr);
        const auto vb = viewOf(l)->getBounds();
        EXPECT_GE(vb.getWidth(), 0);
        EXPECT_GE(vb.getHeight(), 0);
        paintCanvas();
        c->setSelectedLines({reinterpret_cast<object*>(l)});
        pump();
        paintCanvas();
        c->setSelectedLines({});
        EXPECT_EQ(hit(l, nan, nan, 3, 3), -1);
        atom move[3] = {atomOf(1), dbl(nan), dbl(inf)};
        jpatchline_movesegment(l, sym("movesegment"), 3, move, nullptr);
        pump();
        object_free(l);
    }
}

}  // namespace
}  // namespace kiv::test
