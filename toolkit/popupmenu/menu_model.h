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

    void add_command(std::string text, long command, bool enabled = true, bool checked = false)
    {
        Item& i = items.emplace_back();
        i.text = std::move(text);
        i.command = command;
        i.enabled = enabled;
        i.checked = checked;
    }
    void add_submenu(std::string text, std::unique_ptr<_jmenu> submenu, bool enabled = true)
    {
        Item& i = items.emplace_back();
        i.text = std::move(text);
        i.enabled = enabled;
        i.submenu = std::move(submenu);
    }
    void add_header(std::string text)
    {
        Item& i = items.emplace_back();
        i.text = std::move(text);
        i.header = true;
    }
    void add_separator() { items.emplace_back().separator = true; }
};
