// The box menus' view of the interface definition: the items of a named menu, with the
// state of plain commands asked with the patcher view as receiver.
#include "menus/box_menu_items.h"

#include "kiv/box_menu_definition.h"
#include "kiv/jboxhelp.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/patcherview_neighbours.h"
#include "menus/jmenu.h"

namespace kiv::app {
namespace {

// Commands whose enumerator adds its items to the menu itself.
constexpr t_atom_long kSelfFilling = 4;

// Turns the named menu into entries in menu order, appending to out without clearing it. An
// unknown menu returns false and leaves out untouched; an empty one returns true.
bool box_menu_items(symbol* name, object* view, std::vector<patcherview::BoxMenuEntry>& out)
{
    t_jmenuobj* menu = jmenu_lookup(name);
    if (!menu)
        return false;
    for (t_atom_long i = 0; i < linklist_getsize(menu->items); ++i) {
        auto* item = static_cast<t_jmenuitem*>(linklist_getindex(menu->items, i));
        patcherview::BoxMenuEntry e;
        if (item && item->kind == JMENUITEM_SEPARATOR) {
            e.kind = patcherview::BoxMenuEntry::Separator;
        } else if (item && item->command) {
            t_jcommand* c = item->command;
            e.kind = patcherview::BoxMenuEntry::Command;
            e.name = c->message;
            e.label = c->label;
            e.target = c->target;
            // An empty enumerator name counts as none, so the test below sees a plain command.
            e.enumerator = (c->enummsg && c->enummsg->name[0]) ? c->enummsg : nullptr;
            e.header = (c->flags & JCOMMAND_HEADER) != 0;
            e.submenu = (c->flags & JCOMMAND_ENUMSUBMENU) != 0;
            e.selfFilling = (c->flags & kSelfFilling) != 0;
            e.id = c->id;
            // Enumerators and headers are not asked for a state, and without a view there is no
            // receiver to ask.
            if (!e.enumerator && !e.header && view) {
                // Removes any name stored on the view earlier, so the lookup below finds only what
                // this command's enabler left; otherwise one item could show the previous item's
                // name.
                object_obex_chuck(view, gensym("getname"));
                e.enabled = jcommand_getenable(c, view) != 0;
                short state = 0;
                jmenuitem_getcheck(item, &state);
                e.checked = state != 0;
                symbol* shown = nullptr;
                if (object_obex_lookupsym(view, gensym("getname"), &shown) == 0 && shown)
                    e.displayName = shown->name;
            }
        }
        out.push_back(e);
    }
    return true;
}

// Does nothing when no opener has been provided.
void open_reference(symbol* classname, symbol*)
{
    if (auto open = patcherview::neighbours().open_reference_page)
        open(classname);
}

}  // namespace

// Sets both hooks; until it runs, box_menu_items and open_reference are not reached through them.
void install_box_menu_items()
{
    patcherview::box_menu_source() = &box_menu_items;
    jbox_set_refpage_opener(&open_reference);
}

}  // namespace kiv::app
