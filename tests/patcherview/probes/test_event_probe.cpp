// The event probe: the last message through a message cord, replaced by each new one.
#include <gtest/gtest.h>

#include "probe_fixture.h"

namespace kiv::test {
namespace {

using Probe = EventProbePatcherComponentListener;

class EventProbeTest : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        show();
        preferences()["eventprobing"] = 1;
        // A global switch, so TearDown must turn it off again for the tests of other fixtures.
        g_outlet_cache = 1;
        a = port(20, 20);
        b = port(40, 120);
        line = connect(a, b);
        out = jbox_getoutlet(&a->b, 0);
    }
    void TearDown() override
    {
        g_outlet_cache = 0;
        ProbeTest::TearDown();
    }
    // Puts the message straight into the outlet's cache without going through a box method, then
    // pumps so that a bubble on show has its new text before the caller checks it.
    void send(const char* selector, std::vector<atom> args)
    {
        outlet_cache(out, sym(selector), static_cast<t_atom_long>(args.size()), args.data());
        pump();
    }
    // Reads the cord's values directly, with no hovering and no bubble needed.
    juce::String probeText()
    {
        juce::String text;
        Probe::getProbeValues(&line->ob, text);
        return text;
    }
    juce::String shown()
    {
        auto* bubble = listener<Probe>().getBubble();
        return bubble ? bubble->getText() : "<none>";
    }
    tbox *a = nullptr, *b = nullptr;
    t_jpatchline* line = nullptr;
    void* out = nullptr;
};

atom L(t_atom_long n)
{
    atom x;
    atom_setlong(&x, n);
    return x;
}
atom F(double d)
{
    atom x;
    atom_setfloat(&x, d);
    return x;
}

TEST_F(EventProbeTest, EachMessageReplacesTheShownOne)
{
    auto& probe = listener<Probe>();
    near(HitTestLine, lineView(line), 0);
    EXPECT_TRUE(probe.isTimerRunning());
    // Calling the callback by hand skips the hover delay.
    probe.timerCallback();
    EXPECT_EQ(shown(), "no data") << "a fresh cord has seen nothing";
    // The selectors int and list are left out of the text while others lead it. The twelve-item
    // list is cut after ten items and marked with dots, and a quote inside a symbol is shown
    // escaped.
    const struct {
        const char* selector;
        std::vector<atom> args;
        const char* text;
    } cases[] = {
        {"set", {L(1), F(2.5)}, "set 1 2.5"},
        {"bang", {}, "bang"},
        {"int", {L(3)}, "3"},
        {"list", {L(1), L(2), L(3), L(4), L(5), L(6), L(7), L(8), L(9), L(10), L(11), L(12)},
         "1 2 3 4 5 6 7 8 9 10 ..."},
        {"a\"b", {}, "a\\\"b"},
    };
    for (const auto& m : cases) {
        send(m.selector, m.args);
        EXPECT_EQ(shown(), m.text) << m.selector;
    }
    away();
    EXPECT_EQ(probe.getBubble(), nullptr);
    send("int", {L(4)});
    EXPECT_EQ(probe.getBubble(), nullptr) << "the stopped probe is not told";
}

TEST_F(EventProbeTest, MessagesFromBeforeTheConnectionAreNeverReported)
{
    // The outlet has already cached 7 when the second cord is made. The older cord from that
    // outlet reports it, but the new one must still say "no data".
    send("int", {L(7)});
    EXPECT_EQ(probeText(), "7");
    tbox* c2 = port(200, 120);
    t_jpatchline* later = connect(a, c2);
    juce::String text;
    Probe::getProbeValues(&later->ob, text);
    EXPECT_EQ(text, "no data");
}

TEST_F(EventProbeTest, LeavingBeforeTheDelayShowsNothingAndStopsTheProbe)
{
    auto& probe = listener<Probe>();
    near(HitTestLine, lineView(line), 0);
    ASSERT_TRUE(probe.isTimerRunning());  // the delay has begun
    away();
    EXPECT_FALSE(probe.isTimerRunning());
    // With the timer stopped, only what was posted before could show it.
    ASSERT_TRUE(toolkit::test::run_posted());
    EXPECT_EQ(probe.getBubble(), nullptr);
    EXPECT_EQ(probe.getProbedLine(), nullptr);
}

TEST_F(EventProbeTest, NothingForOtherNamespacesSignalCordsOrProbingOff)
{
    // This probe is built for another namespace and is not among the editor's listeners, so it is
    // told of the hover by hand, after near() has made the line the current one.
    Probe other(c, sym("wusk"));
    near(HitTestLine, lineView(line), 0);
    other.mouseEnterLine(c);
    EXPECT_FALSE(other.isTimerRunning());
    away();

    tbox* s = port(200, 20, "tsig");
    t_jpatchline* sig = connect(s, b);
    near(HitTestLine, lineView(sig), 0);
    EXPECT_FALSE(listener<Probe>().isTimerRunning());
    away();

    // Changed after the listener was created, so this also shows that the preference is consulted
    // at hover time.
    preferences()["eventprobing"] = 0;
    near(HitTestLine, lineView(line), 0);
    EXPECT_FALSE(listener<Probe>().isTimerRunning());
    away();
}

TEST_F(EventProbeTest, OptionPostsEachShownTextLiterally)
{
    Console console;
    // The modifier stays down through the delay, the message and the leaving, as each of these
    // could post.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    near(HitTestLine, lineView(line), 0);
    listener<Probe>().timerCallback();
    // A selector full of format directives: it comes out unchanged only if the text is never used
    // as a format string.
    send("%s%n", {});
    away();
    // One line from the timer and one from the message; leaving adds none.
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0], "no data");
    EXPECT_EQ(console.lines[1], "%s%n");
}

// Through the display: the pointer rests on the cord, and a message arrives.
TEST_F(EventProbeTest, RestingOnACordShowsItsLastMessage)
{
    if (!showOnScreen())
        GTEST_SKIP() << "no display";
    // Parks the pointer away from the cord, so that the later move counts as entering it.
    pointerTo(300, 250);
    send("set", {L(1), F(2.5)});
    t_pt s{}, e{};
    jpatchline_getstartpoint(line, &s.x, &s.y);
    jpatchline_getendpoint(line, &e.x, &e.y);
    // The cord has no inner points, so the middle between its ends lies on it.
    pointerTo((s.x + e.x) / 2, (s.y + e.y) / 2);
    ASSERT_EQ(c->nearPart, HitTestLine);
    // Waits on the condition, not for a fixed time, since the bubble appears only after the hover
    // delay.
    EXPECT_TRUE(toolkit::test::run_until([&] { return shown() == "set 1 2.5"; })) << shown();
    send("int", {L(3)});
    EXPECT_TRUE(toolkit::test::run_until([&] { return shown() == "3"; })) << shown();
    pointerTo(300, 250);
    EXPECT_EQ(listener<Probe>().getBubble(), nullptr);
}

}  // namespace
}  // namespace kiv::test
