// The text editor bundle: the tokeniser its owner's syntax chooses, the owner's "dirty" kept
// equal to the document's save-point state, replacing the text and normalising line endings.
#include <memory>
#include <typeinfo>

#include "jed_fixture.h"
#include "kiv/code_tokenisers.h"
#include "kiv/jed_text_editor.h"

namespace kiv::controls::test {
namespace {

using Position = juce::CodeDocument::Position;

// Adds nothing to the base fixture. The editors are locals of the test bodies, so they are gone
// before TearDown frees the owners they point to.
class JedTextEditorTest : public JedTest {};

// A null type in the table means that no tokeniser is expected. The match is on the exact name:
// ".womexpr" gets the expression tokeniser while ".expr" gets none.
TEST_F(JedTextEditorTest, TheOwnersSyntaxChoosesTheTokeniser)
{
    const struct {
        const char* syntax;
        const std::type_info* type;
    } cases[] = {
        {".cpp", &typeid(KivCPlusPlusCodeTokeniser)}, {".js", &typeid(JSCodeTokeniser)},
        {".womexpr", &typeid(ExprCodeTokeniser)},     {".lua", &typeid(KivLuaCodeTokeniser)},
        {".txt", nullptr},                           {".expr", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syntax);
        JedTextEditor editor(&make_owner(c.syntax)->ob);
        juce::CodeTokeniser* tokeniser = editor.tokeniser();
        if (!c.type) {
            EXPECT_EQ(tokeniser, nullptr);
            continue;
        }
        // Must stop the test here, since typeid of a dereferenced null pointer throws.
        ASSERT_NE(tokeniser, nullptr);
        // Compares the dynamic type, so a class derived from the expected one would not pass.
        EXPECT_EQ(typeid(*tokeniser), *c.type);
        EXPECT_EQ(editor.view().editor().tokeniser(), tokeniser);
        EXPECT_EQ(editor.view().editor().owner(), &owners.back()->ob);
    }
}

// The name is registered under ".expr", yet it colours an editor whose owner has ".womexpr". The
// test follows it from the tokeniser, which must give the user function type, to the colour the
// editor has for that type.
TEST_F(JedTextEditorTest, NamesAddedForTheExpressionSyntaxColourItsEditors)
{
    set_colour("jed_expr_userfunction", 0.0, 1.0, 0.0, 1.0);
    syntax_addtoken(gensym(".expr"), "jedUserFn", 1);
    JedTextEditor editor(&make_owner(".womexpr")->ob);
    editor.set_text("jedUserFn", true);
    juce::CodeDocument::Iterator it(editor.document());
    const int type = editor.tokeniser()->readNextToken(it);
    EXPECT_EQ(type, token_user_function);
    EXPECT_EQ(editor.view().editor().getColourForTokenType(type), juce::Colour(0, 255, 0));
}

// The owner starts with dirty at -1, so a 0 or 1 found here was written by the editor. Undoing
// back to the save point brings 0 again, not just a fresh set_text.
TEST_F(JedTextEditorTest, DirtyFollowsTheSavePoint)
{
    TestOwner* owner = make_owner(".js");
    JedTextEditor editor(&owner->ob);
    editor.set_text("a\nb\nc", true);
    EXPECT_EQ(owner->dirty, 0);
    EXPECT_FALSE(editor.document().getUndoManager().canUndo()) << "nothing left to undo";
    auto& code = editor.view().editor();
    code.setSize(300, 100);
    EXPECT_EQ(code.getCaretPos().getPosition(), 0);

    code.moveCaretTo(Position(editor.document(), 1, 1), false);
    // The third argument is the character that gets typed; the first is the key code.
    code.keyPressed(juce::KeyPress('x', {}, 'x'));
    EXPECT_EQ(owner->dirty, 1);
    editor.document().undo();
    EXPECT_EQ(editor.document().getAllContent(), "a\nb\nc");
    EXPECT_EQ(owner->dirty, 0);

    code.selectRegion(Position(editor.document(), 0, 0), Position(editor.document(), 2, 1));
    code.indent_selection();
    EXPECT_EQ(editor.document().getAllContent(), "\ta\n\tb\n\tc");
    EXPECT_EQ(owner->dirty, 1) << "an indent marks the owner dirty";

    // Without clearing the history the replacement can be undone.
    editor.set_text("new", false);
    EXPECT_EQ(owner->dirty, 1);
    editor.document().undo();
    EXPECT_EQ(editor.document().getAllContent(), "\ta\n\tb\n\tc");
}

// Builds three undo steps: typing "x", replacing the text, normalising it. JUCE joins edits made
// within one transaction, so without a new one at each step a single undo would also take back the
// step before.
TEST_F(JedTextEditorTest, ReplacingTheTextIsAnUndoStepOfItsOwn)
{
    JedTextEditor editor(&make_owner(".js")->ob);
    editor.set_text("abc", true);
    auto& code = editor.view().editor();
    code.setSize(300, 100);
    code.moveCaretTo(Position(editor.document(), 0, 3), false);
    code.keyPressed(juce::KeyPress('x', {}, 'x'));

    editor.set_text("a\r\nb", false);
    editor.normalize();
    editor.document().undo();
    EXPECT_EQ(editor.document().getAllContent(), "a\r\nb") << "the normalising only";
    editor.document().undo();
    EXPECT_EQ(editor.document().getAllContent(), "abcx") << "the replacement only: the typing stays";
}

TEST_F(JedTextEditorTest, NormalisingLeavesLineFeedsOnlyAndCanBeUndone)
{
    TestOwner* owner = make_owner(".txt");
    JedTextEditor editor(&owner->ob);
    // Mixes CR LF, lone CR and LF. "\r\r\n" counts as a lone CR followed by a CR LF and so becomes
    // two line feeds; the two-byte character checks that text beyond ASCII survives.
    editor.set_text(juce::String::fromUTF8("a\r\nb\rc\nd\r\r\n\xc3\xa9\r"), true);
    auto& code = editor.view().editor();
    code.setSize(300, 100);
    // Moves the caret away from the start, so that finding it at 0 afterwards shows that
    // normalising put it there.
    code.moveCaretTo(Position(editor.document(), 2, 0), false);

    editor.normalize();
    EXPECT_EQ(editor.document().getAllContent(), juce::String::fromUTF8("a\nb\nc\nd\n\n\xc3\xa9\n"));
    EXPECT_EQ(owner->dirty, 1);
    EXPECT_EQ(code.getCaretPos().getPosition(), 0);
    editor.document().undo();
    EXPECT_EQ(editor.document().getAllContent(), juce::String::fromUTF8("a\r\nb\rc\nd\r\r\n\xc3\xa9\r"));
    // The undo lands on the save point made by set_text, which is why the owner is clean although
    // the line endings are mixed again.
    EXPECT_EQ(owner->dirty, 0);

    // Text with line feeds only is left as it is: the owner stays clean.
    editor.set_text("x\ny", true);
    editor.normalize();
    EXPECT_EQ(owner->dirty, 0);
}

}  // namespace
}  // namespace kiv::controls::test
