// The editor's side of box text editing and box keys: the current edit box, whether keys and
// the focus belong to a box, key messages to objects, and the text notifications of boxes.
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/juce_bridges.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
// Climbs the whole parent chain without stopping at the first editor found. With editor C inside B
// inside A, a call on C passes B and returns A; an editor with no editor above it returns itself.
PatcherComponent* PatcherComponent::outermostEditor()
{
    PatcherComponent* outer = this;
    for (juce::Component* c = getParentComponent(); c; c = c->getParentComponent())
        if (auto* pc = dynamic_cast<PatcherComponent*>(c))
            outer = pc;
    return outer;
}

// The edit box is kept on the outermost editor, so nested editors all see the same one.
BoxComponent* PatcherComponent::getCurrentEditBox()
{
    return as_box_component(outermostEditor()->currentEditBox.getComponent());
}

// Stores the box on the outermost editor, so starting an edit in one nested editor replaces the
// edit box of another. Passing null ends the edit. The notification goes to this editor's own
// view, not to the outermost one's.
void PatcherComponent::setCurrentEditBox(BoxComponent* box)
{
    PatcherComponent* outer = outermostEditor();
    // The former edit box is redrawn only when it really loses its role; setting the same box
    // again skips this.
    if (BoxComponent* previous = as_box_component(outer->currentEditBox.getComponent()); previous && previous != box) {
        previous->invalidateFrame();
        previous->repaint();
    }
    outer->currentEditBox = box;
    if (patcherView)
        object_notify(patcherView, gensym("attr_modified"), object_attr_get(patcherView, gensym("editbox")));
}

// Outside mapping mode, keys follow the same rule as the focus. The focus cause passed on is only
// a filler, as focusGained ignores it.
bool PatcherComponent::keyPressed(const juce::KeyPress&, BoxComponent* box)
{
    // In mapping mode every key goes to the editor.
    if (patcherView && patcherView->ismappingenabled)
        return false;
    return focusGained(juce::Component::focusChangedDirectly, box);
}

// True means the box gets the focus. A locked view or one with unlocked interaction grants it
// without looking at the box, even a null one. Otherwise the box must be unselected and lock
// itself while unselected.
bool PatcherComponent::focusGained(FocusChangeType, BoxComponent* box)
{
    if (!patcherView)
        return false;
    if (patcherView->unlockedinteraction || patcherView->locked)
        return true;
    return box && auto_lock_unselected(this, box) && !box->isSelected();
}

// Returns true only if the object has the method and it answered nonzero, which marks the key as
// used.
bool PatcherComponent::sendKeyMessageToObject(object* o, const juce::KeyPress& key, const char* selector)
{
    symbol* s = gensym(selector);
    if (!o || !zgetfn(o, s))
        return false;
    object* view = reinterpret_cast<object*>(patcherView);
    const t_atom_long keycode = kiv_keycode_from_juce_keycode(key.getKeyCode());
    const t_atom_long modifiers = kiv_modifiers_from_juce_modifier_keys(key.getModifiers(), 0);
    const t_atom_long character = kiv_character_from_juce_keypress(key);
    // The begin and end notifications bracket the call as a pair. Keep any early return out of
    // this stretch, or listeners would see a begin without its end.
    object_notify(view, gensym("keymessage_begin"), o);
    const bool used = object_method(o, s, view, keycode, modifiers, character) != nullptr;
    object_notify(view, gensym("keymessage_end"), o);
    return used;
}

void PatcherComponent::freeInspectorButtonIfSafe()
{
    inspectorButton.reset();
}

void PatcherComponent::boxnotify_textmargins(object* box)
{
    if (auto* c = as_box_component(getBoxComponent(box)))
        c->notify_textmargins();
}

void PatcherComponent::boxnotify_editonclick(object* box)
{
    if (auto* c = as_box_component(getBoxComponent(box)))
        c->notify_editonclick();
}

// Generates one handler per text property. They all end in the same notify_textfield call, so the
// box view is not told which property changed. A box without a view is skipped.
#define KIV_TEXT_NOTIFICATION(name)                                  \
    void PatcherComponent::boxnotify_##name(object* box)             \
    {                                                                \
        if (auto* c = as_box_component(getBoxComponent(box)))        \
            c->notify_textfield();                                   \
    }
KIV_TEXT_NOTIFICATION(textchanged)
KIV_TEXT_NOTIFICATION(textcolor)
KIV_TEXT_NOTIFICATION(readonly)
KIV_TEXT_NOTIFICATION(wordwrap)
KIV_TEXT_NOTIFICATION(useellipsis)
KIV_TEXT_NOTIFICATION(autoscroll)
KIV_TEXT_NOTIFICATION(wantsreturn)
KIV_TEXT_NOTIFICATION(wantstab)
#undef KIV_TEXT_NOTIFICATION

}  // namespace kiv::patcherview
