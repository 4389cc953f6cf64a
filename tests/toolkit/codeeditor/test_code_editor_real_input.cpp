// The code editor base in a real window, typed at and clicked through the X server.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <initializer_list>

#include "kiv/code_editor_base.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"

namespace kiv::toolkit {
namespace {

namespace tt = kiv::toolkit::test;
using Position = juce::CodeDocument::Position;

class CodeEditorRealInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr);
        doc.replaceAllContent(original);
        editor = std::make_unique<CodeEditorBase>(doc, nullptr);
        editor->setBounds(0, 0, 400, 200);
        window = std::make_unique<tt::TestWindow>(juce::Rectangle<int>{60, 60, 400, 200});
        window->addAndMakeVisible(*editor);
        ASSERT_TRUE(tt::focus_window(display.get(), *window));
        ASSERT_TRUE(tt::settle_window(*window));
        // Without a window manager the keys go where the pointer is.
        const auto centre = window->getScreenBounds().getCentre();
        tt::warp_pointer(display.get(), centre.x, centre.y);
        editor->grabKeyboardFocus();
        ASSERT_TRUE(tt::run_until([this] { return editor->hasKeyboardFocus(true); }));
    }
    void TearDown() override
    {
        for (KeySym k : {XK_Control_L, XK_Shift_L})
            tt::set_key(display.get(), k, false);
        tt::warp_pointer(display.get(), 5, 5);
        window.reset();
        editor.reset();
    }

    // Presses and releases key with the modifiers held, and runs the loop until changed answers
    // true.
    bool type(KeySym key, std::initializer_list<KeySym> modifiers, const std::function<bool()>& changed)
    {
        tt::press_key(display.get(), key, modifiers);
        return tt::run_until_handled(display.get(), window->xwindow(), changed);
    }
    bool content_is(const juce::String& text) const { return doc.getAllContent() == text; }
    Position at(int line, int index) { return Position(doc, line, index); }

    static inline const juce::String original = "line0\nline1\nline2\nline3\nline4\nx_yz (a[b])\nline6\nline7";
    juce::CodeDocument doc;
    std::unique_ptr<CodeEditorBase> editor;
    tt::TestDisplay display = tt::open_test_display();
    std::unique_ptr<tt::TestWindow> window;
};

TEST_F(CodeEditorRealInput, CtrlBracketsIndentTheSelectedLinesAndCtrlZUndoesThemAtOnce)
{
    // Shift-Down three times from the start of line 1 ends the selection at column 0 of line 4:
    // that line is indented too.
    editor->setTabSize(4, false);
    editor->moveCaretTo(at(1, 0), false);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(type(XK_Down, {XK_Shift_L}, [&] { return editor->getCaretPos().getLineNumber() == 1 + i; }));
    ASSERT_EQ(editor->getHighlightedRegion(), juce::Range<int>(at(1, 0).getPosition(), at(4, 0).getPosition()));

    const juce::String indented = "line0\n\tline1\n\tline2\n\tline3\n\tline4\nx_yz (a[b])\nline6\nline7";
    ASSERT_TRUE(type(XK_bracketright, {XK_Control_L}, [&] { return content_is(indented); }))
        << doc.getAllContent();
    const auto selected = editor->getHighlightedRegion();
    EXPECT_EQ(Position(doc, selected.getStart()).getLineNumber(), 1);
    EXPECT_EQ(Position(doc, selected.getEnd()).getLineNumber(), 4) << "the lines stay selected";

    ASSERT_TRUE(type(XK_z, {XK_Control_L}, [&] { return content_is(original); })) << doc.getAllContent();

    // Un-indenting by the common prefix, with four spaces for a tab.
    doc.replaceAllContent("  a\n\tb\n      c");
    editor->setTabSize(4, true);
    editor->selectRegion(at(0, 0), at(2, 1));
    ASSERT_TRUE(type(XK_bracketleft, {XK_Control_L}, [&] { return content_is("a\n\tb\n  c"); }))
        << doc.getAllContent();
}

TEST_F(CodeEditorRealInput, ArrowsOverABracketHighlightItsMatchForAQuarterSecond)
{
    // "x_yz (a[b])": the '(' is at index 5, its ')' at 10.
    editor->moveCaretTo(at(5, 5), false);
    ASSERT_TRUE(type(XK_Right, {}, [&] { return editor->highlight_row() >= 0; }));
    EXPECT_EQ(editor->getFirstLineOnScreen() + editor->highlight_row(), 5);
    EXPECT_EQ(editor->highlight_column(), 10);
    ASSERT_TRUE(tt::run_until([&] { return editor->highlight_row() < 0; })) << "the highlight ends by itself";

    // Left over the ']' at 9 highlights the '[' at 7; Shift-Left (selecting) highlights nothing.
    editor->moveCaretTo(at(5, 10), false);
    ASSERT_TRUE(type(XK_Left, {}, [&] { return editor->highlight_row() >= 0; }));
    EXPECT_EQ(editor->highlight_column(), 7);
    ASSERT_TRUE(tt::run_until([&] { return editor->highlight_row() < 0; }));
    ASSERT_TRUE(type(XK_Left, {XK_Shift_L}, [&] { return editor->getCaretPos().getIndexInLine() == 8; }));
    EXPECT_LT(editor->highlight_row(), 0);
}

TEST_F(CodeEditorRealInput, ADoubleClickSelectsTheWordOfLettersAndDigits)
{
    // On the 'y' of "x_yz": the toolkit's own rule would take "x_yz".
    const auto cell = editor->getCharacterBounds(at(5, 2));
    const auto point = editor->localPointToGlobal(cell.getCentre());
    tt::warp_pointer(display.get(), point.x, point.y);
    ASSERT_TRUE(tt::run_until_no_double_click());
    for (int i = 0; i < 2; ++i) {
        tt::set_button(display.get(), 1, true);
        tt::set_button(display.get(), 1, false);
    }
    ASSERT_TRUE(tt::run_until_handled(display.get(), window->xwindow(),
                                      [&] { return editor->getTextInRange(editor->getHighlightedRegion()) == "yz"; }))
        << editor->getTextInRange(editor->getHighlightedRegion());
}

}  // namespace
}  // namespace kiv::toolkit
