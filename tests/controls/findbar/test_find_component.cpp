// The find bar: every user action as one message to its master (none without a master), its
// layout, the result labels and activation, with real pointer and keys where the user acts.
#include "findbar_fixture.h"

namespace kiv::test::findbar {
namespace {

using kiv::controls::FindComponent;

TEST_F(FindbarTest, WithoutAMasterNoActionSendsAnything)
{
    FindComponent bar(true);
    bar.setSize(900, 26);
    // The handlers are called directly, as there is no window to click in. The braced list needs a
    // single element type, hence the cast for Done.
    for (juce::Button* b : {&bar.getSelectAllButton(), &bar.getPrevButton(), &bar.getNextButton(),
                            static_cast<juce::Button*>(&bar.getDoneButton())})
        bar.buttonClicked(b);
    bar.textEditorReturnKeyPressed(bar.getField());
    bar.textEditorEscapeKeyPressed(bar.getField());
    bar.getField().setText("typed", true);
    bar.findComponentLabelClicked(&bar.getResultLabel(0));
    EXPECT_TRUE(heard().empty());
}

TEST_F(FindbarTest, TheFieldWidthFollowsWhatTheButtonsLeave)
{
    FindComponent bar(true);
    bar.setSize(900, 26);
    // The widths are read from the laid-out bar, so that each case can set exactly how much room
    // is left beside the buttons.
    const int buttons = bar.getSelectAllButton().getWidth() + bar.getNextButton().getWidth() +
                        bar.getPrevButton().getWidth() + bar.getDoneButton().getWidth();
    // With 800 left the field gets 250, and with 400 it gets 120. With 200 and with 10 it gets 100
    // alike, so the field keeps that width even where the room is too small for it.
    const struct {
        int rest, field;
    } cases[] = {{800, 250}, {400, 120}, {200, 100}, {10, 100}};
    for (const auto& c : cases) {
        bar.setSize(buttons + c.rest, 26);
        EXPECT_EQ(bar.getSearchField().getBounds(), juce::Rectangle<int>(5, 3, c.field, 20)) << c.rest;
    }
    bar.setSize(buttons + 800, 26);
    const int sa = bar.getSelectAllButton().getWidth(), prev = bar.getPrevButton().getWidth();
    // The gaps are 5 pixels. The field ends at 5 + 250 = 255, so Select All starts at 260, Prev at
    // 260 + sa + 5, and Next 5 after the end of Prev.
    EXPECT_EQ(bar.getSelectAllButton().getPosition(), juce::Point<int>(260, 3));
    EXPECT_EQ(bar.getPrevButton().getPosition(), juce::Point<int>(250 + sa + 15, 3));
    EXPECT_EQ(bar.getNextButton().getPosition(), juce::Point<int>(250 + sa + prev + 20, 3));
    // Done is 13 wide and starts 18 before the right edge, which leaves 5 free there whatever the
    // field's width is.
    EXPECT_EQ(bar.getDoneButton().getBounds(), juce::Rectangle<int>(bar.getWidth() - 18, 6, 13, 13));

    // Without Select All, Prev and Next keep their places, before and after the next layout.
    const juce::Point<int> prevAt = bar.getPrevButton().getPosition();
    // The button is taken out of the bar rather than hidden, so its missing parent is what shows
    // the change.
    bar.setSelectAllVisible(false);
    EXPECT_EQ(bar.getSelectAllButton().getParentComponent(), nullptr);
    EXPECT_EQ(bar.getPrevButton().getPosition(), prevAt);
    // JUCE calls resized() only when the size changes, so one pixel more forces a new layout.
    bar.setSize(bar.getWidth() + 1, 26);
    EXPECT_EQ(bar.getPrevButton().getPosition(), prevAt);
}

TEST_F(FindbarTest, ResultTextsLayTheLabelsOutAtOnceAgainstTheRightEdge)
{
    FindComponent bar(true);
    bar.setSize(900, 26);
    auto& first = bar.getResultLabel(0);
    auto& second = bar.getResultLabel(1);
    // Neither a resize nor a run of the message loop follows, so the setters themselves have to
    // place the labels.
    bar.setFindResult2Text("in 2 subpatchers");
    bar.setFindResult1Text("3 found");
    const int left = first.getX();
    // The second label ends 5 before the bar's width of 900 and the first ends where the second
    // starts, so a longer first text can only grow to the left.
    EXPECT_EQ(second.getRight(), 895);
    EXPECT_EQ(first.getRight(), second.getX());
    EXPECT_EQ(first.getWidth(), first.getFont().getStringWidth("3 found") + 20 + 6);
    bar.setFindResult1Text("3 found in the patcher");
    EXPECT_LT(first.getX(), left);
    EXPECT_EQ(first.getRight(), second.getX());
    EXPECT_TRUE(second.getFont().isUnderlined());
    EXPECT_FALSE(first.getFont().isUnderlined());
}

TEST_F(FindbarTest, SettingTheTextOrTheFlagsTellsTheMasterNothing)
{
    Recorder master;
    FindComponent bar(false);
    bar.setFindMaster(master.get());
    // A new bar has the low sixteen bits set. Setting 5 replaces them and does not merge with
    // them.
    EXPECT_EQ(bar.getFindFlags(), 0xffffu);
    bar.setFindFlags(5);
    EXPECT_EQ(bar.getFindFlags(), 5u);
    bar.setFindText("metro");
    EXPECT_EQ(bar.getFindText(), "metro");
    EXPECT_TRUE(heard().empty());
    // Only the searching buttons are switched off. The field and Done stay enabled, so the user
    // can still change the text or press Done.
    bar.setFindEnablement(false);
    EXPECT_FALSE(bar.getNextButton().isEnabled());
    EXPECT_FALSE(bar.getPrevButton().isEnabled());
    EXPECT_FALSE(bar.getSelectAllButton().isEnabled());
    EXPECT_TRUE(bar.getField().isEnabled());
    EXPECT_TRUE(bar.getDoneButton().isEnabled());
}

class FindBarWindow : public PointerTest {
protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        bar.setFindMaster(master.get());
        bar.setBounds(0, 0, 900, 26);
        ASSERT_NO_FATAL_FAILURE(show(bar));
    }
    // Hides the base's click(), which presses wherever the pointer already is; this one moves the
    // pointer first.
    void click(juce::Component& c, juce::Point<int> local) { click_at(c, local); }
    // Runs until the master heard `count` messages, then a little longer for any extra.
    bool heard_count(size_t count)
    {
        // The count is the total since heard() was last cleared, not an increase. More messages
        // than that also end the wait, so an extra one shows up only when the caller compares the
        // whole log.
        const bool reached = tt::run_until_handled(display.get(), xwindow(), [&] { return heard().size() >= count; });
        tt::run_posted();
        return reached;
    }

    // Declared before the bar, so that it is destroyed after the bar that points to it.
    Recorder master;
    FindComponent bar{true};
};

TEST_F(FindBarWindow, EveryUserActionReachesTheMasterOnce)
{
    ASSERT_NO_FATAL_FAILURE(click(bar.getField(), {20, 10}));
    // Keys go to whatever holds the focus, so nothing may be typed before the field has it.
    ASSERT_TRUE(tt::run_until([&] { return bar.getField().hasKeyboardFocus(false); }));
    tt::press_key(display.get(), XK_a);
    ASSERT_TRUE(heard_count(1));
    tt::press_key(display.get(), XK_Return);
    ASSERT_TRUE(heard_count(2));
    tt::press_key(display.get(), XK_Escape);
    ASSERT_TRUE(heard_count(3));
    for (juce::Component* b : {static_cast<juce::Component*>(&bar.getSelectAllButton()),
                               static_cast<juce::Component*>(&bar.getPrevButton()),
                               static_cast<juce::Component*>(&bar.getNextButton()),
                               static_cast<juce::Component*>(&bar.getDoneButton())}) {
        const size_t before = heard().size();
        ASSERT_NO_FATAL_FAILURE(click(*b, {b->getWidth() / 2, b->getHeight() / 2}));
        ASSERT_TRUE(heard_count(before + 1));
    }
    // The field's clear button empties it: one change; on the empty field, none.
    const juce::Point<int> clear{bar.getSearchField().getWidth() - 12, bar.getSearchField().getHeight() / 2};
    ASSERT_NO_FATAL_FAILURE(click(bar.getSearchField(), clear));
    // Three keys, four buttons and this clearing make eight. There is something to clear because
    // the typed letter is still in the field.
    ASSERT_TRUE(heard_count(8));
    ASSERT_NO_FATAL_FAILURE(click(bar.getSearchField(), clear));
    // The click has already run what was posted, so an unwanted ninth message would be in the log
    // by now.
    EXPECT_EQ(bar.getFindText(), "");
    EXPECT_EQ(heard(), (std::vector<std::string>{"findtextchanged", "findreturnkeypressed", "finddoneclicked",
                                                 "findselectallclicked", "findprevclicked", "findnextclicked",
                                                 "finddoneclicked", "findtextchanged"}));
}

TEST_F(FindBarWindow, APressOnAResultLabelSendsItsScreenBottomLeft)
{
    bar.setFindResult1Text("3 found");
    bar.setFindResult2Text("in 1 subpatcher");
    for (int i = 0; i < 2; ++i) {
        // Emptied for each label, so that the log can be compared with a single message.
        heard().clear();
        auto& label = bar.getResultLabel(i);
        ASSERT_NO_FATAL_FAILURE(click(label, {label.getWidth() / 2, label.getHeight() / 2}));
        ASSERT_TRUE(heard_count(1));
        const auto r = label.getScreenBounds();
        EXPECT_EQ(heard(), std::vector<std::string>{(i == 0 ? "findresults1clicked " : "findresults2clicked ") +
                                                    std::to_string(r.getX()) + " " + std::to_string(r.getBottom())});
    }
}

TEST_F(FindBarWindow, ActivatingTheEmptyFieldSelectsNothingAndTakesTheFocus)
{
    // The argument decides about the focus: with false the field is left without it, with true the
    // field gets it, though perhaps only after the message loop has run.
    bar.activateFind(false);
    EXPECT_FALSE(bar.getField().hasKeyboardFocus(false));
    bar.activateFind(true);
    ASSERT_TRUE(tt::run_until([&] { return bar.getField().hasKeyboardFocus(false); }));
    EXPECT_EQ(bar.getField().getHighlightedRegion(), juce::Range<int>(0, 0));
    bar.setFindText("metro");
    bar.activateFind(true);
    // The text has five characters, so 0 to 5 is the whole of it.
    EXPECT_EQ(bar.getField().getHighlightedRegion(), juce::Range<int>(0, 5));
    EXPECT_TRUE(heard().empty());
}

}  // namespace
}  // namespace kiv::test::findbar
