// The editor's names for the toolkit's modifier keys: Command is Ctrl, Option is Alt, Control
// is Super, and a popup click is one with Control or the right button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/juce_bridges.h"

namespace kiv::patcherview {

inline bool command_down(juce::ModifierKeys m) { return m.isCtrlDown(); }
inline bool option_down(juce::ModifierKeys m) { return m.isAltDown(); }
inline bool control_down(juce::ModifierKeys m) { return (m.getRawFlags() & kiv::toolkit::kSuperFlag) != 0; }
inline bool popup_click(juce::ModifierKeys m) { return control_down(m) || m.isRightButtonDown(); }
// The event's modifiers with the keys only the X server reports (Super, Caps Lock).
inline juce::ModifierKeys full_modifiers(const juce::MouseEvent& e) { return kiv::toolkit::with_x11_keys(e.mods); }

}  // namespace kiv::patcherview
