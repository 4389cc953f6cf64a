// The code box's record and what its files share. Each patcher view shows the box through its
// own CodeBoxComponent, which the box deletes when the view lets go of it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/class.h"
#include "kiv/linklist.h"

namespace kiv::controls::codebox {

class CodeBoxComponent;

// The views showing a box, in the order they were added: the first one still present is the
// one edit commands, the font and the colours act on.
using ViewTable = std::vector<std::pair<object*, CodeBoxComponent*>>;

struct t_codebox {
    t_jbox b;
    symbol* syntax;
    t_atom_long margin;
    t_atom_long insidebar;
    ViewTable* views;
    char* code;  // kernel block, or null
    object* compiletarget;  // not owned
    symbol* compilename;  // when set, the object bound to the name at the time of compiling
    t_linklist* errors;  // owned copies of the error dictionaries, in order
    char dirty;
    char drawermode;
    char wheelguard;
    t_jrgba textcolor;
    t_jrgba bgcolor;
    char fixedwidth;
    char drawicon;
    t_jrgba dummycolor;
};

// The component shown in the view, or null.
CodeBoxComponent* component_of(t_codebox* x, object* view);
// The component of the first view, or null without views.
CodeBoxComponent* first_component(const t_codebox* x);
// Replaces the code field with a copy of text (null: no code).
void set_code_field(t_codebox* x, const char* text);
// Copies the first view's text into the code field; without views nothing changes.
void codebox_updatecode(t_codebox* x);

// Messages and their helpers (codebox_views.cpp).
void codebox_newpatcherview(t_codebox* x, object* view);
void codebox_freepatcherview(t_codebox* x, object* view);
// The view's code editor is read only while the view is locked, unless in drawer mode.
void codebox_view_locked(t_codebox* x, object* view);
t_kiv_err codebox_notify(t_codebox* x, symbol* s, symbol* msg, void* sender, void* data);
void codebox_update_textcolor(t_codebox* x);
void codebox_update_font(t_codebox* x);
void codebox_setcode(t_codebox* x, object* string);
t_atom_long codebox_menuitem_enable(t_codebox* x, symbol* item);
// The box edit commands "bcut" ... "bredo", acting on the first view's editor.
void add_edit_commands(kivclass* c);
t_kiv_err codebox_clearerrors(t_codebox* x, symbol* s, t_atom_long ac, atom* av, atom* rv);
t_kiv_err codebox_seterror(t_codebox* x, symbol* s, t_atom_long ac, atom* av, atom* rv);
t_kiv_err codebox_highlight_range(t_codebox* x, symbol* s, t_atom_long ac, atom* av, atom* rv);
void codebox_clear_highlights(t_codebox* x);
void codebox_repaint(t_codebox* x);
void codebox_compile(t_codebox* x);

}  // namespace kiv::controls::codebox
