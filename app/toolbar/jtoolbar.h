// Toolbar definitions of the interface definition: controls, toolbars (named lists of items)
// and toolbar groups (one toolbar id for each edge), with the status and click of an item.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jpopupmenu.h"
#include "kiv/object.h"
#include "kiv/types.h"
#include "menus/jmenu.h"

struct t_jcontrol {
    symbol* name = nullptr;
    symbol* label = nullptr;
    symbol* classname = nullptr;
    long preferredwidth = 0;
    long minimumwidth = 0;
    symbol* color = nullptr;
    symbol* extra = nullptr;
};

struct t_jtoolbaritem {
    symbol* name = nullptr;
    t_jcommand* command = nullptr;
    t_jmenuobj* menu = nullptr;
    t_jcontrol* control = nullptr;
};

struct t_jtoolbar {
    symbol* name = nullptr;
    std::vector<t_jtoolbaritem*> items;
    t_atom_long flags = 0;
};

// Toolbar ids for bottom, top, left and right.
struct t_jtoolbargroup {
    symbol* name = nullptr;
    symbol* toolbars[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Reads "controls", "toolbars", "toolbargroups" and "insertobjs" of an interface definition; a
// new entry of a name replaces the old one.
void jtoolbar_interface_fromdictionary(t_dictionary* d);
// Forgets every definition (items handed out before become invalid).
void jtoolbar_clear();

t_jtoolbar* jtoolbar_lookup(symbol* name);
void jtoolbar_funall(t_jtoolbar* toolbar, void (*fn)(t_jtoolbaritem*, void*), void* arg);
t_jtoolbargroup* jtoolbargroup_lookup(symbol* name);
t_jcontrol* jcontrol_lookup(symbol* name);
// The key text registered for inserting the command's object, or null.
symbol* interface_lookupinsertobj(symbol* command);

// The item's label: its command's, menu's or control's label, else its name.
std::string jtoolbaritem_getlabel(const t_jtoolbaritem* item);
// value = the command's check state; enabled = the command target's answer when it gives one.
void jtoolbaritem_getstatus(t_jtoolbaritem* item, object* view, long* value, long* enabled);
// A long press on a menu item pops its menu up at (x, y) (unless the menu's flags are 8);
// anything else runs the item's command.
void jtoolbaritem_processclick(t_jtoolbaritem* item, object* window, object* view, long longpress, long x, long y);
// A popup of the menu's items (ids, texts, enablement and checks), in the standard style 1 with
// font size 11; the caller destroys it.
t_jpopupmenu* jtoolbar_makepopup(t_jmenuobj* menu);
