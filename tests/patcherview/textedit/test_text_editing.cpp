// Editing a box's text in its box view: the starting key, what the end of an edit sends,
// Return and Tab, the completion popup's keys, typed text replayed through the key filter,
// the editor's place and justification, and the text painted while not editing.
#include "textedit_fixture.h"

#include "kiv/eventcontext.h"
#include "kiv/juce_bridges.h"
#include "kiv/small_widgets.h"

namespace kiv::test {
namespace {

using TextEditing = TextEditTest;

// Follows a text edit from the key that opens it to the messages its end sends. Each test makes a
// box with textBox(), opens an edit with beginEdit() or typeInto(), drives the JUCE editor inside
// the box view, and reads the order of calls from text_log(). That log is shared by the box, the
// controller, the key delegate and the popup, so one comparison shows who was told what and when.
// Preferences, mouse hooks and the popup maker live outside the box, so a test sets them before
// the step that reads them.
TEST_F(TextEditing, AReturnThatStartsAnEditIsNotTypedAnyOtherKeyIs)
{
    ttext* b = textBox();
    const juce::KeyPress x('x', 0, 'x');
    ASSERT_TRUE(viewOf(b)->beginEdit(&x));
    EXPECT_EQ(editorText(b), "x");  // the whole text was selected, so the key replaced it
    viewOf(b)->endEdit();

    const juce::KeyPress r = ret();
    ASSERT_TRUE(viewOf(b)->beginEdit(&r));
    // Had the Return been typed it would have replaced the selected "x" with a line break.
    EXPECT_EQ(editorText(b), "x");
    EXPECT_EQ(c->getCurrentEditBox(), viewOf(b));
    EXPECT_FALSE(viewOf(b)->canSelect());
}

// Typing hides the cursor until the mouse moves: an edit begun with a key, and each change of
// the text while editing.
TEST_F(TextEditing, AKeyThatStartsAnEditAndEachTypedChangeHideTheCursor)
{
    using kiv::controls::MouseHider;
    // Static so that the hook lambda can count in it without a capture. The reset on the next line
    // matters when the test runs more than once in a process.
    static int hides = 0;
    hides = 0;
    delete MouseHider::getInstance();  // an earlier edit may have left it hiding
    // The first hook pins the mouse position at the origin, so no movement can bring the cursor
    // back during the test; the second counts the hides.
    MouseHider::setHooks({[] { return juce::Point<float>(); }, [] { ++hides; }, [] {}});
    ttext* b = textBox();
    const juce::KeyPress x('x', 0, 'x');
    ASSERT_TRUE(viewOf(b)->beginEdit(&x));
    EXPECT_TRUE(MouseHider::getInstance()->isHidden());
    EXPECT_EQ(hides, 1);
    delete MouseHider::getInstance();  // shows it again
    editorOf(b)->insertTextAtCaret("y");
    EXPECT_TRUE(MouseHider::getInstance()->isHidden());
    // The hider was deleted in between, so this second count comes from the typed change and not
    // from the key that opened the edit.
    EXPECT_EQ(hides, 2);
    viewOf(b)->endEdit();
    // Deleted while the test's hooks are still in place, before the next line takes them away.
    delete MouseHider::getInstance();
    MouseHider::setHooks({});
}

TEST_F(TextEditing, AnUnchangedEditSendsOnlyEntertext)
{
    useController();
    ttext* b = textBox("newobj");
    setTf(b, "editwhenunlocked", 1);
    viewOf(b)->getTextfieldComponent()->editThroughController = true;
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    // Nothing was typed, so even with the controller in use the log shows no controller call.
    viewOf(b)->endEdit();
    EXPECT_EQ(text_log(), std::vector<std::string>{"entertext"});
    EXPECT_EQ(c->getCurrentEditBox(), nullptr);
    EXPECT_EQ(object_attr_getobj(tf(b), sym("editview")), nullptr);
}

TEST_F(TextEditing, AChangedEditGoesThroughTheControllerWithAutofit)
{
    struct Case {
        const char* name;
        bool locked;
        t_atom_long preference, fieldAutofix;
        t_atom_long autofit;
    };
    // Autofit is asked for only if the view is unlocked and both the preference and the field's
    // autofixwidth are on; each further row takes one of these conditions away.
    const Case cases[] = {{"preference and field", false, 1, 1, 1},
                          {"field only", false, 0, 1, 0},
                          {"preference only", false, 1, 0, 0},
                          {"locked", true, 1, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The controller stays in use over all rounds, so it is set up in the first one only.
        if (!controller)
            useController();
        ASSERT_EQ(set(view, "locked", {num(k.locked)}), 0);
        ttext* b = textBox("newobj", "abc", nullptr);
        setTf(b, "autofixwidth", k.fieldAutofix);
        pref_autofixwidth() = k.preference;
        viewOf(b)->getTextfieldComponent()->editThroughController = true;
        typeInto(b, "d");
        viewOf(b)->endEdit();
        // The order matters: the controller is told that entry begins, is given the view, enters
        // the text with the autofit flag as its last value, and then lets go of the view. The "d"
        // replaced all of "abc".
        const std::vector<std::string> want{"keyfilter d", "controller beginentertext", "controller view",
                                            "controller entertext " + std::to_string(k.autofit),
                                            "controller no view"};
        EXPECT_EQ(text_log(), want);
        EXPECT_STREQ(textfield_getptr(tf(b)), "d");
    }
}

TEST_F(TextEditing, AChangedEditWithoutTheControllerCallsEnterInsideKeyMessages)
{
    ttext* b = textBox("message");
    probe(view);
    typeInto(b, "bye");
    // Clears what attaching and typing produced, so both logs hold only what endEdit() sends.
    events().clear();
    text_log().clear();
    viewOf(b)->endEdit();
    EXPECT_EQ(text_log(), std::vector<std::string>{"enter"});
    const std::vector<std::string> want{"keymessage_begin", "keymessage_end"};
    std::vector<std::string> keyEvents;
    // rfind with position 0 tests for a prefix. Other notifications of the view may fall between
    // the two and are left out of the comparison.
    for (const auto& e : events())
        if (e.rfind("keymessage", 0) == 0)
            keyEvents.push_back(e);
    EXPECT_EQ(keyEvents, want);
    EXPECT_STREQ(textfield_getptr(tf(b)), "bye");
}

TEST_F(TextEditing, ReturnAndShiftReturnEndTheEditOrTypeALineBreak)
{
    struct Case {
        const char* cls;
        t_atom_long wantsreturn;
        bool shift;
        bool ends;
    };
    // In a message box a plain Return ends the edit when wantsreturn is 0 and Shift-Return types a
    // break; wantsreturn 1 swaps the two. In an object box both end the edit.
    const Case cases[] = {
        {"message", 0, false, true}, {"message", 0, true, false}, {"message", 1, false, false},
        {"message", 1, true, true},  {"newobj", 0, false, true},  {"newobj", 0, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cls) + " wantsreturn " + std::to_string(k.wantsreturn) + (k.shift ? " shift" : ""));
        ttext* b = textBox(k.cls, "ab", nullptr);
        setTf(b, "wantsreturn", k.wantsreturn);
        // Without this the edit would open with "ab" selected; the caret is also put after it, so
        // a typed break gives "ab\n".
        setTf(b, "selectallonedit", 0);
        ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
        editorOf(b)->setCaretPosition(2);
        EXPECT_TRUE(editorOf(b)->keyPressed(ret(k.shift)));
        EXPECT_EQ(viewOf(b)->isEditing(), !k.ends);
        if (!k.ends) {
            EXPECT_EQ(editorText(b), "ab\n");
            // An edit that took the line break is still open, and is closed before the next round
            // makes its box.
            viewOf(b)->endEdit();
        }
    }
}

TEST_F(TextEditing, ReturnReselectsTheBoxTabDoesNot)
{
    ttext* b = textBox("newobj");
    setTf(b, "wantsreturn", 0);
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    editorOf(b)->keyPressed(ret());
    EXPECT_FALSE(viewOf(b)->isEditing());
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{reinterpret_cast<object*>(b)});

    // Return has just selected the box, so the selection is emptied or the check after Tab would
    // see that older result.
    c->setSelectedBoxes({});
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    editorOf(b)->keyPressed(tab());
    EXPECT_FALSE(viewOf(b)->isEditing());
    EXPECT_TRUE(c->getSelectedBoxes().empty());
}

// The key delegate hears the keys the editor's key map gets.
struct tdelegate {
    object ob;
};
// Journals the key code and the modifiers, so one entry reads "delegate", code, modifiers. The
// class adds it as atomtype_cant, so its parameters must match by hand what the caller passes.
t_atom_long tdelegate_key(tdelegate*, object*, t_atom_long keycode, t_atom_long modifiers, t_atom_long)
{
    note("delegate " + std::to_string(keycode) + " " + std::to_string(modifiers));
    return 1;
}

TEST_F(TextEditing, PatchingMechanicsSendsShiftNAfterShiftReturnInAnObjectBox)
{
    using kiv::objects::as_method;
    kivclass* k = class_new("tdelegate", nullptr, nullptr, sizeof(tdelegate), nullptr, 0);
    class_addmethod(k, as_method(&tdelegate_key), "key", atomtype_cant, 0);
    // The class is never registered by name, so the object is allocated straight from the class
    // pointer.
    auto* delegate = static_cast<object*>(object_alloc(k));
    ASSERT_EQ(set(view, "keydelegate", {obj(delegate)}), 0);
    const std::string shiftN = "delegate " + std::to_string(kiv_keycode_from_juce_keycode('N')) + " 2";
    struct Case {
        const char* name;
        const char* cls;
        t_atom_long mechanics;
        bool shift, presentation;
        bool sent;
    };
    // The extra key needs four things at once: the preference, Shift, an object box and a view
    // outside presentation mode. The first row has them all and each other row lacks one.
    const Case cases[] = {{"on", "newobj", 1, true, false, true},
                          {"no shift", "newobj", 1, false, false, false},
                          {"preference off", "newobj", 0, true, false, false},
                          {"presentation", "newobj", 1, true, true, false},
                          {"message box", "message", 1, true, false, false}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        pref_patchingmechanics() = t.mechanics;
        view->presentation = t.presentation;
        ttext* b = textBox(t.cls, "ab", nullptr);
        setTf(b, "wantsreturn", 0);
        ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
        editorOf(b)->keyPressed(ret(t.shift));
        // Searches the whole log, since the key filter and the delegate may have logged other keys
        // around the one looked for.
        const bool sent = std::find(text_log().begin(), text_log().end(), shiftN) != text_log().end();
        EXPECT_EQ(sent, t.sent);
        // Shift-Return in the message box typed a line break and left the edit open, so that round
        // still has to end it.
        if (viewOf(b)->isEditing())
            viewOf(b)->endEdit();
    }
    view->presentation = 0;
    // The view lets go of the delegate before it is freed, otherwise it would keep a pointer to a
    // dead object.
    ASSERT_EQ(set(view, "keydelegate", {obj(nullptr)}), 0);
    object_free(delegate);
}

// A completion popup whose list shows, journaling the keys it gets.
class ShowingPopup : public kiv::patcherview::TextfieldAutoCompletion {
public:
    bool handleSpaceBar() override { return false; }
    // Together with isListVisible() this makes the popup count as showing, the state in which it
    // gets Tab and the arrows.
    bool isOnDesktop() const override { return true; }
    bool isListVisible() const override { return true; }
    void notifyKeyPressed(const juce::KeyPress& key) override { note("popup key " + std::to_string(key.getKeyCode())); }
    void notifyMouseDown() override {}
    void notifyTextChanged() override {}
    void tryToComplete(bool) override {}
};

TEST_F(TextEditing, TabAndArrowsGoToAVisibleCompletionList)
{
    // A static factory that takes effect when a box view next makes a popup, so it is set before
    // the first key is typed.
    kiv::patcherview::TextfieldAutoCompletion::maker = [](BoxComponent*, juce::TextEditor*, object*, int)
        -> std::unique_ptr<kiv::patcherview::TextfieldAutoCompletion> { return std::make_unique<ShowingPopup>(); };
    ttext* b = textBox("newobj", "");
    typeInto(b, "a");  // the first handled key makes the popup
    ASSERT_NE(viewOf(b)->getTextfieldComponent()->getAutoCompletion(), nullptr);
    for (const juce::KeyPress& key : {tab(), juce::KeyPress(juce::KeyPress::upKey), juce::KeyPress(juce::KeyPress::downKey)}) {
        text_log().clear();
        EXPECT_TRUE(editorOf(b)->keyPressed(key));
        EXPECT_EQ(text_log(), std::vector<std::string>{"popup key " + std::to_string(key.getKeyCode())});
        // Without a visible list, Tab would end the edit; here the popup takes it, and the text
        // and the edit stay as they were.
        EXPECT_TRUE(viewOf(b)->isEditing());
        EXPECT_EQ(editorText(b), "a");
    }
}

TEST_F(TextEditing, TypedTextIsReplayedThroughTheKeyFilterOnlyInsideAKeyboardEvent)
{
    ttext* b = textBox("message", "");
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    // Puts the insertion inside a keyboard event. Every begin needs its end, or later insertions
    // would still count as typed.
    eventcontext_begin(EVENTCONTEXT_KIND_UI, EVENTCONTEXT_VARIANT_KEYBOARD, 0, nullptr);
    // Two characters arrive in one insertion, yet the filter is asked about each in turn and in
    // order.
    editorOf(b)->insertTextAtCaret("ab");
    eventcontext_end();
    EXPECT_EQ(text_log(), (std::vector<std::string>{"keyfilter a", "keyfilter b"}));
    EXPECT_EQ(editorText(b), "ab");

    text_log().clear();
    // No event context is open here, and the next insertion runs in a mouse one; both change the
    // text without asking the filter.
    editorOf(b)->insertTextAtCaret("cd");
    eventcontext_begin(EVENTCONTEXT_KIND_UI, EVENTCONTEXT_VARIANT_MOUSE, 0, nullptr);
    editorOf(b)->insertTextAtCaret("ef");
    eventcontext_end();
    EXPECT_TRUE(text_log().empty());
    EXPECT_EQ(editorText(b), "abcdef");
    // The box heard every change as it was made.
    EXPECT_STREQ(textfield_getptr(tf(b)), "abcdef");
}

TEST_F(TextEditing, AKeyTheFilterSwallowsIsNotTyped)
{
    ttext* b = textBox("message", "");
    // An answer of 0 takes the key away: the filter is still called, but the editor stays empty.
    b->keyfilterAnswer = 0;
    typeInto(b, "q");
    EXPECT_EQ(editorText(b), "");
    EXPECT_EQ(text_log(), std::vector<std::string>{"keyfilter q"});
}

TEST_F(TextEditing, TheEditorSitsInsideTheTextMarginsWithThreeOfARightMarginGivenBack)
{
    ttext* b = textBox();
    struct Case {
        double right;
        double used;
    };
    // A right margin below 3 is used in full, and from 3 on it shrinks by 3: 2 stays 2, 3 becomes
    // 0 and 5 becomes 2.
    for (const Case& k : {Case{2, 2}, Case{3, 0}, Case{5, 2}}) {
        SCOPED_TRACE(k.right);
        const double margins[4] = {4, 3, k.right, 3};
        // The order is left, top, right, bottom. The view lays the editor out again only when
        // notify_textmargins() follows.
        object_attr_setdouble_array(tf(b), sym("textmargins"), 4, margins);
        viewOf(b)->notify_textmargins();
        const auto r = viewOf(b)->getTextfieldComponent()->getBounds();
        const t_rect box = b->b.b_patching_rect;  // its height follows the text
        EXPECT_EQ(r.getX(), 7 + 4);
        EXPECT_EQ(r.getY(), 7 + 3);
        // Only the left margin of 4 and the reduced right one come off the width. For a box 100
        // wide, a right margin of 3 leaves 96 and one of 5 leaves 94. The 6 taken from the height
        // is top plus bottom, 3 each.
        EXPECT_EQ(r.getWidth(), static_cast<int>(box.width - 4 - k.used));
        EXPECT_EQ(r.getHeight(), static_cast<int>(box.height - 6));
    }
}

TEST_F(TextEditing, JustificationBitsPreferRightAndBottomOverCentred)
{
    using J = juce::Justification;
    struct Case {
        long bits;
        int want;
    };
    // Bit 2 is right and 4 centred across, 16 is bottom and 32 centred down. Bits 1 and 8 change
    // nothing, so 1 | 8 gives left and top, the same as 0.
    const Case cases[] = {{0, J::left | J::top},          {2 | 4, J::right | J::top},
                          {4, J::horizontallyCentred | J::top}, {16 | 32, J::left | J::bottom},
                          {32 | 4, J::centred},           {1 | 8, J::left | J::top}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bits);
        EXPECT_EQ(kiv::patcherview::textfield_justification(k.bits).getFlags(), k.want);
    }
    ttext* b = textBox();
    // All four bits at once: right beats centred across and bottom beats centred down, so the
    // editor ends up at the bottom right.
    setTf(b, "justification", 2 | 4 | 16 | 32);
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    EXPECT_EQ(editorOf(b)->getJustificationType().getFlags(), J::right | J::bottom);
}

TEST_F(TextEditing, ClicksReportTheCharacterAndTheWordUnderThem)
{
    ttext* b = textBox("message", "ab cd");
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    TextfieldTextEditor* e = editorOf(b);
    struct Case {
        int index;
        const char* word;
    };
    // Index 2 is the space in "ab cd" and counts with the word before it; index 5 is the end of
    // the text and still gives the last word.
    for (const Case& k : {Case{0, "ab"}, Case{2, "ab"}, Case{3, "cd"}, Case{5, "cd"}})
        EXPECT_EQ(e->getWordAtIndex(k.index).toStdString(), k.word) << k.index;
    show();
    // A point of the editor over the fifth character.
    juce::Point<int> at;
    // Glyph widths depend on the font, so the point is searched for along the middle of the editor
    // and not written down as a number.
    for (int x = 0; x < e->getWidth(); ++x)
        if (e->getTextIndexAt(x, e->getHeight() / 2) == 4) {
            // One pixel further in, to lie inside the character and not on its edge. It also keeps
            // x above 0, which the assertion below takes to mean that nothing was found.
            at = {x + 1, e->getHeight() / 2};
            break;
        }
    ASSERT_NE(at.x, 0) << e->getWidth() << "x" << e->getHeight() << " " << e->getTextIndexAt(1, 1) << " "
                       << e->getTextIndexAt(e->getWidth() - 1, 1) << " " << e->getFont().getHeight();
    // Built by hand in the editor's own coordinates, with the left button and one click, so no
    // real mouse is involved. Character 4 is the "d" of "cd".
    const juce::MouseEvent down(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                                juce::ModifierKeys::leftButtonModifier, 1, 0, 0, 0, 0, e, e, juce::Time::getCurrentTime(),
                                at.toFloat(), juce::Time::getCurrentTime(), 1, false);
    e->mouseDown(down);
    EXPECT_EQ(text_log(), std::vector<std::string>{"mousedownonchar 4 d cd"});
}

TEST_F(TextEditing, TheBoxTextIsPaintedWhileNotEditing)
{
    ttext* b = textBox("message", "WWWW");
    TextfieldComponent* t = viewOf(b)->getTextfieldComponent();
    // Renders the component into a transparent image and counts the pixels that are more than half
    // opaque, so any text drawn shows up as a number above zero.
    auto inked = [&] {
        juce::Image img(juce::Image::ARGB, t->getWidth(), t->getHeight(), true);
        juce::Graphics g(img);
        t->paintEntireComponent(g, true);
        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                n += img.getPixelAt(x, y).getAlpha() > 128;
        return n;
    };
    EXPECT_GT(inked(), 10);
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    // The editor is a child and would draw the text itself. Hidden, it leaves only what the text
    // component paints, which must be nothing during an edit.
    editorOf(b)->setVisible(false);
    EXPECT_EQ(inked(), 0);
    viewOf(b)->endEdit();
    // Emptied after the edit has ended, so zero now follows from the empty text and not from the
    // editing state.
    textfield_settext(tf(b), "");
    EXPECT_EQ(inked(), 0);
}

}  // namespace
}  // namespace kiv::test
