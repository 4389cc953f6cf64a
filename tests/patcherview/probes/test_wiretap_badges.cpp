// Watchpoints through the cord, the probe methods of cords, badges and the message animation.
#include <gtest/gtest.h>

#include "kiv/jaccess.h"
#include "kiv/wiretap.h"
#include "messages/msg_debug_hooks.h"
#include "probe_fixture.h"

namespace kiv::test {
namespace {

// Checks the cord side and the view side of a watchpoint against each other, on one cord that
// SetUp draws between two boxes in a shown view. tap() writes the id and flags through the cord's
// attribute and runs the queued work, info() reads the pair back, and look() asks the cord view's
// badge how it would be drawn. A tap with id 0 takes the watchpoint and its badge away again, so
// look() is called only while a nonzero id is set. The dot's test then drives the animation by
// hand, from the run through the hold to the restart.
class WiretapTest : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        show();
        a = port(20, 20);
        b = port(40, 160);
        line = connect(a, b);
    }
    void TearDown() override
    {
        // Tracing is switched by a free function and not through the fixture, so it is put back
        // here or the next test would start with it on.
        kiv::objects::msg_debug_settracing(0);
        ProbeTest::TearDown();
    }
    void tap(t_atom_long id, t_atom_long flags)
    {
        atom av[2];
        atom_setlong(av, id);
        atom_setlong(av + 1, flags);
        object_attr_setvalueof(line, sym("wiretap_info"), 2, av);
        pump();
    }
    std::pair<t_atom_long, t_atom_long> info()
    {
        t_atom_long ac = 0;
        // Starts null so that the attribute call allocates the atoms; this function then owns them
        // and frees them once both values are copied out.
        atom* av = nullptr;
        object_attr_getvalueof(line, sym("wiretap_info"), &ac, &av);
        std::pair<t_atom_long, t_atom_long> r{atom_getlong(av), atom_getlong(av + 1)};
        sysmem_freeptr(av);
        return r;
    }
    PatchlineBadgeComponent::Look look() { return lineView(line)->badge->look(); }
    tbox *a = nullptr, *b = nullptr;
    t_jpatchline* line = nullptr;
};

TEST_F(WiretapTest, WiretapInfoMakesKeepsAndRemovesTheWatchpoint)
{
    tap(5, 0);
    ASSERT_NE(line->wiretap, nullptr);
    EXPECT_EQ(info(), std::make_pair(t_atom_long(5), t_atom_long(0)));
    EXPECT_NE(lineView(line)->badge, nullptr);

    t_dictionary* d = dictionary_new();
    object_method(line, sym("appendwiretap"), d);
    // The flags start at -1 because the expected value is 0: only a real write by the cord can
    // turn one into the other.
    t_atom_long id = 0, flags = -1;
    EXPECT_EQ(dictionary_getlong(d, sym("watchpoint_id"), &id), 0);
    EXPECT_EQ(dictionary_getlong(d, sym("watchpoint_flags"), &flags), 0);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(flags, 0);
    object_free(d);

    // A second cord asking for a taken id gets another one.
    t_jpatchline* other = connect(a, port(200, 160));
    atom av[2];
    atom_setlong(av, 5);
    atom_setlong(av + 1, 1);
    // Set directly and not with tap(), which writes to the fixture's own cord. That cord still
    // holds id 5 here.
    object_attr_setvalueof(other, sym("wiretap_info"), 2, av);
    EXPECT_NE(wiretap_get_id(other->wiretap), 5);
    EXPECT_EQ(other->wiretapid, wiretap_get_id(other->wiretap));

    tap(0, 0);
    EXPECT_EQ(line->wiretap, nullptr);
    EXPECT_EQ(info(), std::make_pair(t_atom_long(0), t_atom_long(0)));
    EXPECT_EQ(lineView(line)->badge, nullptr);
}

TEST_F(WiretapTest, ProbeMethodsOfCords)
{
    tbox* s = port(200, 20, "tsig");
    t_jpatchline* sig = connect(s, b);
    t_atom_long repaint = 0;
    const double on = 1;
    for (int i = 0; i < 32; ++i)
        object_method(sig, sym("showprobe"), &repaint, &on);
    EXPECT_EQ(kiv::patcherview::cord_state(sig).probePhase, 0) << "32 steps wrap the phase";
    // The loop above may have left this at 1, so it is cleared to show that the call with 0 asks
    // for the repaint itself.
    repaint = 0;
    const double off = 0;
    object_method(sig, sym("showprobe"), &repaint, &off);
    EXPECT_EQ(repaint, 1);

    t_atom_long n = 0;
    object_method(sig, sym("startprobe"), &n);
    EXPECT_EQ(n, 20);
    EXPECT_EQ(object_attr_getlong(line, sym("channels")), 1) << "a source without a channel method";
}

TEST_F(WiretapTest, BadgeLookFollowsFlagsDisabledAndTrace)
{
    kiv::objects::msg_debug_settracing(1);
    tap(3, 3);
    auto l = look();
    EXPECT_TRUE(l.dual);
    EXPECT_EQ(l.label, "3");
    EXPECT_EQ(l.text, juce::Colours::white);
    EXPECT_EQ(l.fontHeight, 14.0f);

    // Removing the watchpoint first makes the next tap create a new one with id 12, with nothing
    // left of id 3 and its flags.
    tap(0, 0);
    tap(12, 0);
    l = look();
    EXPECT_FALSE(l.dual);
    EXPECT_EQ(l.disc, PatchlineBadgeComponent::disabledColour);
    EXPECT_EQ(l.text, juce::Colour(85, 85, 85));
    EXPECT_EQ(l.fontHeight, 12.0f) << "ids over 9";

    object_attr_setlong(line, sym("disabled"), 1);
    pump();
    l = look();
    EXPECT_EQ(l.label, "x");
    EXPECT_EQ(l.disc, PatchlineBadgeComponent::breakColour);
    EXPECT_EQ(l.text, juce::Colours::white);
    // The cord is enabled again before tracing goes off, so the fainter badge below comes from
    // tracing alone.
    object_attr_setlong(line, sym("disabled"), 0);
    pump();

    kiv::objects::msg_debug_settracing(0);
    EXPECT_FLOAT_EQ(look().alpha, 0.4f);
    EXPECT_TRUE(look().visible);
    setLocked(true);
    EXPECT_FALSE(look().visible) << "trace off in a locked view";
}

TEST_F(WiretapTest, ChannelBadgeOfAHundredAndTwentyEightChannelsUsesTenPoints)
{
    // Set before the cord is made and hovered, as the label is built from this count. Three digits
    // get 10 points, where one digit gets 14 and two get 12.
    probe_channels() = 128;
    t_jpatchline* mc = connect(port(200, 20, "tmc"), b);
    auto* view = lineView(mc);
    view->setMouseIsOver(true);
    ASSERT_NE(view->infoBadge, nullptr);
    auto l = view->infoBadge->look();
    EXPECT_EQ(l.label, "128");
    EXPECT_EQ(l.fontHeight, 10.0f);
    view->setMouseIsOver(false);
    EXPECT_EQ(view->infoBadge, nullptr);
}

// The dot is stepped through its own timer callback with its start time set back, and its
// timer is stopped between steps, so the machine's load cannot move it.
TEST_F(WiretapTest, BreakpointDotRunsHoldsAndFollowsTheMovedBadge)
{
    tap(1, 2);
    line->pulsing = 1;
    c->linenotify_pulsate(&line->ob);
    auto* view = lineView(line);
    ASSERT_NE(view->messageAnimation, nullptr);
    // This reference holds for the whole breakpoint run, restart included. After the pulse is
    // cleared further down, the animation is reached through the view again, because it may be
    // another object or gone.
    auto& dot = *view->messageAnimation;
    EXPECT_TRUE(dot.isBreakpoint);
    EXPECT_EQ(dot.getTimerInterval(), dot.timerInterval);
    ASSERT_NE(view->badge, nullptr);
    EXPECT_FLOAT_EQ(dot.endPosition, view->badge->pathPosition) << "the run ends at the badge";
    // Steps the run as if the given time had passed since it started.
    auto stepAfter = [&](uint32_t ms) {
        // The subtraction is unsigned, so it stays right even if the millisecond counter has just
        // wrapped.
        dot.startTime = juce::Time::getMillisecondCounter() - ms;
        dot.timerCallback();
    };

    stepAfter(100);
    dot.stopTimer();
    EXPECT_FALSE(dot.holding);
    EXPECT_GT(dot.currentPosition, dot.startPosition);
    EXPECT_LE(dot.currentPosition, dot.endPosition);

    stepAfter(260);
    EXPECT_TRUE(dot.holding) << "250 ms reach the badge";
    EXPECT_EQ(dot.getTimerInterval(), dot.holdTime);
    dot.stopTimer();
    EXPECT_FLOAT_EQ(dot.currentPosition, dot.endPosition);
    const float before = dot.endPosition;

    std::vector<atom> pts(4);
    // Two points as x, y pairs, (300, 60) and (300, 170). The detour to x = 300 changes the cord's
    // path, and with it the badge's position along it.
    const double xy[] = {300, 60, 300, 170};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(&pts[static_cast<size_t>(i)], xy[i]);
    jpatchline_settrail(line, nullptr, 4, pts.data());
    jpatchline_notifychanged(line);
    pump();
    // The cord view tells the dot of the move through the message loop; the dot's timer is
    // stopped, so waiting cannot end the hold.
    for (int i = 0; i < 1000 && dot.endPosition == before; ++i)
        runFor(10);
    EXPECT_TRUE(dot.holding);
    EXPECT_NE(dot.endPosition, before);
    EXPECT_FLOAT_EQ(dot.currentPosition, view->badge->pathPosition) << "the dot jumps to the badge";

    dot.timerCallback();  // the hold's end
    EXPECT_FALSE(dot.holding) << "after the hold the run starts again";
    EXPECT_FLOAT_EQ(dot.currentPosition, dot.startPosition);
    EXPECT_EQ(dot.getTimerInterval(), dot.timerInterval);
    dot.stopTimer();

    line->pulsing = 0;
    c->linenotify_pulsate(&line->ob);
    ASSERT_NE(view->messageAnimation, nullptr);
    EXPECT_FALSE(view->messageAnimation->isBreakpoint);
    // 260 ms is past the 250 ms run. With no breakpoint there is no hold, so this one callback
    // finishes the animation and the view's pointer is empty afterwards.
    view->messageAnimation->startTime = juce::Time::getMillisecondCounter() - 260;
    view->messageAnimation->timerCallback();
    EXPECT_EQ(view->messageAnimation, nullptr) << "the continue run ends the animation";
}

}  // namespace
}  // namespace kiv::test
