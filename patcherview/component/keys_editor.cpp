// The editor's key map: mapping-mode keys, pending-cord keys, the editing keys of an unlocked
// view, single-key commands, the key delegate and the reporting of keys to the kernel.
#include "boxview/box_component.h"
#include "component/keys_internal.h"
#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "gestures/nudge_guides.h"
#include "kiv/jaccess.h"
#include "kiv/juce_bridges.h"
#include "kiv/keyevents.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "messages/msg_debug_hooks.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

// Takes each key through a chain of stages: mapping mode, pending cords, editing keys, single-key
// commands, the key delegate and the report to the kernel. A stage can use the key up, refuse it
// or let it go on. The list defined here is shared by all editors and holds the keys reported as
// down; a press adds to it, and a release takes the key out and reports it as up. Commands and
// delegates can destroy the editor, so a safe pointer is checked after them.
std::vector<juce::KeyPress> PatcherComponent::s_current_keys_down;

bool debugger_holds()
{
    return kiv::objects::g_msg_debug_intraceloop.load() != 0;
}

bool passes_pending_cords(juce::juce_wchar c)
{
    return c == 'H' || c == 'Z' || c == 'h' || c == 'z';
}

int arrow_direction(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey)
        return 1;
    if (code == juce::KeyPress::downKey)
        return 2;
    if (code == juce::KeyPress::leftKey)
        return 3;
    if (code == juce::KeyPress::rightKey)
        return 4;
    return 0;
}

juce::Point<double> nudge_step(bool gridsnap, bool shift, double gridx, double gridy)
{
    // The two settings cancel each other out. On a 15 by 20 grid, snap alone or Shift alone gives
    // 15 by 20, and both or neither give 1 by 1.
    return gridsnap != shift ? juce::Point<double>(gridx, gridy) : juce::Point<double>(1, 1);
}

namespace {

bool is_repeat(const juce::KeyPress& key)
{
    // Being in the list is not enough: a key whose release was missed is still there, so the
    // keyboard is asked whether it is really down.
    for (auto it = PatcherComponent::s_current_keys_down.rbegin(); it != PatcherComponent::s_current_keys_down.rend(); ++it)
        if (it->getKeyCode() == key.getKeyCode())
            return juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode());
    return false;
}

// The fields stand in the order in which the kernel's key calls take them.
struct KernelKey {
    t_atom_long character, platform, modifiers, code;
};

KernelKey kernel_key(const juce::KeyPress& key, bool repeat)
{
    return {kiv_character_from_juce_keypress(key), key.getKeyCode(),
            kiv_modifiers_from_juce_modifier_keys(key.getModifiers(), repeat ? 1 : 0),
            kiv_keycode_from_juce_keycode(key.getKeyCode())};
}

}  // namespace

bool PatcherComponent::keyPressedFromContentComponent(const juce::KeyPress& key)
{
    if (!patcherView)
        return false;
    const juce::juce_wchar c = key.getTextCharacter();
    const juce::ModifierKeys mods = key.getModifiers();
    const bool escape = key.getKeyCode() == juce::KeyPress::escapeKey;
    // Worked out before any stage runs, because commands and delegates could change the shared
    // list.
    const bool repeat = is_repeat(key);
    const juce::Component::SafePointer<PatcherComponent> alive(this);
    if (patcherView->ismappingenabled) {
        // Command keys are left to others. Every other key ends in the mapping handler and does
        // not reach the report below.
        if (command_down(mods))
            return false;
        return mappingKeyPressed(*this, key);
    }
    MouseGestures& g = gestures();
    if (g.hasPendingLines(*this)) {
        if (escape) {
            g.abandonPendingLine(*this, true);
            return true;
        }
        // While cords are pending other keys are swallowed, so they cannot change the patch in the
        // middle of a connection.
        if (!passes_pending_cords(c))
            return true;
    }
    bool used = false;
    // The editing keys are skipped in a locked view, and during a mouse press for all but the h
    // and z keys.
    if (!getLocked() && !(mouseIsDown && !passes_pending_cords(c))) {
        switch (editingKeyPressed(*this, key)) {
        case KeyAnswer::used:
            return true;
        case KeyAnswer::refused:
            return false;
        // The key skips the commands and the delegate but is still reported to the kernel.
        case KeyAnswer::usedGoOn:
            used = true;
            break;
        case KeyAnswer::goOn:
            break;
        }
        if (inspectorButton && escape) {
            inspectorButton.reset();
            used = true;
        }
        // A held key runs its command once, not on each repeat.
        if (!used && !repeat)
            used = runKeyCommand(*this, c);
    }
    // A command or the delegate may close the window: nothing of this editor is read after.
    if (!alive)
        return true;
    if (!used && patcherView->keydelegate)
        used = sendKeyMessageToObject(patcherView->keydelegate, key, "key");
    if (!alive)
        return true;
    // While the debugger holds, keys are neither reported nor added to the list.
    if (!debugger_holds()) {
        bool report = true;
        for (size_t i = s_current_keys_down.size(); i-- > 0;) {
            if (s_current_keys_down[i].getKeyCode() != key.getKeyCode())
                continue;
            if (repeat) {
                report = false;
            } else {
                // The key was listed but is no repeat, so its release was missed. An up is sent
                // first, which keeps downs and ups paired.
                const KernelKey k = kernel_key(key, false);
                kiv_unicodekeyup(k.character, k.platform, k.modifiers, k.code);
                s_current_keys_down.erase(s_current_keys_down.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        }
        // Only the outermost editor reports a key as down, so a nested editor that handles the
        // same key adds no second report.
        if (report && outermostEditor() == this) {
            const KernelKey k = kernel_key(key, false);
            kiv_unicodekeydown(k.character, k.platform, k.modifiers, k.code);
            s_current_keys_down.push_back(key);
        }
    }
    if (used)
        return true;
    // An Escape that nobody used also tells the view that finding is done, and is still returned
    // as unused.
    if (escape)
        object_method(patcherView, gensym("finddoneclicked"));
    return false;
}

bool PatcherComponent::keyStateChangedFromContentComponent(bool)
{
    for (size_t i = s_current_keys_down.size(); i-- > 0;) {
        // The delegate called below may shorten the list, so the index is checked again on each
        // pass.
        if (i >= s_current_keys_down.size())
            continue;
        // Copied, because the entry is erased before the delegate gets the key.
        const juce::KeyPress stored = s_current_keys_down[i];
        if (juce::KeyPress::isKeyCurrentlyDown(stored.getKeyCode()) || stored.isCurrentlyDown())
            continue;
        const KernelKey k = kernel_key(stored, false);
        kiv_unicodekeyup(k.character, k.platform, k.modifiers, k.code);
        // Erased before the delegate runs, so a nested call cannot report the same release twice.
        s_current_keys_down.erase(s_current_keys_down.begin() + static_cast<std::ptrdiff_t>(i));
        if (patcherView && patcherView->keydelegate) {
            const juce::Component::SafePointer<PatcherComponent> alive(this);
            sendKeyMessageToObject(patcherView->keydelegate, stored, "keyup");
            // The list outlives the editor, but the delegate pointer read on the next pass would
            // not.
            if (!alive)
                return false;
        }
    }
    return false;
}

bool PatcherContentComponent::keyPressed(const juce::KeyPress& key)
{
    return owner.keyPressedFromContentComponent(key);
}

bool PatcherContentComponent::keyStateChanged(bool isKeyDown)
{
    return owner.keyStateChangedFromContentComponent(isKeyDown);
}

}  // namespace kiv::patcherview
