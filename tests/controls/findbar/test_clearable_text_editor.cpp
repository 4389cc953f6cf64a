// The search field: what its icons leave to the inner editor, the clear button drawn and pressed,
// and the click-to-focus variant under real pointer and keys.
#include "findbar_fixture.h"

namespace kiv::test::findbar {
namespace {

using kiv::controls::ClearableTextEditor;

struct ChangeCounter : juce::TextEditor::Listener {
    int changes = 0;
    void textEditorTextChanged(juce::TextEditor&) override { ++changes; }
};

TEST_F(FindbarTest, TheIconsInsetTheInnerEditor)
{
    const struct {
        int width;
        bool glass, clear;
        juce::Rectangle<int> editor;
    } cases[] = {
        {10, true, true, {10, 0, 0, 22}},  // the glass takes all; nothing is left for the clear button
        {30, true, true, {18, 0, 0, 22}},
        {100, true, true, {18, 0, 64, 22}},
        {100, false, true, {0, 0, 82, 22}},
        {100, true, false, {18, 0, 82, 22}},
        {100, false, false, {0, 0, 100, 22}},
    };
    for (const auto& c : cases) {
        ClearableTextEditor field(false);
        field.setHasMagnifyingGlass(c.glass);
        field.setHasClearButton(c.clear);
        field.setSize(c.width, 22);
        EXPECT_EQ(field.getEditor()->getBounds(), c.editor) << c.width << " " << c.glass << c.clear;
    }
}

TEST_F(FindbarTest, TheClearButtonShowsOnlyWhenOnAndTheFieldHoldsText)
{
    ClearableTextEditor field(false);
    field.setBackgroundColour(colour_of(kFieldBackground));
    field.setMagnifyingGlassColour(colour_of(kCircle));
    field.setSize(100, 22);
    // Inside the circle, off its cross.
    const auto circle_shown = [&] { return near(painted(field).getPixelAt(100 - 12, 11 - 4), colour_of(kCircle)); };
    // The editor tells its listeners of a change from the message loop.
    const auto type = [&](const char* text) {
        field.getEditor()->setText(text, true);
        ASSERT_TRUE(tt::run_posted());
    };

    type("abc");
    EXPECT_FALSE(field.hasText());
    EXPECT_FALSE(circle_shown());
    field.setHasClearButton(true);
    EXPECT_TRUE(field.hasText());
    EXPECT_TRUE(circle_shown());
    type("");
    EXPECT_FALSE(field.hasText());
    EXPECT_FALSE(circle_shown());
    type("x");
    field.setHasClearButton(false);
    EXPECT_FALSE(field.hasText());
    type("xy");
    EXPECT_FALSE(field.hasText());
    EXPECT_FALSE(circle_shown());
}

class FieldWindow : public PointerTest {
protected:
    // Presses at one point of the component and releases at another, both local.
    void press_release(juce::Component& c, juce::Point<int> down, juce::Point<int> up)
    {
        ASSERT_NO_FATAL_FAILURE(move(c, down, [&] { return c.isMouseOver(); }));
        ASSERT_NO_FATAL_FAILURE(click(&c, up));
    }
};

TEST_F(FieldWindow, APressInTheClearButtonClearsOnlyWhenReleasedThere)
{
    window.setBounds(40, 40, 240, 60);
    ClearableTextEditor field(false);
    field.setHasClearButton(true);
    field.setBounds(10, 19, 200, 22);
    window.addAndMakeVisible(field);
    ChangeCounter counter;
    field.getEditor()->addListener(&counter);
    ASSERT_TRUE(tt::settle_window(window));
    field.getEditor()->setText("abc", false);
    const juce::Point<int> button{200 - 12, 11};

    ASSERT_NO_FATAL_FAILURE(press_release(field, button, {100, 11}));
    EXPECT_EQ(field.getEditor()->getText(), "abc");
    EXPECT_EQ(counter.changes, 0);
    EXPECT_FALSE(field.isClearButtonPressed());

    ASSERT_NO_FATAL_FAILURE(press_release(field, button, button + juce::Point<int>{2, 2}));
    EXPECT_EQ(field.getEditor()->getText(), "");
    EXPECT_EQ(counter.changes, 1);
    EXPECT_FALSE(field.hasText());

    // An empty field is not changed again.
    ASSERT_NO_FATAL_FAILURE(press_release(field, button, button));
    EXPECT_EQ(counter.changes, 1);
    field.getEditor()->removeListener(&counter);
}

TEST_F(FieldWindow, TheClickToFocusFieldTakesTheFocusFromAClickNotFromTab)
{
    window.setBounds(40, 40, 240, 80);
    juce::TextEditor other;
    other.setBounds(10, 5, 200, 22);
    ClearableTextEditor field(true);
    field.setBounds(10, 45, 200, 22);
    window.addAndMakeVisible(other);
    window.addAndMakeVisible(field);
    juce::TextEditor& inner = *field.getEditor();
    ASSERT_TRUE(tt::settle_window(window));
    ASSERT_TRUE(tt::focus_window(display.get(), window));
    other.grabKeyboardFocus();
    ASSERT_TRUE(tt::run_until([&] { return other.hasKeyboardFocus(false); }));
    EXPECT_FALSE(inner.getWantsKeyboardFocus());

    // Tab never moves the focus into the field: a key typed after it lands elsewhere.
    tt::press_key(display.get(), XK_Tab);
    tt::press_key(display.get(), XK_z);
    ASSERT_TRUE(tt::run_until_handled(display.get(), xwindow(),
                                      [&] { return (other.getText() + inner.getText()).contains("z"); }));
    EXPECT_EQ(inner.getText(), "");
    EXPECT_FALSE(inner.hasKeyboardFocus(false));

    ASSERT_NO_FATAL_FAILURE(press_release(inner, {50, 11}, {50, 11}));
    ASSERT_TRUE(tt::run_until([&] { return inner.hasKeyboardFocus(false); }));
    EXPECT_TRUE(inner.getWantsKeyboardFocus());
    tt::press_key(display.get(), XK_q);
    ASSERT_TRUE(tt::run_until_handled(display.get(), xwindow(), [&] { return inner.getText() == "q"; }));

    // Focus leaving takes the wish for it away again.
    ASSERT_NO_FATAL_FAILURE(press_release(other, {50, 11}, {50, 11}));
    ASSERT_TRUE(tt::run_until([&] { return other.hasKeyboardFocus(false); }));
    EXPECT_FALSE(inner.hasKeyboardFocus(false));
    EXPECT_FALSE(inner.getWantsKeyboardFocus());
}

}  // namespace
}  // namespace kiv::test::findbar
