// Shared by the "script" sources: one sub-command call and its argument checks.
#pragma once

#include <initializer_list>

#include "kiv/atom.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

namespace kiv::patcher {

// The atoms after the sub-command, and whether "hidden" came before it.
struct ScriptCall {
    t_jpatcher* p;
    bool hidden;
    t_atom_long argc;
    atom* argv;
};

// At least as many atoms as types, the first ones of exactly those types.
bool script_fits(const ScriptCall& c, std::initializer_list<short> types);
// The box the symbol atom names in the box-name table; null for other atoms or no box.
t_jbox* script_box(const ScriptCall& c, t_atom_long index);
symbol* script_name(const ScriptCall& c, t_atom_long index);

// Making and naming boxes.
void script_new(const ScriptCall& c);
void script_newobject(const ScriptCall& c);
void script_newdefault(const ScriptCall& c);
void script_class(const ScriptCall& c);
void script_nth(const ScriptCall& c);
// Cords.
void script_connect(const ScriptCall& c);
void script_connectcolor(const ScriptCall& c);
void script_disconnect(const ScriptCall& c);
void script_sendpatchline(const ScriptCall& c);
// Named boxes.
void script_delete(const ScriptCall& c);
void script_send(const ScriptCall& c);
void script_sendbox(const ScriptCall& c);
void script_move(const ScriptCall& c);
void script_offset(const ScriptCall& c);
void script_size(const ScriptCall& c);
void script_offsetfrom(const ScriptCall& c);
void script_replace(const ScriptCall& c);
void script_pastereplace(const ScriptCall& c);
void script_duplicate(const ScriptCall& c);
// The one-name switches: hide, show, ignoreclick, respondtoclick, bringtofront, sendtoback,
// background.
void script_switch(const ScriptCall& c, symbol* sub);


}  // namespace kiv::patcher
