// The box view's keyboard focus, keys and text hooks: the object hears "focusgained",
// "focuslost", "key", "keyup" and "keyfilter"; the patcher component and the text field
// component begin, steer and end text editing through here.
#include <algorithm>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/juce_bridges.h"
#include "kiv/small_widgets.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

// Keys pressed and not yet reported as released. The list is shared by all box views, and
// keyPressed adds to it while focusLost and keyStateChanged empty it.
std::vector<juce::KeyPress> BoxComponent::s_current_box_keys_down;

// A box without a patcher counts as not going.
bool patcher_is_going(object* box)
{
    auto* p = reinterpret_cast<t_jpatcher*>(jbox_get_patcher(box));
    return p && (p->freeing || p->freed);
}

void BoxComponent::notify_textfield()
{
    if (textfieldComponent)
        textfieldComponent->somethingChanged();
}

void BoxComponent::notify_textmargins()
{
    if (textfieldComponent)
        textfieldComponent->updateComponentBounds();
}

void BoxComponent::notify_editonclick()
{
    if (textfieldComponent)
        textfieldComponent->updateMouseInterception();
}

// ---- focus ----

void BoxComponent::focusGained(FocusChangeType) {}

// Focus on a child counts as the box's own, so the object is not told of a loss when the focus
// moves from the box to one of its children.
void BoxComponent::focusOfChildComponentChanged(FocusChangeType cause)
{
    if (hasKeyboardFocus(true))
        handleFocusGained(cause);
    else
        handleFocusLost(cause);
}

void BoxComponent::handleFocusGained(FocusChangeType cause)
{
    // If the patcher component refuses the focus, the object hears nothing and sentFocusGained is
    // not set, so this refusal leads to no "focuslost" later.
    if (!patcherComponent->focusGained(cause, this)) {
        repaint();
        return;
    }
    object_method(box, gensym("focusgained"), getView());
    sentFocusGained = true;
    if (!textAvailable())
        return;
    object* tf = jbox_get_textfield(box);
    // Editing starts straight away unless the text field is marked noactivate or can also be
    // edited while unlocked.
    if (!tf || (!textfield_get_noactivate(tf) && !object_attr_getlong(tf, gensym("editwhenunlocked"))))
        textfieldComponent->beginEdit(nullptr);
}

// Ends any unlocked interaction first, then sends "focuslost" only if "focusgained" was sent, so
// the object hears them in pairs.
void BoxComponent::handleFocusLost(FocusChangeType)
{
    SafePointer<BoxComponent> self(this);
    if (unlockedTarget.getComponent()) {
        unlockedTarget = nullptr;
        if (t_patcherview* view = getView())
            object_attr_setlong(view, gensym("unlockedinteraction"), 0);
        patcherComponent->currentUseBox = nullptr;
    }
    // Setting the view attribute or clearing the current-use box can have side effects that delete
    // this view, so it is checked before any member is touched again.
    if (!self)
        return;
    repaint();
    if (sentFocusGained) {
        // Cleared before the call, so a focus change caused by the object's handler cannot send a
        // second "focuslost".
        sentFocusGained = false;
        object_method(box, gensym("focuslost"), getView());
    }
}

// Sends the missing "keyup" for every key still held, as the releases will go elsewhere once the
// focus is gone. Each key is removed before its message is sent, so it is not reported twice.
void BoxComponent::focusLost(FocusChangeType)
{
    while (!s_current_box_keys_down.empty()) {
        const juce::KeyPress key = s_current_box_keys_down.back();
        s_current_box_keys_down.pop_back();
        patcherComponent->sendKeyMessageToObject(box, key, "keyup");
    }
}

// ---- keys ----

bool BoxComponent::keyPressed(const juce::KeyPress& key)
{
    if (!patcherComponent->keyPressed(key, this))
        return false;
    // A held key repeats its press; listing it once means one "keyup" for any number of repeats.
    if (std::find(s_current_box_keys_down.begin(), s_current_box_keys_down.end(), key) == s_current_box_keys_down.end())
        s_current_box_keys_down.push_back(key);
    if (patcherComponent->sendKeyMessageToObject(box, key, "key"))
        return true;
    // The editor hands the focus on to its canvas.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
        patcherComponent->getCanvas().grabKeyboardFocus();
    return false;
}

bool BoxComponent::keyStateChanged(bool)
{
    for (size_t i = s_current_box_keys_down.size(); i-- > 0;) {
        // The "keyup" message may lead to focusLost emptying the list. If three keys are held and
        // the first message clears them all, the remaining indexes 1 and 0 are out of range and
        // must be skipped.
        if (i >= s_current_box_keys_down.size())
            continue;
        // A copy, because the entry is erased before the key is sent.
        const juce::KeyPress key = s_current_box_keys_down[i];
        if (key.isCurrentlyDown())
            continue;
        s_current_box_keys_down.erase(s_current_box_keys_down.begin() + static_cast<std::ptrdiff_t>(i));
        patcherComponent->sendKeyMessageToObject(box, key, "keyup");
    }
    return false;
}

// Lets the object veto or rewrite a key. The three values are passed by address and the key is
// rebuilt from them even when the answer is no; a non-null result lets the key through, as does
// having no filter.
bool BoxComponent::keyPressedFilter(juce::KeyPress& key)
{
    method filter = zgetfn(box, gensym("keyfilter"));
    if (!filter)
        return true;
    t_atom_long keycode = kiv_keycode_from_juce_keycode(key.getKeyCode());
    t_atom_long modifiers = kiv_modifiers_from_juce_modifier_keys(key.getModifiers(), 0);
    t_atom_long character = kiv_character_from_juce_keypress(key);
    const bool pass = object_method(box, gensym("keyfilter"), getView(), &keycode, &modifiers, &character) != nullptr;
    key = juce::KeyPress(juce_keycode_from_kiv_keycode(keycode), juce_modifiers_from_kiv_modifiers(modifiers),
                         static_cast<juce::juce_wchar>(juce_textcharacter_from_kiv_character(character)));
    return pass;
}

void BoxComponent::editorKeyPressed(const juce::KeyPress& key)
{
    if (textAvailable())
        textfieldComponent->editorKeyPressed(key);
}

// ---- text editing ----

bool BoxComponent::isEditing() const
{
    return textfieldComponent && textfieldComponent->isEditing();
}

// Text can be edited in a locked view, in a field marked editwhenunlocked, or, under auto-lock,
// while the box is not selected.
bool BoxComponent::canEdit() const
{
    if (!textAvailable())
        return false;
    t_patcherview* view = getView();
    if (view && view->locked)
        return true;
    object* tf = jbox_get_textfield(box);
    if (tf && object_attr_getlong(tf, gensym("editwhenunlocked")))
        return true;
    return !isSelected() && auto_lock_unselected(patcherComponent, const_cast<BoxComponent*>(this));
}

bool BoxComponent::beginEdit(const juce::KeyPress* key)
{
    if (!canEdit())
        return false;
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    // Raised above its neighbours while editing; endEdit puts it back in patcher order through
    // boxnotify_zorder.
    toFront(false);
    // The object's key filter may free the box on the starting key.
    SafePointer<BoxComponent> self(this);
    textfieldComponent->beginEdit(key);
    // Still true if the view has died: the edit request was carried out, and the caller must not
    // take it as refused.
    if (!self)
        return true;
    repaint();
    kiv::controls::MouseHider::getInstance()->hideUntilMouseMoves();
    return true;
}

// Undoes what beginEdit set up. Ending the edit can delete the view, so the restack is skipped if
// it is gone.
void BoxComponent::endEdit()
{
    if (!textAvailable())
        return;
    SafePointer<BoxComponent> self(this);
    applyFocusWish();
    textfieldComponent->endEdit();
    if (!self)
        return;
    patcherComponent->boxnotify_zorder(box);
}

bool BoxComponent::canCutOrCopyTextEditing() const
{
    return textAvailable() && textfieldComponent->canCutOrCopy();
}

void BoxComponent::setTextHighlightedRegion(long start, long length)
{
    if (!textAvailable() || !isEditing())
        return;
    TextfieldTextEditor* editor = textfieldComponent->getEditor();
    // -1 runs to the end; any other negative length leaves an empty selection at start.
    const long total = editor->getTotalNumChars();
    const long from = std::clamp(start, 0L, total);
    // With 10 characters, start 7 and length -1, n is 10 and the end is min(17, 10), so 7 to 10 is
    // highlighted.
    const long n = length == -1 ? total : std::clamp(length, 0L, total);
    editor->setHighlightedRegion({static_cast<int>(from), static_cast<int>(std::min(from + n, total))});
}

void BoxComponent::setTextCaretPosition(long position)
{
    if (textAvailable() && isEditing())
        textfieldComponent->getEditor()->setCaretPosition(
            static_cast<int>(std::clamp(position, 0L, static_cast<long>(textfieldComponent->getEditor()->getTotalNumChars()))));
}

// Replaces the whole text and leaves the caret at the end. The result is 0 whether or not anything
// was inserted.
t_atom_long BoxComponent::insertText(const char* utf8)
{
    if (!textAvailable() || !isEditing())
        return 0;
    // Inserting may set off change handling that closes the editor, so the pointer is checked
    // again before the caret is moved.
    juce::WeakReference<TextfieldTextEditor> editor(textfieldComponent->getEditor());
    editor->clear();
    editor->setCaretPosition(0);
    editor->insertTextAtCaret(text_from_utf8(utf8));
    if (editor)
        editor->setCaretPosition(editor->getTotalNumChars());
    return 0;
}

void BoxComponent::showAutocompletion()
{
    t_patcherview* view = getView();
    if (textAvailable() && !(view && view->locked))
        textfieldComponent->showAutocompletion();
}

// The object gets the new text before the bounds are updated, so a size that depends on the text
// is worked out from the new one.
void BoxComponent::textfieldComponentNotifyTextChanged(const char* utf8)
{
    if (zgetfn(box, gensym("settext")))
        object_method(box, gensym("settext"), utf8);
    updateComponentBounds();
    if (annotationShown)
        showAnnotation();
}

void BoxComponent::textfieldComponentMouseDownOnCharacter(int index, int character, const juce::String& word)
{
    // The word's bytes belong to the JUCE string, so the object must copy them if it needs them
    // after the call.
    object_method(box, gensym("mousedownonchar"), static_cast<t_atom_long>(index), static_cast<t_atom_long>(character),
                  word.toRawUTF8());
    if (textAvailable())
        textfieldComponent->editorMouseDown();
}

void BoxComponent::menu_cut()
{
    if (!isEditing())
        return;
    TextfieldTextEditor* editor = textfieldComponent->getEditor();
    // The copy has to come first, while the text is still there to be copied.
    editor->copy();
    editor->cut();
    editor->reportChanges();
}

void BoxComponent::menu_copy()
{
    if (isEditing())
        textfieldComponent->getEditor()->copy();
}

void BoxComponent::menu_paste()
{
    if (!isEditing())
        return;
    TextfieldTextEditor* editor = textfieldComponent->getEditor();
    editor->paste();
    editor->reportChanges();
}

void BoxComponent::menu_clear()
{
    // Clearing goes through the editor's own key handling as a Delete press, so unlike cut and
    // paste it makes no reportChanges call here.
    if (isEditing())
        textfieldComponent->getEditor()->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
}

}  // namespace kiv::patcherview
