// The editor over a box's text: the key path (completion popup, key filter, Return and Tab),
// typed text replayed as key presses, and clicks reported by character.
#include <algorithm>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jnames.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "textedit/textfield_component.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Decides what each key, inserted text and click does to the edit, and tells the owner at once
// what changed. A key passes the completion popup, then the box's filter, then the Return and Tab
// rules, and only then reaches the JUCE editor. Text inserted during a keyboard event is sent back
// through that same path, with keyPressDepth keeping it from looping. Many of these steps can end
// the edit and delete the editor, so weak references are tested before members are used again.
bool is_text_box_class(symbol* cls)
{
    return cls == gensym("newobj") || cls == gensym("message") || cls == gensym("comment");
}

// False without an event context, so text inserted outside any event goes in directly.
bool inside_keyboard_event()
{
    const t_eventcontext* ec = eventcontext_get();
    return ec && ec->variant == EVENTCONTEXT_VARIANT_KEYBOARD;
}

// The key press a typed character stands for.
juce::KeyPress key_for_character(juce::juce_wchar c)
{
    // The key code is upper case while the text character keeps its case: 'a' becomes code 65 with
    // the character 'a'.
    int code = static_cast<int>(juce::CharacterFunctions::toUpperCase(c));
    if (c == '\n' || c == '\r')
        code = juce::KeyPress::returnKey;
    else if (c == '\t')
        code = juce::KeyPress::tabKey;
    else if (c == ' ')
        code = juce::KeyPress::spaceKey;
    return juce::KeyPress(code, juce::ModifierKeys(), c);
}

}  // namespace

TextfieldTextEditor::TextfieldTextEditor(BoxComponent* b, TextfieldComponent* o)
    : juce::TextEditor(juce::String(), 0), box(b), owner(o)
{
}

// Compares the state with what was last reported. Typing "b" after "a" reports the text, then the
// caret's move from 1 to 2; a second call reports nothing.
void TextfieldTextEditor::reportChanges()
{
    juce::WeakReference<TextfieldTextEditor> alive(this);
    const juce::String text = getText();
    if (text != reportedText) {
        // Stored before the owner is called, so a nested report finds no difference and the calls
        // cannot recurse without end.
        reportedText = text;
        owner->textEditorTextChangedSync(*this);
        if (!alive)
            return;
    }
    if (getHighlightedRegion() != reportedSelection || getCaretPosition() != reportedCaret) {
        reportedSelection = getHighlightedRegion();
        reportedCaret = getCaretPosition();
        owner->textEditorSelectionChanged(*this);
    }
}

void TextfieldTextEditor::setTextSynchronous(const juce::String& text)
{
    // The false stops JUCE's own change message; the next line reports instead.
    setText(text, false);
    reportChanges();
}

void TextfieldTextEditor::setHighlightedRegion(const juce::Range<int>& region)
{
    juce::TextEditor::setHighlightedRegion(region);
    reportChanges();
}

bool TextfieldTextEditor::endEditFromKey(const juce::KeyPress& original, bool isReturn)
{
    PatcherComponent* pc = box->getPatcherComponent();
    object* b = box->getObject();
    symbol* cls = object_classname(jbox_get_object(b));
    t_patcherview* view = box->getView();
    // In a locked view, or for other classes, there is nothing to reselect and no follow-up box.
    if ((view && view->locked) || !is_text_box_class(cls)) {
        box->endEdit();
        return true;
    }
    auto* patcher = reinterpret_cast<t_jpatcher*>(jbox_get_patcher(b));
    // Taken before the edit ends, since committing the text may replace the object. The moniker is
    // what finds its successor for the selection below. Tab takes none and so selects nothing.
    _dictionary* moniker = isReturn && patcher ? jpatcher_monikerforobject(patcher, b) : nullptr;
    // This editor and its box view may be gone after this.
    box->endEdit();
    if (isReturn) {
        if (moniker) {
            if (auto* found = static_cast<object*>(jpatcher_objectformoniker(patcher, moniker)))
                pc->setSelectedBoxes(std::vector<object*>{found});
            // Owned here and freed whether or not an object was found.
            object_free(moniker);
        }
        if (preference_long("patchingmechanics") && !(view && view->presentation) && cls == gensym("newobj") &&
            original.getModifiers().isShiftDown()) {
            // Shift+Return in an object box goes on as Shift+N. The test uses the original key
            // because keyPressed has already stripped Shift from its copy.
            pc->keyPressedFromContentComponent(juce::KeyPress('N', juce::ModifierKeys::shiftModifier, 'N'));
            return true;
        }
    }
    // Takes the focus only when a child of the patcher component holds it, never from a component
    // elsewhere.
    if (!pc->hasKeyboardFocus(false) && pc->hasKeyboardFocus(true))
        pc->grabKeyboardFocus();
    return true;
}

bool TextfieldTextEditor::keyPressed(const juce::KeyPress& key)
{
    juce::WeakReference<TextfieldTextEditor> self(this);
    // The popup comes first: an open list takes the arrows and Tab, so Tab does not end the edit
    // then.
    if (TextfieldAutoCompletion* popup = owner->getAutoCompletion()) {
        if (key.getKeyCode() == juce::KeyPress::spaceKey && key.getTextCharacter() == ' ' && popup->isOnDesktop() &&
            popup->handleSpaceBar())
            return true;
        const int code = key.getKeyCode();
        if (popup->isListVisible() &&
            (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::tabKey)) {
            popup->notifyKeyPressed(key);
            return true;
        }
    }
    juce::KeyPress copy = key;
    BoxComponent* b = box;
    // A refusal by the filter counts as used. The filter may also have ended the edit, so no
    // member is read before the test of self.
    if (!b->keyPressedFilter(copy) || !self)
        return true;

    object* tf = owner->textfield;
    bool wantsReturn = object_attr_getlong(tf, gensym("wantsreturn")) != 0;
    const bool wantsTab = object_attr_getlong(tf, gensym("wantstab")) != 0;
    const bool objectBox = object_classname(jbox_get_object(b->getObject())) == gensym("newobj");
    if (copy.getKeyCode() == juce::KeyPress::returnKey && copy.getModifiers().isShiftDown()) {
        copy = juce::KeyPress(juce::KeyPress::returnKey, copy.getModifiers().withoutFlags(juce::ModifierKeys::shiftModifier),
                              copy.getTextCharacter());
        // Shift inverts the text field's rule: where Return adds a line, Shift+Return ends the
        // edit, and the reverse. In an object box Shift is only stripped.
        if (!objectBox)
            wantsReturn = !wantsReturn;
    }
    const bool isReturn = copy.getKeyCode() == juce::KeyPress::returnKey;
    const bool isTab = copy.getKeyCode() == juce::KeyPress::tabKey;
    if ((!wantsReturn && isReturn) || (!wantsTab && isTab))
        return endEditFromKey(key, isReturn);

    // The JUCE editor inserts typed characters through insertTextAtCaret; a depth above zero makes
    // that insert directly instead of replaying the key again.
    ++keyPressDepth;
    const bool used = juce::TextEditor::keyPressed(copy);
    if (!self)
        return used;
    --keyPressDepth;
    reportChanges();
    // Sent after the text has changed, so that completion works on the new text, and with the key
    // as it was before the filter.
    if (self && box && key.getKeyCode() != juce::KeyPress::tabKey)
        box->editorKeyPressed(key);
    return used;
}

void TextfieldTextEditor::insertTextAtCaret(const juce::String& text)
{
    // Text arriving in a keyboard event outside keyPressed is split into key presses, so "ab"
    // meets the filter twice. The loop stops if one of them, such as Return, ends the edit.
    if (inside_keyboard_event() && keyPressDepth == 0) {
        juce::WeakReference<TextfieldTextEditor> self(this);
        for (auto p = text.getCharPointer(); !p.isEmpty() && self; ++p)
            keyPressed(key_for_character(*p));
        return;
    }
    ++keyPressDepth;
    juce::TextEditor::insertTextAtCaret(text);
    --keyPressDepth;
    reportChanges();
}

void TextfieldTextEditor::mouseDown(const juce::MouseEvent& e)
{
    juce::WeakReference<TextfieldTextEditor> self(this);
    juce::TextEditor::mouseDown(e);
    if (!self)
        return;
    reportChanges();
    const juce::String text = getText();
    if (!self || text.isEmpty())
        return;
    const int index = getCaretPosition();
    // At the end of the text there is no character under the caret, so the last one is reported:
    // in "abc", caret 1 gives 'b' and caret 3 gives 'c'.
    const juce::juce_wchar c = index < text.length() ? text[index] : text.getLastCharacter();
    box->textfieldComponentMouseDownOnCharacter(index, static_cast<int>(c), getWordAtIndex(index));
}

void TextfieldTextEditor::mouseDrag(const juce::MouseEvent& e)
{
    juce::TextEditor::mouseDrag(e);
    reportChanges();
}

void TextfieldTextEditor::mouseUp(const juce::MouseEvent& e)
{
    // The selection may have settled on release, so it is compared once more.
    juce::TextEditor::mouseUp(e);
    reportChanges();
}

void TextfieldTextEditor::mouseEnter(const juce::MouseEvent&)
{
    box->getPatcherComponent()->freeInspectorButtonIfSafe();
}

juce::String TextfieldTextEditor::getWordAtIndex(int index) const
{
    const juce::String text = getText();
    const int n = text.length();
    // Runs forward to the word's end, then back to its start. In "foo bar", index 1 gives "foo",
    // index 3 (the space) also "foo", and index 4 "bar". Between two spaces the result is empty. A
    // negative index counts as 0.
    int end = std::max(0, index);
    while (end < n && juce::CharacterFunctions::isLetterOrDigit(text[end]))
        ++end;
    int start = end;
    while (start > 0 && juce::CharacterFunctions::isLetterOrDigit(text[start - 1]))
        --start;
    return text.substring(start, end);
}

}  // namespace kiv::patcherview
