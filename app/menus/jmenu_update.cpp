// Keeping items in step with their receivers: the update pass, enable states, check marks,
// texts, and re-enumeration.
#include <algorithm>
#include <vector>

#include "kiv/jwind_list.h"
#include "kiv/symbol.h"
#include "menus/jmenu_internal.h"
#include "menus/sysmenu.h"

using namespace kiv::app::menus;

namespace {

// The receiver's answer to "updatecommand"; -1 when it has no such method.
t_atom_long ask_updatecommand(object* receiver, symbol* message)
{
    if (receiver == nullptr || zgetfn(receiver, gensym("updatecommand")) == nullptr)
        return -1;
    // Gives the receiver somewhere to write a check mark; the value is not used here.
    t_atom_long check = 0;
    return reinterpret_cast<t_atom_long>(object_method(receiver, gensym("updatecommand"), message, &check));
}

// Whether the item still exists; a receiver asked about it may have freed it.
bool live(t_jmenuitem* item)
{
    return tables().items.count(item) != 0;
}

object* receiver_of(const t_jcommand* command, object* x)
{
    // "owner" stands for the object passed in, whatever that symbol is bound to; other targets are
    // found through their binding.
    return command->target == gensym("owner") ? x : bound(command->target);
}

// The object's own "updatecommand" answer; null when it has none.
void* ask_directly(object* x, symbol* message)
{
    // Needs a non-null x. Unlike ask_updatecommand, a missing method gives null here, which the
    // caller takes as disabled.
    if (zgetfn(x, gensym("updatecommand")) == nullptr)
        return nullptr;
    t_atom_long check = 0;
    return object_method(x, gensym("updatecommand"), message, &check);
}

void update_submenu_item(t_jmenuitem* item, object* x)
{
    t_jcommand* enabler = item->command;
    void* answer = nullptr;
    // The item's own command decides if it is aimed at "owner" and there is an object to ask.
    // Otherwise the submenu's enabler names the deciding command, and a submenu without one has
    // its own items updated while this entry keeps its state.
    if (enabler != nullptr && enabler->target == gensym("owner") && x != nullptr) {
        answer = ask_directly(x, enabler->message);
    } else {
        t_jmenuobj* sub = item->submenu;
        if (sub == nullptr)
            return;
        if (is_empty(sub->enabler)) {
            jmenu_update(sub, x);
            return;
        }
        enabler = jcommand_lookup(sub->enabler);
        // An enabler that cannot be asked leaves the item as it was instead of disabling it.
        if (enabler == nullptr || x == nullptr || enabler->target != gensym("owner"))
            return;
        answer = ask_directly(x, enabler->message);
    }
    if (!live(item))
        return;
    item->enabled = answer != nullptr ? 1 : 0;
    show_enabled(item, answer != nullptr);
}

void update_command_item(t_jmenuitem* item, object* x)
{
    if (item->menu == nullptr || (item->menu->flags & JMENU_NOUPDATE) || item->command == nullptr)
        return;
    t_jcommand* command = item->command;
    // A text set by jmenu_command_settext or jmenu_command_invert lasts until this pass puts the
    // label back. Menus flagged JMENU_NOUPDATE returned above and keep it.
    if (item->textoverridden) {
        sysmenu_settext(item->menu->platform, item->position, command->label->name);
        item->textoverridden = 0;
    }
    const t_atom_long answer = ask_updatecommand(receiver_of(command, x), command->message);
    if (!live(item))
        return;
    // On -1 the item keeps its last state. It is still shown again below, because a modal window
    // may have opened or closed since.
    if (answer != -1)
        item->enabled = answer != 0 ? 1 : 0;
    show_enabled(item, item->enabled != 0);
}

// Binds "owner" to an object for the life of the guard.
class OwnerBinding {
public:
    explicit OwnerBinding(object* x) : owner_(gensym("owner")), saved_(owner_->binding) { owner_->binding = x; }
    // Puts the earlier binding back on every way out of the scope, so nested guards unwind in the
    // right order.
    ~OwnerBinding() { owner_->binding = saved_; }
    // A copy would restore the binding a second time, perhaps after it had been changed again.
    OwnerBinding(const OwnerBinding&) = delete;
    OwnerBinding& operator=(const OwnerBinding&) = delete;

private:
    // Must stay declared before saved_, whose initialiser reads through owner_; members are
    // initialised in order of declaration.
    symbol* owner_;
    void* saved_;
};

void invalidate(t_jcommand* command, t_jmenuobj* menu)
{
    if (menu != nullptr) {
        jmenu_clearcommands(menu, command);
        jmenu_enumerate(menu, command);
        return;
    }
    // Both loops walk copies, so the lists may change during the calls. Every menu is cleared
    // before the first one is enumerated again.
    for (t_jmenuobj* m : menus_of(command->menus))
        jmenu_clearcommands(m, command);
    for (t_jmenuobj* m : menus_of(command->enummenus))
        jmenu_enumerate(m, command);
}

}  // namespace

void jmenu_inhibitupdates(long flag)
{
    tables().inhibited = flag != 0;
}

t_kiv_err jmenu_update(t_jmenuobj* menu, object* x)
{
    // An inhibited update is dropped, not kept for later.
    if (menu == nullptr || tables().inhibited)
        return 0;
    // While a popup target is set it replaces the caller's object, for submenus reached from here
    // as well.
    if (tables().popup_target != nullptr)
        x = tables().popup_target;
    // A menu met again below itself (a definition may name a menu inside itself) is not
    // updated twice.
    static std::vector<t_jmenuobj*> within;
    if (std::find(within.begin(), within.end(), menu) != within.end())
        return 0;
    // Holds the menus on the current path of nested calls. Each push needs its pop_back, so the
    // loop below must be left with break, not return.
    within.push_back(menu);
    for (t_jmenuitem* item : items_of(menu)) {
        // A receiver may have freed the menu or rebuilt its items meanwhile.
        if (tables().menus.count(menu) == 0)
            break;
        // A live item may have been taken out of this menu, so its place in the list is checked
        // too. The menu itself is tested first because its list is read here.
        if (!live(item) || linklist_objptr2index(menu->items, item) < 0)
            continue;
        if (item->kind == JMENUITEM_SUBMENU)
            update_submenu_item(item, x);
        else if (item->kind == JMENUITEM_COMMAND)
            update_command_item(item, x);
    }
    within.pop_back();
    return 0;
}

void jmenu_invalidate(t_jmenuobj* menu, object* x)
{
    if (menu == nullptr)
        return;
    // Commands are collected before any is invalidated, since that rebuilds the list being walked.
    // A command with three enumerated items is collected once, so it is rebuilt once.
    std::vector<t_jcommand*> done;
    for (t_atom_long i = 0; i < linklist_getsize(menu->items); ++i) {
        auto* item = static_cast<t_jmenuitem*>(linklist_getindex(menu->items, i));
        t_jcommand* c = item->command;
        if (c != nullptr && !is_empty(c->enummsg) && std::find(done.begin(), done.end(), c) == done.end())
            done.push_back(c);
    }
    // The message serves as the lookup name, so a command has to be registered under its message
    // to be found.
    for (t_jcommand* c : done)
        jmenu_command_invalidate(c->message, menu, x);
}

void jmenu_command_invalidate(symbol* name, t_jmenuobj* menu, object* x)
{
    if (tables().inhibited)
        return;
    t_jcommand* command = jcommand_lookup(name);
    if (command == nullptr || is_empty(command->enummsg))
        return;
    if (x != nullptr && command->enumtarget == gensym("owner")) {
        // The symbol "owner" leads to x only while the menus are rebuilt; the guard then puts back
        // what it was bound to.
        OwnerBinding owner(x);
        invalidate(command, menu);
    } else {
        invalidate(command, menu);
    }
}

t_atom_long jcommand_getenable(t_jcommand* command, object* x)
{
    // A null command gives -1, the same answer as a receiver without the method.
    return command != nullptr ? ask_updatecommand(receiver_of(command, x), command->message) : -1;
}

void jmenuitem_enable(t_jmenuitem* item, long state)
{
    if (item == nullptr)
        return;
    // A state of -1 changes nothing in the item and only shows its stored state again, which
    // matters once a modal window has come or gone.
    if (state != -1)
        item->enabled = state != 0 ? 1 : 0;
    show_enabled(item, state == -1 ? item->enabled != 0 : state != 0);
}

t_kiv_err jcommand_enable(t_jcommand* command, long state)
{
    if (command == nullptr)
        return KIV_ERR_GENERIC;
    for (t_jmenuobj* m : menus_of(command->menus))
        for (t_atom_long i = 0; i < linklist_getsize(m->items); ++i) {
            auto* item = static_cast<t_jmenuitem*>(linklist_getindex(m->items, i));
            // The menus listed for a command hold items of other commands too, so each item is
            // matched.
            if (item->command == command && item->kind != JMENUITEM_SEPARATOR)
                jmenuitem_enable(item, state);
        }
    return 0;
}

t_kiv_err jmenu_command_enable(symbol* name, long state)
{
    t_jcommand* command = jcommand_lookup(name);
    return command != nullptr ? jcommand_enable(command, state) : t_kiv_err{KIV_ERR_GENERIC};
}

void jmenu_command_enableall_fortarget(symbol* target, long state)
{
    // Walks the items registered by id, so an item without an entry there is not reached.
    for (auto& [id, item] : tables().items_by_id)
        if (item->command != nullptr && item->command->target == target)
            jmenuitem_enable(item, state);
}

t_kiv_err jmenu_command_setstate(symbol* name, long state)
{
    t_jcommand* command = jcommand_lookup(name);
    if (tables().inhibited || command == nullptr)
        return KIV_ERR_GENERIC;
    if (state != command->checkstate) {
        command->checkstate = state;
        // The refresh is asked for only when the state changed and the command is in some menu.
        // The items below get their mark in either case.
        if (linklist_getsize(command->menus) > 0)
            sysmenu_update();
    }
    for_registered_items(command, [state](t_jmenuitem* item) {
        if (item->menu != nullptr)
            sysmenu_checkitem(item->menu->platform, item->position, static_cast<short>(state));
    });
    return 0;
}

t_kiv_err jmenu_command_getstate(symbol* name, long* state)
{
    const t_jcommand* command = jcommand_lookup(name);
    if (command == nullptr)
        return KIV_ERR_GENERIC;
    if (state != nullptr)
        *state = static_cast<long>(command->checkstate);
    return 0;
}

void jmenuitem_getcheck(t_jmenuitem* item, short* state)
{
    if (item != nullptr && item->menu != nullptr)
        sysmenu_getcheck(item->menu->platform, item->position, state);
}

namespace {

// text_of chooses the text and arg carries the caller's value to it. As a plain function pointer
// it accepts only lambdas that capture nothing.
t_kiv_err set_texts(symbol* name, const char* (*text_of)(const t_jcommand*, const char*), const char* arg)
{
    t_jcommand* command = jcommand_lookup(name);
    if (command == nullptr)
        return KIV_ERR_GENERIC;
    for_registered_items(command, [&](t_jmenuitem* item) {
        if (item->menu != nullptr)
            sysmenu_settext(item->menu->platform, item->position, text_of(command, arg));
        item->textoverridden = 1;
    });
    return 0;
}

}  // namespace

t_kiv_err jmenu_command_settext(symbol* name, const char* text)
{
    return set_texts(
        name, [](const t_jcommand*, const char* t) { return t != nullptr ? t : ""; }, text);
}

t_kiv_err jmenu_command_invert(symbol* name, long flag)
{
    // The flag travels as a pointer: non-null picks invlabel, null picks label, and the characters
    // behind it are not read.
    return set_texts(
        name, [](const t_jcommand* c, const char* f) { return f != nullptr ? c->invlabel->name : c->label->name; },
        flag != 0 ? "" : nullptr);
}

void jmenuitem_setshortcut(t_jmenuitem* item)
{
    if (item == nullptr || item->menu == nullptr)
        return;
    sysmenu_setshortcut(item->menu->platform, static_cast<long>(item->id), item->position, item->shortcut.kind,
                        static_cast<long>(item->shortcut.key), item->shortcut.modifiers, item->shortcut.fkey);
}

void jmenu_setpopuptarget(object* x)
{
    // Stays in force for later jmenu_update calls until it is set again; null ends it.
    tables().popup_target = x;
}

namespace {

t_jmenuitem* item_at_position(const t_jmenuobj* menu, long position)
{
    // With item, separator, item, position 3 finds the second item and position 2 finds nothing.
    if (menu != nullptr)
        for (t_jmenuitem* item : items_of(menu))
            if (item->kind != JMENUITEM_SEPARATOR && item->position == position)
                return item;
    return nullptr;
}

}  // namespace

void jmenu_checkitem(t_jmenuobj* menu, long position, long state)
{
    // The item is looked up only to check the position, so a separator's number or one outside the
    // menu does nothing.
    if (item_at_position(menu, position) != nullptr)
        sysmenu_checkitem(menu->platform, static_cast<short>(position), static_cast<short>(state));
}

void jmenu_enableitem(t_jmenuobj* menu, long position, long state)
{
    // Going through jmenuitem_enable stores the state in the item and applies the modal window
    // rule.
    if (t_jmenuitem* item = item_at_position(menu, position))
        jmenuitem_enable(item, state);
}
