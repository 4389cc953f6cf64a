// The Mappings window's commands: removing rows, undo and redo of mapping edits, mapping files
// and the sidebar.
#include <cstdint>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jdataview.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/param_map.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "mappings/mappings_window_internal.h"
#include "menus/jmenu.h"

namespace kiv::app::mappings {
namespace {

// Supplies the commands of the window class as a table of handlers and enablers, which
// add_commands registers on the class. The handlers act on the patcher's map, its controller or
// its first view, and do nothing once x->patcher is null. The enablers also update the menu: undo
// and redo rewrite their item's text, and titleenabler sets its state from the view's focus.
t_parameter_map_window* self(void* p)
{
    return static_cast<t_parameter_map_window*>(p);
}

t_jpatchercontroller* controller(t_parameter_map_window* x)
{
    return x->patcher ? reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(x->patcher)) : nullptr;
}

// Appends the step's name to the translated base: "Undo" with "Move" gives "Undo Move", and a null
// or empty step leaves just "Undo".
void set_text(symbol* command, const char* base, const char* step)
{
    const std::string text = std::string(gensym_tr(base)->name) + (step && *step ? std::string(" ") + step : "");
    jmenu_command_settext(command, text.c_str());
}

void* cmd_removemap(void* p, symbol*, void*, void*, void*)
{
    t_parameter_map_window* x = self(p);
    t_jdataview* dv = x->table ? x->table->dv : nullptr;
    if (!dv || !x->patcher)
        return nullptr;
    void** selected = jdataview_getselectedrows(dv);
    std::vector<t_dictionary*> maps;
    // The selection is a null-terminated array, and the array itself may be null. Only the array
    // is freed below; the dictionaries it points to stay with the window.
    for (void** r = selected; r && *r; ++r)
        maps.push_back(static_cast<t_dictionary*>(*r));
    sysmem_freeptr(selected);
    // The rows belong to the window, which the deletion refills: the map gets its own copies.
    std::vector<t_dictionary*> copies;
    for (t_dictionary* d : maps) {
        t_dictionary* c = dictionary_new();
        dictionary_copyunique(c, d);
        copies.push_back(c);
    }
    // An empty selection must not reach this call, because a count of 0 is what cmd_removeallmaps
    // passes to delete every mapping.
    if (!copies.empty())
        parameter_map_deletemaps(x->patcher, static_cast<t_atom_long>(copies.size()), copies.data());
    for (t_dictionary* c : copies)
        object_free(c);
    return nullptr;
}

void* cmd_removeallmaps(void* p, symbol*, void*, void*, void*)
{
    if (t_parameter_map_window* x = self(p); x->patcher)
        parameter_map_deletemaps(x->patcher, 0, nullptr);
    return nullptr;
}

// Serves both undo and redo: the command's own symbol is sent to the patcher's controller as the
// message.
void* cmd_undo(void* p, symbol* s, void*, void*, void*)
{
    if (t_jpatchercontroller* c = controller(self(p)))
        object_method(c, s);
    return nullptr;
}

void* cmd_savemappings(void* p, symbol*, void*, void*, void*)
{
    if (t_parameter_map_window* x = self(p); x->patcher)
        parameter_map_savemappings(x->patcher, nullptr);
    return nullptr;
}

void* cmd_loadmappings(void* p, symbol*, void*, void*, void*)
{
    if (t_parameter_map_window* x = self(p); x->patcher)
        parameter_map_loadmappings(x->patcher, nullptr);
    return nullptr;
}

// Forwards the command to the patcher's first view, not to the view of this window.
void* cmd_closesidebar(void* p, symbol* s, void*, void*, void*)
{
    t_parameter_map_window* x = self(p);
    if (object* view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr)
        object_method(view, s);
    return nullptr;
}

void* cmd_nothing(void*, symbol*, void*, void*, void*)
{
    return nullptr;
}

t_atom_long en_always(void*, symbol*)
{
    return 1;
}

// Undo is offered only when the latest step belongs to the mappings, so this window doesn't undo
// other edits of the patcher. The controller is tested first, since it is null without a patcher.
t_atom_long en_undo(void* p, symbol* s)
{
    t_jpatchercontroller* c = controller(self(p));
    const bool enabled =
        c && jpatchercontroller_canundo(c) && jpatchercontroller_topundocategory(c) == gensym("parameter_map");
    set_text(s, "Undo", enabled ? jpatchercontroller_topundoname(c) : nullptr);
    return enabled ? 1 : 0;
}

// The step's name is shown only for a mapping step; otherwise the item reads plain "Redo".
t_atom_long en_redo(void* p, symbol* s)
{
    t_jpatchercontroller* c = controller(self(p));
    const bool enabled = c && jpatchercontroller_canredo(c);
    const bool mapping = enabled && jpatchercontroller_topredocategory(c) == gensym("parameter_map");
    set_text(s, "Redo", mapping ? jpatchercontroller_topredoname(c) : nullptr);
    return enabled ? 1 : 0;
}

// The return value is 1 regardless; what matters is the state set on the command, which follows
// the focus.
t_atom_long en_titleenabler(void* p, symbol* s)
{
    t_parameter_map_window* x = self(p);
    const bool focus = x->view && object_attr_getlong(x->view, gensym("hasfocus"));
    jmenu_command_setstate(s, focus ? 1 : 0);
    return 1;
}

struct CommandEntry {
    const char* name;
    void* (*handler)(void*, symbol*, void*, void*, void*);
    t_atom_long (*enabler)(void*, symbol*);
};

// Each name is also the symbol the handler receives, so the undo, redo and closesidebar entries
// must match the messages their receivers understand.
const CommandEntry kCommands[] = {
    {"removemap", &cmd_removemap, &en_always},         {"removeallmaps", &cmd_removeallmaps, &en_always},
    {"undo", &cmd_undo, &en_undo},                     {"redo", &cmd_undo, &en_redo},
    {"savemappings", &cmd_savemappings, &en_always},   {"loadmappings", &cmd_loadmappings, &en_always},
    {"closesidebar", &cmd_closesidebar, &en_always},   {"titleenabler", &cmd_nothing, &en_titleenabler},
};

}  // namespace

void add_commands(kivclass* c)
{
    for (const CommandEntry& e : kCommands)
        class_addcommand(c, kiv::objects::as_method(e.handler), kiv::objects::as_method(e.enabler), nullptr, e.name);
}

}  // namespace kiv::app::mappings
