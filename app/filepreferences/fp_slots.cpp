// Slot access of the File Preferences window: an owner's messages or the global search path.
#include "filepreferences/fp_slots.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kiv/folders.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app::filepreferences {
namespace {

// readonly() treats global slots 1 to 4 as fixed, so slot 5 is the first one whose name or path
// can be edited in the table.
constexpr t_atom_long kBuiltinSlots = 4;

// object_method takes untyped pointer arguments, so slot numbers and flags are carried in the
// pointer value itself, and as_long turns a result back the same way.
void* as_arg(t_atom_long n)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

t_atom_long as_long(void* result)
{
    return static_cast<t_atom_long>(reinterpret_cast<intptr_t>(result));
}

// Looks the method up without calling it, so that optional messages can be tested before they are
// sent.
bool answers(object* owner, const char* message)
{
    return owner && zgetfn(owner, gensym(message));
}

// The folder of the slot's path re-entered on the search path, with sub-folders when flags.
void readd(symbol* path, t_atom_long flags)
{
    if (path && path != none_symbol())
        path_addnamed(PATHLIST_KIND_SEARCH, path->name, flags ? 1 : 0);
}

void drop(symbol* path)
{
    if (path && path != none_symbol())
        path_removenamed(0, path->name);
}

}  // namespace

// gensym gives the same pointer for the same text, so callers test for an unset slot with a plain
// pointer comparison.
symbol* none_symbol()
{
    return gensym("<none>");
}

t_atom_long Slots::count() const
{
    if (global())
        return path_getprefsize(PATHLIST_KIND_SEARCH);
    // The count is the method's return value, whereas names, paths and flags come back through a
    // pointer argument.
    return as_long(object_method(owner_, gensym("pathslot_getprefsize")));
}

symbol* Slots::label(t_atom_long slot) const
{
    symbol* s = nullptr;
    if (global())
        path_getpreflabel(0, slot, &s);
    else
        object_method(owner_, gensym("pathslot_getname"), as_arg(slot), &s);
    // The result is non-null, so callers can read ->name without a check.
    return s ? s : none_symbol();
}

symbol* Slots::path(t_atom_long slot) const
{
    symbol* s = nullptr;
    if (global())
        path_getprefstring(PATHLIST_KIND_SEARCH, slot, &s);
    else
        object_method(owner_, gensym("pathslot_getpath"), as_arg(slot), &s);
    // An empty path is folded into the placeholder too, so one comparison covers both kinds of
    // unset slot.
    return s && *s->name ? s : none_symbol();
}

t_atom_long Slots::flags(t_atom_long slot, t_atom_long fallback) const
{
    // The fallback is stored first and passed by address, so it survives when the owner does not
    // know the message.
    t_atom_long f = fallback;
    if (global())
        path_getprefflags(0, slot, &f);
    else if (answers(owner_, "pathslot_getflags"))
        object_method(owner_, gensym("pathslot_getflags"), as_arg(slot), &f);
    return f;
}

bool Slots::readonly(t_atom_long slot) const
{
    if (global())
        return slot <= kBuiltinSlots;
    return as_long(object_method(owner_, gensym("pathslot_isreadonly"), as_arg(slot))) != 0;
}

bool Slots::valid(t_atom_long slot) const
{
    if (global() || !answers(owner_, "pathslot_isvalid"))
        return true;
    return as_long(object_method(owner_, gensym("pathslot_isvalid"), as_arg(slot))) != 0;
}

void Slots::set_label(t_atom_long slot, symbol* label) const
{
    if (!global()) {
        object_method(owner_, gensym("pathslot_setname"), as_arg(slot), label);
        return;
    }
    // Path, flags and label are written together, so the current path and flags are read back to
    // change the label alone.
    path_setprefstring(PATHLIST_KIND_SEARCH, slot, path(slot), flags(slot, 0), label, 1);
}

void Slots::set_path(t_atom_long slot, symbol* newpath) const
{
    if (!global()) {
        object_method(owner_, gensym("pathslot_setpath"), as_arg(slot), newpath);
        return;
    }
    symbol* old = path(slot);
    const t_atom_long f = flags(slot, 0);
    path_setprefstring(PATHLIST_KIND_SEARCH, slot, newpath, f, label(slot), 1);
    symbol* now = path(slot);
    if (now != old) {
        drop(old);
        readd(now, f);
    }
}

void Slots::set_flags(t_atom_long slot, t_atom_long newflags) const
{
    if (!global()) {
        object_method(owner_, gensym("pathslot_setflags"), as_arg(slot), as_arg(newflags));
        return;
    }
    const t_atom_long old = flags(slot, 0);
    symbol* p = path(slot);
    path_setprefstring(PATHLIST_KIND_SEARCH, slot, p, newflags, label(slot), 1);
    // The sub-folder choice is given when a folder is entered, so a flag change needs the folder
    // dropped and entered again.
    if (old != newflags) {
        drop(p);
        readd(p, newflags);
    }
}

void Slots::add() const
{
    // With 6 slots the new one is 7, labelled "userpath_7" in the global list. It has no folder
    // yet, so nothing is entered on the search path.
    const t_atom_long slot = count() + 1;
    if (!global()) {
        object_method(owner_, gensym("pathslot_addslot"), as_arg(slot), nullptr, as_arg(1));
        return;
    }
    char label[64];
    std::snprintf(label, sizeof label, "userpath_%ld", static_cast<long>(slot));
    path_setprefstring(PATHLIST_KIND_SEARCH, slot, none_symbol(), kSlotRecursive, gensym(label), 1);
}

bool Slots::remove(t_atom_long slot) const
{
    if (!global()) {
        object_method(owner_, gensym("pathslot_removeslot"), as_arg(slot));
        return false;
    }
    symbol* p = path(slot);
    symbol* l = label(slot);
    const t_atom_long f = flags(slot, 0);
    drop(p);
    // Only the last slot is wiped fully and loses its row. With 7 slots, removing 5 empties its
    // path but keeps its label and flags, so slots 6 and 7 keep their numbers.
    if (slot == count()) {
        path_setprefstring(PATHLIST_KIND_SEARCH, slot, none_symbol(), 0, none_symbol(), 1);
        return true;
    }
    path_setprefstring(PATHLIST_KIND_SEARCH, slot, none_symbol(), f, l, 1);
    return false;
}

std::string Slots::list() const
{
    t_handle text = global() ? path_tobuffer(g_path_pathlist_search)
                             : static_cast<t_handle>(object_method(owner_, gensym("pathslot_listpaths")));
    if (!text)
        return {};
    std::string out;
    if (*text) {
        const t_atom_long n = sysmem_handlesize(text);
        out.assign(*text, static_cast<size_t>(n));
        // Cuts the copy at its first null byte. Copying by handle size first means the text needs
        // no terminator of its own.
        out.resize(std::strlen(out.c_str()));
    }
    sysmem_freehandle(text);
    return out;
}

}  // namespace kiv::app::filepreferences
