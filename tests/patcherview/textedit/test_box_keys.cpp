// A box view's focus and keys ("focusgained", "key", "keyup", Escape), its text hooks
// (selection, insertion), and the lock state and the box view's end ending or keeping an edit.
#include "textedit_fixture.h"

#include <climits>

#include "kiv/sysmem.h"

namespace kiv::test {
namespace {

using BoxKeys = TextEditTest;

// Calls a box view's focus and key handlers directly and compares three records: the messages the
// box got (text_log), the text in the open editor, and the text stored in the box's text field.
// The lock state decides who gets a key, the box in a locked view and the patcher editor in an
// unlocked one. Setting the view's "locked" attribute and calling notify_locked() are separate
// steps, and some tests need both. The last tests free a view, a box or a patcher in mid-edit, so
// the fixture's pointers have to be reset there to match.
TEST_F(BoxKeys, EscapeThatNoKeyHandlerTakesReturnsTheFocusToTheEditor)
{
    ASSERT_EQ(set(view, "locked", {num(1)}), 0);
    ttext* b = textBox("ttext");
    // With noactivate set, gaining the focus opens no text editor, so Escape meets the box's own
    // key handling.
    setTf(b, "noactivate", 1);
    b->b.b_hilitable = 1;
    // Makes the view work out again whether it wants the focus, now that b_hilitable is on; in a
    // locked view it would refuse the focus without that.
    viewOf(b)->notify_locked(true);
    // A JUCE component can take the keyboard focus only while it is showing, so this comes before
    // the grab.
    show();
    viewOf(b)->grabKeyboardFocus();
    ASSERT_TRUE(viewOf(b)->hasKeyboardFocus(true));
    const juce::KeyPress escape(juce::KeyPress::escapeKey);

    b->keyAnswer = 1;
    EXPECT_TRUE(viewOf(b)->keyPressed(escape));
    EXPECT_TRUE(viewOf(b)->hasKeyboardFocus(true));

    b->keyAnswer = 0;
    // The key counts as unhandled even though it moved the focus: the return value is false, and
    // the patcher component has the focus afterwards.
    EXPECT_FALSE(viewOf(b)->keyPressed(escape));
    EXPECT_FALSE(viewOf(b)->hasKeyboardFocus(true));
    EXPECT_TRUE(c->hasKeyboardFocus(true));
}

TEST_F(BoxKeys, AHeldKeyGetsKeyupWhenTheBoxLosesTheFocus)
{
    ASSERT_EQ(set(view, "locked", {num(1)}), 0);
    ttext* b = textBox("ttext");
    const juce::KeyPress a('a', 0, 'a');
    viewOf(b)->keyPressed(a);
    viewOf(b)->keyPressed(a);  // a repeat is listed once
    ASSERT_EQ(BoxComponent::s_current_box_keys_down.size(), 1u);
    // Drops what the two key presses logged, so that only the keyup sent by the focus loss
    // remains. Its text is "keyup 97", the code of 'a'.
    text_log().clear();
    viewOf(b)->focusLost(juce::Component::focusChangedByMouseClick);
    EXPECT_EQ(text_log(), std::vector<std::string>{"keyup " + std::to_string('a')});
    EXPECT_TRUE(BoxComponent::s_current_box_keys_down.empty());
}

TEST_F(BoxKeys, KeysInAnUnlockedViewBelongToTheEditor)
{
    ttext* b = textBox("ttext");
    // False lets JUCE offer the key to the parent components, which is how the editor comes to see
    // it.
    EXPECT_FALSE(viewOf(b)->keyPressed(juce::KeyPress('a', 0, 'a')));
    EXPECT_TRUE(text_log().empty());
    EXPECT_TRUE(BoxComponent::s_current_box_keys_down.empty());
}

TEST_F(BoxKeys, HighlightedRegionTakesANegativeLengthAsTheWholeText)
{
    ttext* b = textBox("message", "hello");
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    struct Case {
        long start, length;
        int from, to;
    };
    // "hello" has 5 characters. A length of -1 reaches to the end, so {2, -1} selects 2 to 5,
    // while {4, -9} leaves an empty range at 4. A start past the text is pulled back to 5 and one
    // below zero up to 0. The LONG_MAX and LONG_MIN rows would overflow if start and length were
    // added before being limited.
    const Case cases[] = {{2, -1, 2, 5},        {4, -9, 4, 4},        {1, 2, 1, 3},
                          {LONG_MAX, 5, 5, 5},  {LONG_MIN, -1, 0, 5}, {-3, LONG_MAX, 0, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.start) + " " + std::to_string(k.length));
        viewOf(b)->setTextHighlightedRegion(k.start, k.length);
        EXPECT_EQ(editorOf(b)->getHighlightedRegion(), juce::Range<int>(k.from, k.to));
    }
    // The last row left the whole text selected, so there is something to cut.
    EXPECT_TRUE(viewOf(b)->canCutOrCopyTextEditing());
    viewOf(b)->setTextCaretPosition(LONG_MAX);
    EXPECT_EQ(editorOf(b)->getCaretPosition(), 5);
    viewOf(b)->setTextHighlightedRegion(3, 0);
    EXPECT_FALSE(viewOf(b)->canCutOrCopyTextEditing());
}

TEST_F(BoxKeys, InsertTextReplacesTheTextAndLeavesTheCaretAtItsEnd)
{
    ttext* b = textBox("message", "hello");
    viewOf(b)->insertText("ignored");  // not editing: nothing
    EXPECT_STREQ(textfield_getptr(tf(b)), "hello");
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    viewOf(b)->insertText("new");
    EXPECT_EQ(editorText(b), "new");
    EXPECT_EQ(editorOf(b)->getCaretPosition(), 3);
    // The text field already has the new text while the edit is still open.
    EXPECT_STREQ(textfield_getptr(tf(b)), "new");
    viewOf(b)->menu_clear();  // forward delete at the end removes nothing
    EXPECT_EQ(editorText(b), "new");
}

TEST_F(BoxKeys, LockingEndsAnEditAndUnlockingStartsNone)
{
    ttext* b = textBox("message");
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    ASSERT_EQ(set(view, "locked", {num(1)}), 0);
    viewOf(b)->notify_locked(true);
    EXPECT_FALSE(viewOf(b)->isEditing());
    // Nothing was typed, so the box gets "entertext" alone and not the "enter" of a changed text.
    EXPECT_EQ(text_log(), std::vector<std::string>{"entertext"});
    ASSERT_EQ(set(view, "locked", {num(0)}), 0);
    viewOf(b)->notify_locked(false);
    EXPECT_FALSE(viewOf(b)->isEditing());
}

TEST_F(BoxKeys, FocusStartsAnEditUnlessTheFieldSaysNoactivate)
{
    ASSERT_EQ(set(view, "locked", {num(1)}), 0);
    for (t_atom_long noactivate : {0, 1}) {
        SCOPED_TRACE(noactivate);
        ttext* b = textBox("ttext", "hi", nullptr);
        setTf(b, "editwhenunlocked", 0);
        setTf(b, "noactivate", noactivate);
        viewOf(b)->handleFocusGained(juce::Component::focusChangedDirectly);
        EXPECT_EQ(text_log().front(), "focusgained");
        EXPECT_EQ(viewOf(b)->isEditing(), noactivate == 0);
        // sentFocusGained remembers that the box was told, which keeps each "focuslost" paired
        // with an earlier "focusgained".
        EXPECT_TRUE(viewOf(b)->sentFocusGained);
        viewOf(b)->handleFocusLost(juce::Component::focusChangedDirectly);
        EXPECT_EQ(text_log().back(), "focuslost");
        EXPECT_FALSE(viewOf(b)->sentFocusGained);
    }
}

TEST_F(BoxKeys, CanhiliteOffInALockedViewMeansNoFocus)
{
    ttext* b = textBox("ttext");
    b->b.b_hilitable = 0;
    struct Case {
        t_atom_long locked;
        bool wants;
    };
    // Locked comes first, so the second round also shows that unlocking gives the focus back to a
    // view that had refused it.
    for (const Case& k : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(k.locked);
        viewOf(b)->notify_locked(k.locked != 0);
        EXPECT_EQ(viewOf(b)->getWantsKeyboardFocus(), k.wants);
        EXPECT_EQ(viewOf(b)->getMouseClickGrabsKeyboardFocus(), k.wants);
    }
}

TEST_F(BoxKeys, BeginningAnEditInOneBoxEndsTheOther)
{
    ttext* first = textBox("message", "one", "obj-1");
    ttext* second = textBox("message", "two", "obj-2");
    ASSERT_TRUE(viewOf(first)->beginEdit(nullptr));
    ASSERT_TRUE(viewOf(second)->beginEdit(nullptr));
    EXPECT_FALSE(viewOf(first)->isEditing());
    EXPECT_TRUE(viewOf(second)->isEditing());
    EXPECT_EQ(c->getCurrentEditBox(), viewOf(second));
    atom* av = nullptr;
    t_atom_long ac = 0;
    // The attribute hands out the box object and not its view component, in atoms the caller must
    // free.
    ASSERT_EQ(object_attr_getvalueof(view, sym("editbox"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getobj(av), second);
    sysmem_freeptr(av);
}

// What happens to an open edit when its box view goes.
TEST_F(BoxKeys, ClosingTheViewEndsTheEditFreeingThePatcherOrTheBoxDoesNot)
{
    ttext* b = textBox("message");
    typeInto(b, "x");
    text_log().clear();
    object_free(view);  // the window closes: the text is entered
    // The view is gone, so its pointer is cleared at once. The component pointer c is stale too
    // until the new view replaces it below.
    view = nullptr;
    EXPECT_EQ(text_log(), std::vector<std::string>{"enter"});

    view = box_view();
    c = view->component;
    b = textBox("message", "y", "obj-2");
    typeInto(b, "z");
    text_log().clear();
    object_free(b);  // the box itself goes: nothing is entered into it
    // Runs work deferred while the box was alive; none of it may reach the freed box or log
    // anything.
    pump();
    EXPECT_TRUE(text_log().empty());
    EXPECT_EQ(c->getCurrentEditBox(), nullptr);

    b = textBox("message", "w", "obj-3");
    typeInto(b, "v");
    text_log().clear();
    object_free(p);  // the patcher goes with its views
    // Both pointers are cleared because the views went with the patcher, and the teardown must not
    // free either again.
    p = nullptr;
    view = nullptr;
    EXPECT_TRUE(text_log().empty());
}

// Text from a file or a message need not be well-formed UTF-8: it is edited and entered with
// the bad bytes replaced, and read no further than its end.
TEST_F(BoxKeys, IllFormedUtf8IsEditedWithReplacementCharacters)
{
    // \xff can never occur in UTF-8, and \xc3 opens a two-byte sequence that the string's end cuts
    // off. Each becomes one U+FFFD, written EF BF BD in UTF-8.
    ttext* b = textBox("message", "ab\xff\xc3");
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    EXPECT_EQ(editorOf(b)->getText(), juce::String(juce::CharPointer_UTF8("ab\xef\xbf\xbd\xef\xbf\xbd")));
    // The first two bytes of a three-byte sequence: together they give a single replacement
    // character, not two.
    viewOf(b)->insertText("\xe2\x82");
    EXPECT_EQ(editorOf(b)->getText(), juce::String(juce::CharPointer_UTF8("\xef\xbf\xbd")));
    viewOf(b)->endEdit();
    EXPECT_STREQ(textfield_getptr(tf(b)), "\xef\xbf\xbd");
}

// An object's key filter may free its box on the key that starts the edit.
TEST_F(BoxKeys, AKeyFilterThatFreesTheBoxOnTheStartingKey)
{
    ttext* b = textBox("message", "");
    keyfilter_hook() = [](ttext* x) { object_free(x); };
    const juce::KeyPress k('k', 0, 'k');
    // The call reports success although the box died inside it. From here b is only an address to
    // look up and must not be dereferenced.
    EXPECT_TRUE(viewOf(b)->beginEdit(&k));
    EXPECT_EQ(c->getBoxComponent(reinterpret_cast<object*>(b)), nullptr);
    EXPECT_EQ(c->getCurrentEditBox(), nullptr);
}

}  // namespace
}  // namespace kiv::test
