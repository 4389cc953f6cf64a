// The kernel's modifier bits, key codes, characters, cursors and commands next to the toolkit's.
// Kernel bits: 1 Command (Ctrl), 2 Shift, 4 Control (Super), 8 Option (Alt), 16/32/64 the left,
// right and middle buttons, 128 the contextual click (right button), 256 Caps Lock, 512 key
// auto-repeat. The toolkit's flags have no Super or Caps Lock here: 8 and 128 carry them, read
// from the X server.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/hashtab.h"
#include "kiv/jtypes.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {
// The flags the toolkit leaves free on this platform.
inline constexpr int kSuperFlag = 8;
inline constexpr int kCapsLockFlag = 128;

// The toolkit's flags of the keys and buttons held now: from the X server when there is a
// display, else the toolkit's own.
juce::ModifierKeys current_modifier_flags();
// An event's flags with Super and Caps Lock as the X server has them now.
juce::ModifierKeys with_x11_keys(juce::ModifierKeys mods);
// Toolkit flags from an X key and button mask.
juce::ModifierKeys modifier_flags_from_x11(unsigned int mask);
// Kernel modifier bits of a toolkit event.
long event_modifiers(const juce::MouseEvent& e);

// 0..18 to the toolkit's standard cursors; other numbers to the arrow.
juce::MouseCursor::StandardCursorType standard_cursor_for(long cursor);
}  // namespace kiv::toolkit

long kiv_modifiers_from_juce_modifier_keys(juce::ModifierKeys mods, long repeat);
juce::ModifierKeys juce_modifiers_from_kiv_modifiers(long modifiers);

long kiv_keycode_from_juce_keycode(int keycode);
int juce_keycode_from_kiv_keycode(long keycode);
long kiv_character_from_juce_keypress(const juce::KeyPress& key);
long juce_textcharacter_from_kiv_character(long character);

// The toolkit's standard command id for "cut", "copy", "paste", "selectall", "undo", "redo"; else 0.
KIV_BEGIN_C
KIV_EXPORT t_atom_long jmenu_jucecommandid(symbol* command);
KIV_END_C
// The named interface colour into one or two toolkit colours; unknown names change nothing.
void jcolor_getjucecolors(symbol* name, juce::Colour& color, juce::Colour& second);
// A new table of the keys, in order, mapped to their values, all as symbols. The caller owns it.
t_hashtab* hashtab_fromstringpair(const juce::StringPairArray& pairs);
