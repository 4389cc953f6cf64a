// A popup menu object: the toolkit menu itself, its own look, and the submenus it owns.
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jpopupmenu.h"
#include "popupmenu/popup_look.h"

struct _jpopupmenu : juce::PopupMenu {
    _jpopupmenu() { setLookAndFeel(&look); }
    ~_jpopupmenu();
    _jpopupmenu(const _jpopupmenu&) = delete;
    _jpopupmenu& operator=(const _jpopupmenu&) = delete;

    kiv::toolkit::JPopupMenuLookAndFeel look;
    // Freed with this menu; each names this menu as its owner.
    std::vector<t_jpopupmenu*> owned_submenus;
    t_jpopupmenu* owner = nullptr;
    // Shown in this many modal loops now; a menu destroyed meanwhile goes when the last returns.
    int showing = 0;
    bool destroy_pending = false;
};

namespace kiv::toolkit {

// A colour handed in as channels from 0 to 1, as an 8-bit toolkit colour.
juce::Colour menu_colour(const t_jrgba& c);

// Width and height of the window the menu would open in (0, 0 for no menu).
juce::Point<int> popup_menu_size(t_jpopupmenu* menu);

}  // namespace kiv::toolkit
