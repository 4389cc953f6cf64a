// The menu object's records: menus and items, addressed by 1-based position.
#include <algorithm>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jm.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "menus/kiv_menu_model.h"

namespace {

using kiv::objects::as_method;

// Menus and items are records of this one class; null until jm_initclass has run.
kivclass* s_jm_class = nullptr;

// The item at a 1-based position, or null.
t_jm* item_at(t_jm* menu, t_atom_long position)
{
    // Positions count from 1 here and from 0 in the list: in a menu of three items, position 3
    // reads index 2, while 0 and 4 give null.
    if (menu == nullptr || position < 1 || position > linklist_getsize(menu->items))
        return nullptr;
    return static_cast<t_jm*>(linklist_getindex(menu->items, position - 1));
}

t_jm* make_record(const char* text)
{
    // Registers the class on first use, so a record can be made before anyone has called
    // jm_initclass.
    jm_initclass();
    auto* x = static_cast<t_jm*>(object_alloc(s_jm_class));
    if (x == nullptr)
        return nullptr;
    x->items = linklist_new();
    x->text = gensym(text != nullptr ? text : "");
    x->enabled = 1;
    return x;
}

// Runs when a record is freed. The menu-bar models hold raw pointers to records, so they must drop
// this one before its memory goes. An assigned submenu is only detached, not freed, so it outlives
// the item.
void jm_free(t_jm* x)
{
    kiv::toolkit::forget_menu_record(x);
    if (x->submenu != nullptr)
        object_detach_byptr(x, x->submenu);
    object_free(x->items);
}

// The item is attached to its submenu by jm_assignsubmenu and so hears when that submenu is freed.
// Clearing the pointer keeps jm_free and the menu builder from following a dead record; a notice
// from some other sender changes nothing.
t_kiv_err jm_notify(t_jm* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg == gensym("free") && sender == x->submenu && sender != nullptr)
        x->submenu = nullptr;
    return 0;
}

// Takes the result of make_record unchecked: a failed allocation arrives as null and becomes -1,
// with the list left as it was.
t_atom_long append(t_jm* menu, t_jm* item)
{
    if (item == nullptr)
        return -1;
    return linklist_append(menu->items, item);
}

void copy_text(symbol* text, char* buffer, t_atom_long size)
{
    // Leaves room for the terminator: with size 4, "Open" is copied as "Ope". Callers must pass a
    // size of at least 1, since size - 1 is converted to an unsigned type.
    const size_t n = std::min(std::strlen(text->name), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text->name, n);
    buffer[n] = '\0';
}

}  // namespace

void jm_initclass(void)
{
    if (s_jm_class != nullptr)
        return;
    kivclass* c = class_new("_jm", nullptr, as_method(&jm_free), sizeof(t_jm), nullptr, 0);
    class_addmethod(c, as_method(&jm_notify), "notify", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    s_jm_class = c;
}

// The title goes into the same text field that holds an item's label; the first argument is
// ignored.
t_jm* jm_new(t_atom_long, const char* title)
{
    return make_record(title);
}

void jm_delete(t_jm* menu)
{
    if (menu != nullptr)
        object_free(menu);
}

t_atom_long jm_appenditem(t_jm* menu, const char* text)
{
    return menu != nullptr ? append(menu, make_record(text)) : -1;
}

t_atom_long jm_appendseparator(t_jm* menu)
{
    if (menu == nullptr)
        return -1;
    // A separator is a full record with empty text, so it takes up a position and counts in
    // jm_itemcount.
    t_jm* item = make_record("");
    if (item != nullptr)
        item->separator = 1;
    return append(menu, item);
}

t_atom_long jm_itemcount(t_jm* menu)
{
    return menu != nullptr ? linklist_getsize(menu->items) : 0;
}

void jm_deleteallitems(t_jm* menu)
{
    if (menu != nullptr)
        linklist_clear(menu->items);
}

// Answers the 0-based index of the removed item, or -1 when there is none: deleting position 3
// answers 2. Items after it move up, so their positions drop by one.
t_atom_long jm_deleteitem(t_jm* menu, t_atom_long position)
{
    if (item_at(menu, position) == nullptr)
        return -1;
    linklist_deleteindex(menu->items, position - 1);
    return position - 1;
}

// Stores any non-zero value as 1, and answers the item so that the caller can tell a missing
// position (null) from a change made.
t_jm* jm_setitem(t_jm* menu, t_atom_long position, t_atom_long enabled)
{
    t_jm* item = item_at(menu, position);
    if (item != nullptr)
        item->enabled = enabled != 0;
    return item;
}

t_jm* jm_checkitem(t_jm* menu, t_atom_long position, t_atom_long checked)
{
    t_jm* item = item_at(menu, position);
    if (item != nullptr)
        item->checked = checked != 0;
    return item;
}

void jm_setheader(t_jm* menu, t_atom_long position, t_atom_long header)
{
    if (t_jm* item = item_at(menu, position))
        item->header = header != 0;
}

// A missing item reads as unchecked; out may be null and otherwise gets the same value as the
// result.
short jm_getcheck(t_jm* menu, t_atom_long position, short* out)
{
    const t_jm* item = item_at(menu, position);
    const short checked = item != nullptr ? item->checked : 0;
    if (out != nullptr)
        *out = checked;
    return checked;
}

symbol* jm_settext(t_jm* menu, t_atom_long position, const char* text)
{
    t_jm* item = item_at(menu, position);
    if (item == nullptr)
        return nullptr;
    item->text = gensym(text != nullptr ? text : "");
    return item->text;
}

// On null the buffer is left untouched, unlike an item with empty text, which yields an empty
// string.
char* jm_gettext(t_jm* menu, t_atom_long position, char* buffer, t_atom_long size)
{
    const t_jm* item = item_at(menu, position);
    if (item == nullptr || buffer == nullptr || size < 1)
        return nullptr;
    copy_text(item->text, buffer, size);
    return buffer;
}

void jm_gettitle(t_jm* menu, char* buffer, t_atom_long size)
{
    if (menu != nullptr && buffer != nullptr && size >= 1)
        copy_text(menu->text, buffer, size);
}

// An id of 0 means the item has no command: the model then gives it a generated id when it builds
// the menu.
t_jm* jm_setcmdid(t_jm* menu, t_atom_long position, t_atom_long id)
{
    t_jm* item = item_at(menu, position);
    if (item != nullptr)
        item->id = id;
    return item;
}

t_atom_long jm_getid(t_jm* record)
{
    return record != nullptr ? record->id : 0;
}

t_atom_long jm_assignsubmenu(t_jm* menu, t_atom_long position, t_jm* submenu)
{
    t_jm* item = item_at(menu, position);
    if (item == nullptr)
        return 0;
    // The old submenu is detached first, or the item would stay attached to a record it no longer
    // points to. A null submenu therefore just removes the present one.
    if (item->submenu != nullptr)
        object_detach_byptr(item, item->submenu);
    item->submenu = submenu;
    if (submenu == nullptr)
        return 0;
    return object_attach_byptr_register(item, submenu, gensym("nobox"));
}

void jm_setreference(t_jm* menu, object* reference)
{
    if (menu != nullptr)
        menu->reference = reference;
}

object* jm_getreference(t_jm* menu)
{
    return menu != nullptr ? menu->reference : nullptr;
}

void jm_copyitems(void) {}

t_atom_long jm_gethelp(void)
{
    return -1;
}
