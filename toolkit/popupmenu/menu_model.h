// The least of the menu model that popup menus are built from: an ordered list of items, each a
// separator, a section header, a submenu or a command with its text and check state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kiv/jpopupmenu.h"

struct _jmenu {
    struct Item {
        std::string text;
        long command = 0;
        bool enabled = true;
        bool checked = false;
        bool header = false;
        bool separator = false;
        std::unique_ptr<_jmenu> submenu;
    };
    std::vector<Item> items;
};
