// The patcher inspector controller's instance and the helpers its files share.
#pragma once

#include <cstdint>

#include "kiv/dictionary.h"
#include "kiv/jinspector_controller.h"

namespace kiv::editor::inspector {

struct Controller {
    object ob;
    t_objectlist* inspectees;
    object* windowpatcher;
    object* windowview;
    t_jinspector* insp;
    object* app;
    object* target;
    object* holder;
    object* tab;
    char dragging;
    char transaction;
    char pending;
    char attrdetails;
    char showpatcher;
    object* patcher;      // inspected when nothing is selected
    t_atom_long viewindex;
    double tabheight;
    t_dictionary* columnwidths;
    char sidebar;
    object* line;
    t_atom_long rebuilds;
};

// Controllers are reached through these: a freed controller is never live again.
bool controller_alive(const Controller* x);
symbol* sym(const char* s);
// The inspector's first selected row, or null.
t_attreditor* selected_row(t_jinspector* insp);
// True when the attribute of the row can be set by the user on its first object.
bool row_settable(t_attreditor* row);
void controller_add_commands(kivclass* c);
// Returns the row to its default as one undoable step ("patcher": a patcher is inspected). The
// inspector may be rebuilt meanwhile: the caller checks it before touching the row again.
void row_set_to_default(t_jinspector* insp, t_attreditor* row, bool patcher);
// Puts the row's attribute, as its first object holds it, on the clipboard.
void row_copy(t_attreditor* row);
void controller_settitle(Controller* x);
// Stores the sections' open states, switches the view and puts them back.
void controller_selectview(Controller* x, t_atom_long index);
// A command's words (count, atoms, result atom) passed on to another object as a typed message;
// its error code.
void* pass_typed(object* to, symbol* s, void* ac, void* av, void* rv);

}  // namespace kiv::editor::inspector
