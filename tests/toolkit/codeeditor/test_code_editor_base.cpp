// The program's code editor base: indenting by a prefix on every selected line, tab columns, the
// matching-bracket highlight on caret moves, and the new-line and word hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "kiv/code_editor_base.h"
#include "kiv/jm.h"

namespace kiv::toolkit {
namespace {

using Position = juce::CodeDocument::Position;
// Runs the message loop until done answers true or the limit passed; answers done.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Short slices of 5 ms let timers and messages be handled between two checks.
    while (!done() && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    // Asked once more, so a condition met during the last slice still counts.
    return done();
}

// The editor is not put in a window here: keys go straight to keyPressed, and a test that waits
// for a timer has to run the message loop itself.
class CodeEditorBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.replaceAllContent("line0\nline1\nline2\nline3\nline4\nline5\nline6\nline7");
        editor = std::make_unique<CodeEditorBase>(doc, nullptr);
        // The height limits how many lines are on screen, which the off-screen highlight test
        // relies on.
        editor->setSize(400, 120);
    }
    void select(Position a, Position b) { editor->selectRegion(a, b); }
    Position at(int line, int index) { return Position(doc, line, index); }
    // The text character is 0, so the key acts as a command and types nothing.
    void press(int key, juce::ModifierKeys mods = {}) { editor->keyPressed(juce::KeyPress(key, mods, 0)); }

    // Declared before the editor, which refers to it, so that it is destroyed after the editor.
    juce::CodeDocument doc;
    std::unique_ptr<CodeEditorBase> editor;
};

TEST_F(CodeEditorBaseTest, IndentingPrefixesEachSelectedLineAsOneUndoStep)
{
    // A selection that ends at column 0 still takes in that line: the third case ends at (4, 0),
    // and line4 gets its tab.
    const struct {
        const char* name;
        bool spaces;
        int end_line, end_index;
        const char* expected;
    } cases[] = {
        {"tabs", false, 3, 2, "line0\n\tline1\n\tline2\n\tline3\nline4\nline5\nline6\nline7"},
        {"four spaces", true, 3, 2, "line0\n    line1\n    line2\n    line3\nline4\nline5\nline6\nline7"},
        {"end at column 0", false, 4, 0, "line0\n\tline1\n\tline2\n\tline3\n\tline4\nline5\nline6\nline7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Run again for each case: a new editor and fresh text, so that no tab option or selection
        // carries over.
        SetUp();
        editor->setTabSize(4, c.spaces);
        select(at(1, 1), at(c.end_line, c.end_index));
        const juce::String before = doc.getAllContent();

        editor->indent_selection();

        EXPECT_EQ(doc.getAllContent(), c.expected);
        const auto selected = editor->getHighlightedRegion();
        EXPECT_LE(selected.getStart(), at(1, 0).getPosition() + editor->tab_string().length() + 1);
        EXPECT_GE(selected.getEnd(), at(c.end_line, 0).getPosition());
        EXPECT_EQ(Position(doc, selected.getEnd()).getLineNumber(), c.end_line) << "the lines stay selected";
        EXPECT_FALSE(editor->is_indenting());
        doc.undo();
        EXPECT_EQ(doc.getAllContent(), before);
    }
}

TEST_F(CodeEditorBaseTest, UnindentingByKeyTakesTheCommonPrefixAndReadOnlyChangesNothing)
{
    doc.replaceAllContent("a\n  x\n\tx\n      x\nb");
    editor->setTabSize(4, true);
    select(at(1, 0), at(3, 1));
    // The prefix is four spaces here: "  x" loses its two, "\tx" shares nothing with it, and "
    // x" keeps two.
    press('[', juce::ModifierKeys::commandModifier);
    EXPECT_EQ(doc.getAllContent(), "a\nx\n\tx\n  x\nb");

    editor->setReadOnly(true);
    select(at(1, 0), at(3, 1));
    editor->indent_selection();
    editor->unindent_selection();
    EXPECT_EQ(doc.getAllContent(), "a\nx\n\tx\n  x\nb");
}

TEST_F(CodeEditorBaseTest, TabStringFollowsTheTabOption)
{
    // The size sets only the number of spaces; a real tab is one character whatever the size.
    editor->setTabSize(4, true);
    EXPECT_EQ(editor->tab_string(), "    ");
    editor->setTabSize(2, true);
    EXPECT_EQ(editor->tab_string(), "  ");
    editor->setTabSize(4, false);
    EXPECT_EQ(editor->tab_string(), "\t");
}

TEST_F(CodeEditorBaseTest, ColumnsCountTabsAsTheCellsTheyFill)
{
    // A tab fills the cells up to the next multiple of the tab size, not a fixed number. With size
    // 4, the tab in "a\tb" fills columns 1 to 3, so the b stands at 4; in "abcd\te" it fills 4 to
    // 7, so the e stands at 8.
    const struct {
        const char* line;
        int index, tab_size, column;
    } cases[] = {
        {"\tab", 2, 4, 5}, {"\tab", 1, 4, 4}, {"a\tb", 2, 4, 4}, {"abcd\te", 5, 4, 8},
        {"ab", 1, 4, 1},   {"\t\tx", 2, 2, 4}, {"\tab", 0, 4, 3},  // a tab at the position counts up to its last cell
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.line).replace("\t", "\\t") + " @" + juce::String(c.index));
        doc.replaceAllContent(c.line);
        editor->setTabSize(c.tab_size, false);
        EXPECT_EQ(editor->index_in_line_with_tabs_for_spaces(at(0, c.index)), c.column);
    }
}

TEST_F(CodeEditorBaseTest, MovingOverABracketHighlightsItsMatchForAQuarterSecond)
{
    doc.replaceAllContent("f(a(b))");
    // The caret stands before the '(' at 1; the key carries it over that bracket, whose match is
    // the ')' at 6.
    editor->moveCaretTo(at(0, 1), false);
    press(juce::KeyPress::rightKey);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(editor->highlight_row(), 0);
    EXPECT_EQ(editor->highlight_column(), 6);

    ASSERT_TRUE(run_until([&] { return editor->highlight_row() < 0; }, std::chrono::seconds(5)));
    // The start time is read after the key press has already begun the highlight, so the measured
    // time can fall a little short; the 20 ms allow for that.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(CodeEditorBase::highlight_milliseconds - 20));

    // Left over the last ')' highlights the first '('.
    editor->moveCaretTo(at(0, 7), false);
    press(juce::KeyPress::leftKey);
    EXPECT_EQ(editor->highlight_row(), 0);
    EXPECT_EQ(editor->highlight_column(), 1);
}

TEST_F(CodeEditorBaseTest, NoHighlightForUnmatchedBracketsSelectingMovesOrOtherCharacters)
{
    // The selecting case does have a match, the ')' at 3, so there it is only the Shift key that
    // prevents a highlight. A negative row means that nothing is highlighted.
    const struct {
        const char* name;
        const char* text;
        int caret;
        int key;
        juce::ModifierKeys mods;
    } cases[] = {
        {"unmatched (", "f(a(b)", 1, juce::KeyPress::rightKey, {}},
        {"unmatched )", "a)", 2, juce::KeyPress::leftKey, {}},
        {"selecting", "f(a)", 1, juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier},
        {"plain letter", "f(a)", 0, juce::KeyPress::rightKey, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.replaceAllContent(c.text);
        editor->moveCaretTo(at(0, c.caret), false);
        press(c.key, c.mods);
        EXPECT_LT(editor->highlight_row(), 0);
    }
}

TEST_F(CodeEditorBaseTest, ANewHighlightReplacesTheOldOneAndOneOffScreenOnlyClearsIt)
{
    juce::String text;
    for (int i = 0; i < 60; ++i)
        text << "(x" << i << ")\n";
    doc.replaceAllContent(text);
    editor->start_character_highlight(at(1, 0));
    EXPECT_EQ(editor->highlight_row(), 1);
    // No message loop runs between the two calls, so the first highlight cannot have timed out:
    // the second has to take its place.
    editor->start_character_highlight(at(2, 3));
    EXPECT_EQ(editor->highlight_row(), 2);
    EXPECT_EQ(editor->highlight_column(), 3);

    ASSERT_LT(editor->getNumLinesOnScreen(), 50);
    editor->start_character_highlight(at(50, 0));
    EXPECT_LT(editor->highlight_row(), 0);
}

TEST_F(CodeEditorBaseTest, TheHighlightCellIsPaintedUnderTheCharacter)
{
    editor->setColour(juce::CodeEditorComponent::backgroundColourId, juce::Colours::white);
    editor->setColour(juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
    editor->setLineNumbersShown(false);
    doc.replaceAllContent("f(a(b))");
    editor->start_character_highlight(at(0, 6));
    // At scale 1 image pixels equal component coordinates, so the cell's bounds can index the
    // image directly.
    const juce::Image image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    const auto cell = editor->getCharacterBounds(at(0, 6));
    // A corner of the cell, away from the glyph: 0.7 of the orange over white.
    const juce::Colour corner = image.getPixelAt(cell.getX() + 1, 1);
    // The white underneath adds 0.3 x 255, about 77, to each channel and the orange adds the rest:
    // a green of 163 leaves 86, which is 0.7 of about 124. A change of the fill's colour or
    // opacity changes all three numbers.
    EXPECT_NEAR(corner.getRed(), 247, 3);
    EXPECT_NEAR(corner.getGreen(), 163, 3);
    EXPECT_NEAR(corner.getBlue(), 105, 3);
    // The character drawn over the fill.
    float darkest = 1.0f;
    for (int y = cell.getY(); y < cell.getBottom(); ++y)
        for (int x = cell.getX(); x < cell.getRight(); ++x)
            darkest = std::min(darkest, image.getPixelAt(x, y).getBrightness());
    // The fill alone has a brightness near 0.97 (247 / 255), and a black glyph covered by it would
    // still come out near 0.67. A value below 0.4 therefore needs the character drawn on top.
    EXPECT_LT(darkest, 0.4f);
    // More than one character to the right of the last ')', where there is no text: the fill must
    // not spread beyond its cell.
    const juce::Colour outside = image.getPixelAt(cell.getRight() + (int)editor->getCharWidth() + 1, 1);
    EXPECT_EQ(outside, juce::Colours::white);
}

// Records the new lines asked for and inserts them with an indent.
class IndentingEditor : public CodeEditorBase {
public:
    using CodeEditorBase::CodeEditorBase;
    // Whatever is handed to the base class is what gets inserted, so an override can add its
    // indent to the line break in a single insert.
    void insert_new_line(const juce::String& new_line) override
    {
        asked.add(new_line);
        CodeEditorBase::insert_new_line(new_line + "  ");
    }
    juce::StringArray asked;
};

TEST_F(CodeEditorBaseTest, ReturnGoesThroughTheNewLineHook)
{
    doc.replaceAllContent("ab");
    // A JUCE document starts out with "\r\n" as its line break; setting it makes the string given
    // to the hook and the resulting text exact.
    doc.setNewLineCharacters("\n");
    IndentingEditor own(doc, nullptr);
    own.setSize(400, 120);
    own.moveCaretTo(at(0, 1), false);
    own.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(own.asked, juce::StringArray("\n"));
    EXPECT_EQ(doc.getAllContent(), "a\n  b");
}

TEST_F(CodeEditorBaseTest, DetectTokenWidensToTheWordWithinItsLine)
{
    // A position at either edge still belongs to the word: 4 is just before the b of "bar12" and 9
    // just after its 2. An underscore ends a word, so "a_b" gives "a", and index 2 of "ab" is the
    // end of the document.
    const struct {
        const char* text;
        int index;
        const char* word;
    } cases[] = {
        {"foo bar12 baz", 6, "bar12"}, {"foo bar12 baz", 4, "bar12"}, {"foo bar12 baz", 9, "bar12"},
        {"a_b", 1, "a"},                {"x(", 1, "x"},                {"ab", 2, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.text) + " @" + juce::String(c.index));
        doc.replaceAllContent(c.text);
        // Both ends begin at the same place; detect_token moves them apart in place.
        Position start(at(0, c.index)), end(start);
        editor->detect_token(start, end);
        EXPECT_EQ(doc.getTextBetween(start, end), c.word);
    }
}

// Selecting or deselecting tells the editor's command manager: one of a menu model that went
// away would be read after it was freed.
TEST_F(CodeEditorBaseTest, AMenuModelGoingAwayTakesBackItsCommandManager)
{
    t_jm_bar* bar = jm_getbar();
    ASSERT_NE(bar, nullptr);
    editor->use_menu_commands();
    auto gone = std::make_unique<CodeEditorBase>(doc, nullptr);
    gone->use_menu_commands();
    gone.reset();  // the model going away must not reach it either
    jm_destroybar(bar);
    // Selecting and then moving the caret without selecting turns the highlight on and off again,
    // so both kinds of notification happen after the bar is gone.
    select(at(0, 0), at(0, 3));
    editor->moveCaretTo(at(1, 0), false);
    EXPECT_FALSE(editor->isHighlightActive());
}

}  // namespace
}  // namespace kiv::toolkit
