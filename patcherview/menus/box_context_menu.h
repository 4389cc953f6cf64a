// The locked context menu of a box: parameter items first, then the object's own items,
// numbered continuously from 1. A patcher or an embedded patcher box counts its own items from 1.
#pragma once

#include <array>

#include "kiv/jbox_menus.h"
#include "kiv/jpopupmenu.h"

namespace kiv::patcherview {

class BoxContextMenu {
public:
    explicit BoxContextMenu(t_jbox* box);
    ~BoxContextMenu();
    BoxContextMenu(const BoxContextMenu&) = delete;
    BoxContextMenu& operator=(const BoxContextMenu&) = delete;

    // Collects the items and builds the popup; the number of items (0: no popup).
    long build();
    t_jpopupmenu* getPopup() const { return popup; }
    long parameterItems() const { return m; }
    // Runs the chosen item (1-based; 0 or less: none).
    void choose(long number);

private:
    t_jbox* box;
    object* obj;
    t_jpopupmenu* popup = nullptr;
    t_jfont* font = nullptr;
    long m = 0;
    long k = 0;
    bool twoStep = false;  // the object's items come from its two-step "contextmenu"
    std::array<symbol*, JBOX_CONTEXTMENU_CAPACITY> names{};
    std::array<symbol*, JBOX_CONTEXTMENU_CAPACITY> shortcuts{};
    std::array<char, JBOX_CONTEXTMENU_CAPACITY> ticked{};
};

}  // namespace kiv::patcherview
