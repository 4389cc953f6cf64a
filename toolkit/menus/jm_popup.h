// How a menu object's popup is shown: the toolkit's modal menu by default; tests replace it.
#pragma once

#include <functional>

#include "menus/menu_window.h"

namespace kiv::toolkit {

using MenuRunner = std::function<int(juce::PopupMenu& menu, MenuWindowLook& look, const MenuOptions& options)>;
// An empty runner restores the default.
void set_jm_popup_runner(MenuRunner runner);

}  // namespace kiv::toolkit
