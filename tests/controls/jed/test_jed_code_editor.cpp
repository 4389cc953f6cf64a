// The code editor component: automatic indentation, the token rule, theme colours, and the
// listeners told of scrolling and font changes at the next paint.
#include <memory>

#include "jed_fixture.h"
#include "kiv/code_tokenisers.h"

namespace kiv::controls::test {
namespace {

using Position = juce::CodeDocument::Position;

// Fixture for tests that drive an editor component directly, without a window or an owner. The
// document and the tokeniser are members while editors are locals of a test body, so an editor is
// gone before the two objects it was built on.
class JedCodeEditor : public JedTest {
protected:
    // A null tokeniser is accepted; the indentation test passes one to get an editor without
    // syntax rules.
    std::unique_ptr<JedCodeEditorComponent> make_editor(juce::CodeTokeniser* tokeniser)
    {
        auto editor = std::make_unique<JedCodeEditorComponent>(doc, tokeniser);
        // Gives the editor an area to paint and scroll in; the tests that take snapshots of its
        // local bounds need one.
        editor->setSize(400, 120);
        return editor;
    }
    juce::CodeDocument doc;
    JSCodeTokeniser js;
};

// The new line gets one tab for each leading tab plus one for each opening brace, provided nothing
// but spaces follows the caret. "\t{ } {" has one tab and two opening braces, which makes three
// tabs, and its closing brace takes nothing away. With code after the caret, or without a
// tokeniser, a bare line break goes in.
TEST_F(JedCodeEditor, ReturnIndentsByLeadingTabsAndOpeningBracesOnlyAtTheEndOfCode)
{
    const struct {
        const char* name;
        const char* line;
        int caret;
        bool tokeniser;
        const char* after;
    } cases[] = {
        {"brace after two tabs", "\t\tif (x) {", 10, true, "\t\tif (x) {\n\t\t\t"},
        {"code after the caret", "\tab cd", 3, true, "\tab\n cd"},
        {"before the last character", "\tab cd", 5, true, "\tab c\nd"},
        {"only spaces after the caret", "\tab   ", 3, true, "\tab\n\t   "},
        {"closing braces not counted", "\t{ } {", 6, true, "\t{ } {\n\t\t\t"},
        {"no tokeniser", "\t\tif (x) {", 10, false, "\t\tif (x) {\n"},
    };
    // JUCE documents insert CR LF by default, while the expected texts hold line feeds alone.
    doc.setNewLineCharacters("\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.replaceAllContent(c.line);
        auto editor = make_editor(c.tokeniser ? &js : nullptr);
        editor->moveCaretTo(Position(doc, 0, c.caret), false);
        EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_EQ(doc.getAllContent(), c.after);
    }
}

// The index may lie inside a token, so the start has to move back as well as the end forward. In
// "f(1.5)" index 3 is the dot, yet the token found is the whole "1.5". In "x1.5" a letter came
// first, so the dot ends the token at "x1".
TEST_F(JedCodeEditor, TokensTakeADotOnlyBeforeAnyLetter)
{
    const struct {
        const char* text;
        int index;
        const char* token;
    } cases[] = {
        {"x1.5", 0, "x1"}, {"3.25", 0, "3.25"}, {"a.b", 2, "b"}, {"a_b.c", 0, "a_b"},
        {"f(1.5)", 3, "1.5"}, {"+", 0, ""},
    };
    auto editor = make_editor(&js);
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.text) + " @" + juce::String(c.index));
        doc.replaceAllContent(c.text);
        // Both positions begin at the same place and detect_token moves them apart; where there is
        // no token, as at "+", the text between them stays empty.
        Position start(doc, 0, c.index), end(start);
        editor->detect_token(start, end);
        EXPECT_EQ(doc.getTextBetween(start, end), c.token);
    }
}

TEST_F(JedCodeEditor, ThemeColoursGoToTheEditorAndATokenisersScheme)
{
    set_colour("jed_background", 1.0, 1.0, 0.5, 1.0);
    set_colour("jed_defaulttext", 0.0, 0.0, 0.0, 1.0);
    set_colour("toolbar_background_active", 0.5, 0.5, 0.5, 1.0);
    set_colour("jed_hilite", 0.0, 0.0, 1.0, 0.5);
    set_colour("jed_js_keyword", 1.0, 0.0, 0.0, 1.0);
    auto editor = make_editor(&js);
    // Components are cut down, not rounded: 0.5 * 255 is 127.5 and gives 127.
    EXPECT_EQ(editor->findColour(0x1004500), juce::Colour(255, 255, 127));
    EXPECT_EQ(editor->findColour(0x1004503), juce::Colour(0, 0, 0));
    EXPECT_EQ(editor->findColour(0x1004504), juce::Colour(127, 127, 127));
    EXPECT_EQ(editor->findColour(0x1004505).getARGB(), 0u) << "no theme colour: transparent black";
    EXPECT_EQ(editor->findColour(0x1004502), juce::Colour((juce::uint8)0, 0, 255, 0.5f));
    EXPECT_EQ(editor->getLookAndFeel().findColour(juce::CaretComponent::caretColourId), juce::Colour(0, 0, 0));
    // The token number is used as the index into the scheme's types, so the scheme's order has to
    // match the token constants.
    EXPECT_EQ(editor->getColourScheme().types[token_keyword].colour, juce::Colour(255, 0, 0));

    // Asked again after a theme change.
    set_colour("jed_background", 0.0, 0.0, 0.0, 1.0);
    editor->update_colors();
    EXPECT_EQ(editor->findColour(0x1004500), juce::Colour(0, 0, 0));
}

// Records what the editor tells its listeners.
struct Recorder : JedCodeEditorComponent::JedListener {
    explicit Recorder(juce::StringArray& log, const char* name) : log(log), name(name) {}
    void evaluate() override { log.add(name + " evaluate"); }
    void codeEditorFirstLineChanged() override { log.add(name + " first line"); }
    void codeEditorFontChanged() override { log.add(name + " font"); }
    // A reference to the test's own list, which must therefore outlive the recorder.
    juce::StringArray& log;
    juce::String name;
};

TEST_F(JedCodeEditor, ScrollingAndFontChangesAreToldAtTheNextPaint)
{
    juce::String text;
    for (int i = 0; i < 50; ++i)
        text << "line " << i << "\n";
    doc.replaceAllContent(text);
    auto editor = make_editor(&js);
    juce::StringArray log;
    Recorder recorder(log, "r");
    editor->add_listener(&recorder);
    // The first paint delivers whatever the set-up left to tell; clearing the log after it makes
    // the later entries come from the test's own changes.
    editor->createComponentSnapshot(editor->getLocalBounds());
    log.clear();

    editor->scrollToLine(10);
    EXPECT_TRUE(log.isEmpty()) << "nothing before the paint";
    editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(log, juce::StringArray("r first line"));

    editor->setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 21.0f, juce::Font::plain));
    editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(log, juce::StringArray("r first line", "r font"));
    editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(log.size(), 2) << "an unchanged paint tells nothing";
    // The recorder is declared after the editor and so is destroyed first; it has to be off the
    // list by then.
    editor->remove_listener(&recorder);
}

}  // namespace
}  // namespace kiv::controls::test
