// A popup menu with a look of its own in the interface's menu colours (the drop menus of drag
// and drop use it).
#pragma once

#include <memory>

#include "kiv/jtypes.h"
#include "popupmenu/popup_look.h"

namespace kiv::toolkit {

class DarkStylePopupMenu : public juce::PopupMenu {
public:
    // Size 0: 10.5 points. Header colour null: the interface colour "menu_headertext".
    DarkStylePopupMenu(double size, const t_jrgba* header);
    ~DarkStylePopupMenu();
    DarkStylePopupMenu(const DarkStylePopupMenu&) = delete;
    // Copies the items and keeps this menu's look.
    DarkStylePopupMenu& operator=(const juce::PopupMenu& other);

    JPopupMenuLookAndFeel& look() { return *own_look; }

private:
    std::unique_ptr<JPopupMenuLookAndFeel> own_look;
};

}  // namespace kiv::toolkit
