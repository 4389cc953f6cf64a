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
    symbol* updatemessage = nullptr;
    symbol* target = nullptr;
    symbol* extra = nullptr;
    long length = 100;
    long minlength = 100;
    double initial = 0;
    double min = 0;
    double raz = 1;
    symbol* enabler = nullptr;
    t_jcommand* enablercommand = nullptr;  // looked up on first use
    symbol* color = nullptr;
    t_atom_long flags = 0;
};

// A name resolved to a command, else a menu (standing for its default command when it has
// one), else a control; a name that resolves to nothing stands for nothing.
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
// new entry of a name replaces the old one. A control needs "id" and "classname", a toolbar a
// non-empty "commands" list (looked up with its variants), a group an "id".
void jtoolbar_interface_fromdictionary(t_dictionary* d);
t_jcontrol* jcontrol_new(symbol* id, symbol* label, symbol* classname, symbol* updatemessage, symbol* target,
                         long length, long minlength, symbol* enabler, symbol* color, t_atom_long flags,
                         symbol* extra, double initial, double min, double raz);
// A toolbar of the item names (non-symbols skipped), stored under its id.
t_jtoolbar* jtoolbar_new(symbol* id, long argc, atom* argv);
t_jtoolbargroup* jtoolbargroup_new(symbol* id, symbol* toolbar, symbol* top, symbol* left, symbol* right);
// The name the item answers to "getname": its menu's default command, else its own name.
symbol* jtoolbaritem_getname(const t_jtoolbaritem* item);
// Forgets every definition (items handed out before become invalid).
void jtoolbar_clear();

t_jtoolbar* jtoolbar_lookup(symbol* name);
void jtoolbar_funall(t_jtoolbar* toolbar, void (*fn)(t_jtoolbaritem*, void*), void* arg);
t_jtoolbargroup* jtoolbargroup_lookup(symbol* name);
t_jcontrol* jcontrol_lookup(symbol* name);
// The key text registered for inserting the command's object, or null.
symbol* interface_lookupinsertobj(symbol* command);

// The item's label: its menu's, command's or control's label, else its name.
std::string jtoolbaritem_getlabel(const t_jtoolbaritem* item);
// The item's command, or its control's enabler command: value = its check
// state; enabled = its receiver's "updatecommand" answer unless that is -1.
void jtoolbaritem_getstatus(t_jtoolbaritem* item, object* view, long* value, long* enabled);
// A long press on a menu item pops its menu up at (x, y) (unless the menu's flag 8 is set);
// anything else runs the item's command; an item without one posts an error.
void jtoolbaritem_processclick(t_jtoolbaritem* item, object* window, object* view, long longpress, long x, long y);
// A popup of the menu's items (ids, texts, enablement and checks), in the standard style 1 with
// font size 11; the caller destroys it.
t_jpopupmenu* jtoolbar_makepopup(t_jmenuobj* menu);
