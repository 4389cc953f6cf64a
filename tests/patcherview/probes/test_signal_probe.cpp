// The signal probe's bubble, its keys and visualizers, and the hover look of cords.
#include <gtest/gtest.h>

#include "probe_fixture.h"

namespace kiv::test {
namespace {

using Signal = SignalProbePatcherComponentListener;

class SignalProbeTest : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        show();
        preferences()["probeenable"] = 1;
        // The choice is static and outlives both bubble and test. With -1 here and the stored
        // entry deleted below, each test starts with no visualizer chosen.
        SignalBubbleComponent::m_visualizer = -1;
        if (!services().prefs)
            services().prefs = dictionary_new();
        dictionary_deleteentry(services().prefs, sym("visualizer_index"));
        s = port(20, 20, "tsig");
        b = port(40, 160);
        line = connect(s, b);
    }
    // Hovers the cord and returns the bubble at once, with no timer to run, or null when none was
    // made. Call away() before probing again, so that the next hover starts a new probe.
    SignalBubbleComponent* probe()
    {
        near(HitTestLine, lineView(line), 0);
        return listener<Signal>().getBubble();
    }
    tbox *s = nullptr, *b = nullptr;
    t_jpatchline* line = nullptr;
};

TEST_F(SignalProbeTest, TwentyChannelsPageSixteenAtATime)
{
    bindVisualizers(1);
    SignalBubbleComponent* bubble = probe();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->channelsPerPage, 16);
    int w = 0, h = 0;
    bubble->getBubbleContentSize(w, h);
    // Sixteen channel rows, two lines for paging and one for the visualizer name make 19 line
    // heights.
    EXPECT_EQ(h, bubble->lineHeight * (16 + 2 + 1));
    EXPECT_EQ(bubble->textLines(), juce::StringArray({"1 - 16 of 20", "Press Space for More", "viz0"}));
    // Space goes on to channel 17 and then wraps to the start. Left from the first page wraps to
    // the last full page, which begins at index 20 - 16 = 4 and so reads "5 - 20".
    const struct {
        int key;
        const char* paging;
        int first;
    } keys[] = {
        {juce::KeyPress::spaceKey, "17 - 20 of 20", 16},
        {juce::KeyPress::spaceKey, "1 - 16 of 20", 0},
        {juce::KeyPress::leftKey, "5 - 20 of 20", 4},
    };
    for (const auto& k : keys) {
        EXPECT_TRUE(bubble->keyPressed(juce::KeyPress(k.key)));
        EXPECT_EQ(bubble->textLines()[0], k.paging);
        // The count is what remains, up to a full page: from 16 only 4 channels are left, from 4
        // there are 16.
        EXPECT_EQ(visualizers().activations.back(), (std::vector<t_atom_long>{0, k.first, 20 - k.first < 16 ? 20 - k.first : 16}));
    }
    // A key the bubble has no use for must be reported as unhandled.
    EXPECT_FALSE(bubble->keyPressed(juce::KeyPress('a')));
    away();
    EXPECT_EQ(listener<Signal>().getBubble(), nullptr);
}

TEST_F(SignalProbeTest, UpAndDownCycleVisualizersAndStoreTheChoice)
{
    bindVisualizers(3);
    SignalBubbleComponent* bubble = probe();
    ASSERT_NE(bubble, nullptr);
    // Starts at a value that is no valid index, so a lookup that finds nothing cannot pass for a
    // stored choice.
    t_atom_long stored = -1;
    const struct {
        int key;
        int visualizer;
        const char* name;
    } steps[] = {
        {juce::KeyPress::upKey, 2, juce::CharPointer_UTF8("viz2 (\xe2\x86\x93 viz0)")},
        {juce::KeyPress::downKey, 0, juce::CharPointer_UTF8("viz0 (\xe2\x86\x93 viz1)")},
        {juce::KeyPress::downKey, 1, juce::CharPointer_UTF8("viz1 (\xe2\x86\x93 viz2)")},
    };
    for (const auto& st : steps) {
        bubble->keyPressed(juce::KeyPress(st.key));
        EXPECT_EQ(SignalBubbleComponent::m_visualizer, st.visualizer);
        EXPECT_EQ(bubble->textLines().strings.getLast(), juce::String(juce::CharPointer_UTF8(st.name)));
        dictionary_getlong(services().prefs, sym("visualizer_index"), &stored);
        EXPECT_EQ(stored, st.visualizer);
    }
    away();
}

TEST_F(SignalProbeTest, AStoredVisualizerOutOfRangeIsClamped)
{
    // Stored before the first probe, when the choice is still -1. With two visualizers the highest
    // index is 1, so 7 becomes 1.
    dictionary_appendlong(services().prefs, sym("visualizer_index"), 7);
    bindVisualizers(2);
    ASSERT_NE(probe(), nullptr);
    EXPECT_EQ(SignalBubbleComponent::m_visualizer, 1);
    away();
    gensym("__visualizers_list__")->binding = nullptr;
    object_free(visualizers().list);
    // The list was freed by hand, so the pointer is cleared to keep TearDown from freeing it a
    // second time.
    visualizers() = {};
    ASSERT_NE(probe(), nullptr);
    listener<Signal>().getBubble()->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(SignalBubbleComponent::m_visualizer, 0) << "without visualizers the number stays 0";
    away();
}

TEST_F(SignalProbeTest, ProbingOffMeansNoProbe)
{
    preferences()["probeenable"] = 0;
    EXPECT_EQ(probe(), nullptr);
    EXPECT_EQ(listener<Signal>().getProbedLine(), nullptr);
    away();
}

TEST_F(SignalProbeTest, ChannelCountsOfNoneOrBeyondAnIntAreSafe)
{
    // Zero and negative counts give no bubble. A count above the int range is held at the largest
    // int, 2147483647, and pages like any other.
    const struct {
        t_atom_long channels;
        const char* paging;  // null: no bubble
    } cases[] = {
        {0, nullptr},
        {-3, nullptr},
        {t_atom_long{1} << 32, "1 - 16 of 2147483647"},  // would wrap to 0 channels as an int
    };
    for (const auto& k : cases) {
        probe_channels() = k.channels;
        SignalBubbleComponent* bubble = probe();
        if (!k.paging) {
            EXPECT_EQ(bubble, nullptr) << k.channels;
        } else {
            ASSERT_NE(bubble, nullptr) << k.channels;
            EXPECT_EQ(bubble->textLines()[0], k.paging);
        }
        away();
    }
}

TEST_F(SignalProbeTest, FreeingTheProbedCordEndsTheProbe)
{
    ASSERT_NE(probe(), nullptr);
    // From here on the fixture's line pointer is dangling, so probe() must not be called again in
    // this test.
    object_free(line);
    pump();
    EXPECT_EQ(listener<Signal>().getBubble(), nullptr);
    EXPECT_EQ(listener<Signal>().getProbedLine(), nullptr);
}

TEST_F(SignalProbeTest, VerticalMiddleSegmentShowsTheLeftRightCursor)
{
    t_jpatchline* m = connect(port(200, 20), port(220, 200));
    std::vector<atom> pts(4);
    // Well clear of both ports: an inner point within a few pixels of a port's x snaps to it.
    const double xy[] = {300, 80, 300, 140};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(&pts[static_cast<size_t>(i)], xy[i]);
    jpatchline_settrail(m, nullptr, 4, pts.data());
    jpatchline_notifychanged(m);
    pump();
    auto* view = lineView(m);
    auto& canvas = c->getCanvas();
    const struct {
        long segment;
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] = {
        {1, juce::MouseCursor::LeftRightResizeCursor},
        {0, juce::MouseCursor::NormalCursor},
        {2, juce::MouseCursor::NormalCursor},
    };
    for (const auto& k : cases) {
        // Reset in each round, so a cursor left by the previous segment cannot satisfy the check.
        canvas.setMouseCursor(juce::MouseCursor::NormalCursor);
        near(HitTestLine, view, k.segment);
        EXPECT_TRUE(view->mouseIsOver);
        EXPECT_EQ(canvas.getMouseCursor(), juce::MouseCursor(k.cursor)) << "segment " << k.segment;
        away();
        EXPECT_FALSE(view->mouseIsOver);
    }
    setLocked(true);
    // Locked views have their own hit code for lines. The segment is the vertical one again, so
    // the cursor would change if the hover look still applied.
    near(HitTestLineLocked, view, 1);
    EXPECT_FALSE(view->mouseIsOver) << "locked views get no hover look";
    EXPECT_EQ(canvas.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    away();
}

}  // namespace
}  // namespace kiv::test
