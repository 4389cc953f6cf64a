// Carrying a chosen item to its receiver.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "menus/jmenu_internal.h"
#include "menus/sysmenu.h"

using namespace kiv::app::menus;

namespace {

constexpr long kMaxText = 512;

// Sets the target window for the life of the guard.
class TargetWindow {
public:
    // The window is visible through jmenu_gettargetwind while the receiver's method runs;
    // afterwards the target is null, whatever it was before.
    explicit TargetWindow(object* w) { tables().target_window = w; }
    ~TargetWindow() { tables().target_window = nullptr; }
    // Copying is barred because the end of a copy would clear the target while the first guard is
    // still in use.
    TargetWindow(const TargetWindow&) = delete;
    TargetWindow& operator=(const TargetWindow&) = delete;
};

// Whether a typed call of the message reaches one of the object's methods (a method for direct
// calls only does not answer it).
bool answers_typed(object* x, symbol* message)
{
    const messlist* e = typedmess_lookup_quiet(x, message, 1);
    return e && e->types[0] != atomtype_cant;
}

// Picks the window, the window's view or that view's owner, or the object bound to the target
// name. "owner" without a window falls through to the bound name. The result may be null, which
// jmenuitem_process turns into an error.
object* receiver(const t_jcommand* command, object* window)
{
    if (command->target == gensym("window"))
        return window;
    if (command->target == gensym("owner") && window != nullptr) {
        auto* view = static_cast<object*>(object_method(window, gensym("getassoc")));
        // A message the view does not answer goes to the view's own owner when that answers it.
        object* owner = view && !answers_typed(view, command->message)
                            ? static_cast<object*>(object_attr_getobj(view, gensym("owner")))
                            : nullptr;
        // The owner is taken only if it has a method for the message; otherwise the view gets it
        // even though it does not answer typed calls.
        return owner && zgetfn(owner, command->message) ? owner : view;
    }
    return bound(command->target);
}

// Depth first; a menu met again below itself is not searched again.
t_jmenuitem* find_item(t_jmenuobj* menu, t_atom_long id, std::vector<const t_jmenuobj*>& within)
{
    if (std::find(within.begin(), within.end(), menu) != within.end())
        return nullptr;
    // Entries are not removed on the way back, so a submenu held in two places is searched once.
    // Nothing is missed, as the first search would have ended with the match.
    within.push_back(menu);
    for (t_atom_long i = 0; i < linklist_getsize(menu->items); ++i) {
        auto* item = static_cast<t_jmenuitem*>(linklist_getindex(menu->items, i));
        if (item->kind == JMENUITEM_SEPARATOR)
            continue;
        // The kind is tested as well because submenu items carry ids too, 0 from jmenu_addsubmenu.
        if (item->id == id && item->kind == JMENUITEM_COMMAND)
            return item;
        if (item->submenu != nullptr)
            if (t_jmenuitem* found = find_item(item->submenu, id, within))
                return found;
    }
    return nullptr;
}

}  // namespace

t_kiv_err jmenuitem_process(t_jcommand* command, t_jmenuitem* item, t_atom_long id, object* targetwind)
{
    if (command == nullptr)
        return KIV_ERR_GENERIC;
    // The text is read from the platform menu, since an enumerated or inverted item shows
    // something other than the command's label. Without an item it stays empty.
    char text[kMaxText] = "";
    if (item != nullptr && item->menu != nullptr)
        sysmenu_gettext(item->menu->platform, item->position, text, kMaxText);
    object* to = receiver(command, targetwind);
    if (to == nullptr)
        return KIV_ERR_GENERIC;
    TargetWindow target(targetwind);
    atom av[4];
    atom result;
    // A toggle is sent the state it should change to: 1 if the item is unchecked, 0 if it is
    // checked. Without an item there is no state to read, so nothing is sent and the call still
    // returns 0.
    if (command->flags & JCOMMAND_TOGGLE) {
        if (item == nullptr)
            return 0;
        short checked = 0;
        if (item->menu != nullptr)
            sysmenu_getcheck(item->menu->platform, item->position, &checked);
        atom_setlong(av, item->menu != nullptr && !checked ? 1 : 0);
        object_method_typed(to, command->message, 1, av, &result);
        // The application object is told that options changed, unless the command opts out by
        // flag.
        if (!(command->flags & JCOMMAND_NOOPTIONSDIRTY))
            if (object* app = bound(gensym("kiv")))
                object_method_typed(app, gensym("optionsdirty"), 0, nullptr, &result);
    } else if (is_empty(command->enummsg)) {
        // The shown text decides the direction: when it equals invlabel, invmsg is sent in place
        // of message.
        const bool inverted = !is_empty(command->invmsg) && std::strcmp(text, command->invlabel->name) == 0;
        atom_setlong(av, id);
        object_method_typed(to, inverted ? command->invmsg : command->message, 1, av, &result);
    } else {
        // Sends the text, the id, extraarg if set, and the item's value. An item "A" with id 40,
        // value 2 and no extraarg sends "A 40 2"; with extraarg there are four atoms, the full
        // size of av.
        long ac = 0;
        atom_setsym(av + ac++, gensym(text));
        atom_setlong(av + ac++, id);
        if (command->extraarg != nullptr)
            atom_setsym(av + ac++, command->extraarg);
        atom_setlong(av + ac++, item != nullptr ? item->value : 0);
        object_method_typed(to, command->message, ac, av, &result);
    }
    return 0;
}

t_kiv_err jmenu_process(t_atom_long id, object* targetwind)
{
    t_jcommand* command = jcommand_fromid(id);
    if (command == nullptr)
        return KIV_ERR_GENERIC;
    // Begun only once the command is known, so the early return above leaves no context open.
    eventcontext_begin(EVENTCONTEXT_KIND_UI, EVENTCONTEXT_VARIANT_COMMAND, 0, targetwind);
    const t_kiv_err result = jmenuitem_process(command, jmenuitem_fromid(id), id, targetwind);
    eventcontext_end();
    return result;
}

// Searches this menu's tree instead of the id tables. The receiver gets 0 as the id, and the
// return value is 0 whether or not an item was found or handled.
t_kiv_err jmenu_processitem(t_jmenuobj* menu, t_atom_long id, object* targetwind)
{
    if (menu != nullptr)
        if (std::vector<const t_jmenuobj*> within; t_jmenuitem* item = find_item(menu, id, within))
            jmenuitem_process(item->command, item, 0, targetwind);
    return 0;
}

object* jmenu_gettargetwind(void)
{
    return tables().target_window;
}

void jmenu_settargetwind(object* window)
{
    tables().target_window = window;
}

void jmenu_cleartargetwind(object* window)
{
    // Clears the target only if it is this window, so a call for one window leaves another's
    // setting alone.
    if (tables().target_window == window)
        tables().target_window = nullptr;
}
