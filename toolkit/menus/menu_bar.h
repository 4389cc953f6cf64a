// The menu bar a new top-level window shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

// The model installed in the windows' menu bars, or null.
juce::MenuBarModel* installed_menu_bar();
// The shortcuts of that model, or null.
juce::KeyListener* installed_menu_keys();

}  // namespace kiv::toolkit
