// The kernel's modifier flags: Ctrl is Command (1), Shift 2, Super is Control (4), Alt is
// Option (8), the right button the contextual click (128), Caps Lock 256.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

// From an X pointer mask.
int kernel_modifiers_from_x11(unsigned int mask);
// From the toolkit's flags, which know no Super or Caps Lock.
int kernel_modifiers(juce::ModifierKeys mods);

}  // namespace kiv::toolkit
