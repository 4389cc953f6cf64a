// The undo dictionary: both stacks, their commands and invocations, written and read back.
#include <algorithm>
#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "undo/saved_route.h"
#include "undo/undo_internal.h"

namespace kiv::editor::undo {
namespace {

symbol* key(const char* s)
{
    return gensym(s);
}

// The class name is checked before the cast because the atoms come from a dictionary that may have
// been read from a file. Other atom types, null or invalid objects and objects of other classes
// all give null, which callers skip.
t_dictionary* as_dictionary(const atom& a)
{
    if (a.a_type != atomtype_object || !a.a_w.w_obj || object_isnogood(a.a_w.w_obj))
        return nullptr;
    return object_classname(a.a_w.w_obj) == gensym("dictionary") ? static_cast<t_dictionary*>(a.a_w.w_obj) : nullptr;
}

// The dictionaries among the atoms under the key (elements that are none are skipped).
std::vector<t_dictionary*> dictionaries_under(t_dictionary* d, const char* k)
{
    std::vector<t_dictionary*> out;
    long ac = 0;
    atom* av = nullptr;
    if (!d || !dictionary_hasentry(d, key(k)) || dictionary_getatoms(d, key(k), &ac, &av) != 0)
        return out;
    for (long i = 0; i < ac; ++i)
        if (t_dictionary* e = as_dictionary(av[i]))
            out.push_back(e);
    return out;
}

// Returns a new dictionary, or null, which the caller leaves out of its array.
t_dictionary* invocation_dictionary(t_invocation* inv)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    // The message key is written even for a null selector, since
    // undoable_command_newlist_fromatoms skips an entry without it.
    dictionary_appendsym(d, key("message"), inv->selector ? inv->selector : gensym(""));
    // The arguments are cloned because the invocation goes on owning the objects in its own block.
    dictionary_appendatoms_flags(d, key("arguments"), static_cast<long>(inv->count), inv->arguments,
                                 DICTIONARY_FLAG_CLONE);
    return d;
}

// Stores the dictionaries as an array under the key; the array owns them.
void append_array(t_dictionary* d, symbol* k, std::vector<atom>& items)
{
    dictionary_appendatoms(d, k, static_cast<long>(items.size()), items.empty() ? nullptr : items.data());
}

// Appends in array order, so the first element becomes index 0, the top of the stack. An element
// that yields no command is skipped and does not count towards the highest serial number.
void read_stack(t_dictionary* undo, const char* k, t_linklist* stack, object* owner, t_atom_long& highest)
{
    for (t_dictionary* e : dictionaries_under(undo, k))
        if (t_undoable_command* c = undoable_command_new_fromdictionary(e, owner)) {
            highest = std::max(highest, c->serialnumber);
            linklist_append(stack, c);
        }
}

}  // namespace

// The result belongs to the caller: the log serializes it and frees it, while
// undomanager_appendstacktodictionary passes it on to an array.
t_dictionary* command_dictionary(t_undoable_command* c)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendstring(d, key("name"), c->name);
    dictionary_appendlong(d, key("serialnumber"), c->serialnumber);
    undoable_command_appendlisttodictionary(nullptr, c->dolist, key("do_invocations"), d);
    undoable_command_appendlisttodictionary(nullptr, c->undolist, key("undo_invocations"), d);
    return d;
}

}  // namespace kiv::editor::undo

extern "C" {

// Picks the commands lying between the top serial number and the saved one, whichever is greater.
// With 7 and 4, in either order, serials 5, 6 and 7 are taken; with equal numbers, none. The list
// only refers to its commands, so freeing it leaves them on their stack.
t_linklist* undomanager_create_commands_to_save_list(t_undomanager* x, t_linklist* stack)
{
    if (!x || !stack || linklist_getsize(stack) == 0)
        return nullptr;
    t_atom_long t = undomanager_topserialnumber(x);
    t_atom_long s = undomanager_patchersavedserial(x);
    t_linklist* out = kiv::editor::undo::referring_list();
    for (t_atom_long i = 0, n = linklist_getsize(stack); out && i < n; ++i)
        undoable_command_append_matching(static_cast<t_undoable_command*>(linklist_getindex(stack, i)), out,
                                         std::min(t, s), std::max(t, s));
    // An empty result is turned into null, so a caller has one test for "nothing to save".
    if (out && linklist_getsize(out) == 0) {
        object_free(out);
        out = nullptr;
    }
    return out;
}

// A null list is handled like an empty one.
void undoable_command_appendlisttodictionary(void*, t_linklist* list, symbol* k, t_dictionary* d)
{
    if (!d || !k)
        return;
    std::vector<atom> items;
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i)
        if (t_dictionary* e = kiv::editor::undo::invocation_dictionary(
                static_cast<t_invocation*>(linklist_getindex(list, i)))) {
            atom a;
            atom_setobj(&a, e);
            items.push_back(a);
        }
    kiv::editor::undo::append_array(d, k, items);
}

// Unlike the invocation lists, an empty stack writes no key at all; dictionaries_under reads a
// missing key as an empty stack.
void undomanager_appendstacktodictionary(void*, symbol* k, t_linklist* stack, t_dictionary* d)
{
    if (!d || !k || !stack || linklist_getsize(stack) == 0)
        return;
    std::vector<atom> items;
    for (t_atom_long i = 0, n = linklist_getsize(stack); i < n; ++i)
        if (t_dictionary* e = kiv::editor::undo::command_dictionary(
                static_cast<t_undoable_command*>(linklist_getindex(stack, i)))) {
            atom a;
            atom_setobj(&a, e);
            items.push_back(a);
        }
    kiv::editor::undo::append_array(d, k, items);
}

// A nonzero "whole" writes both stacks as they are. Zero writes only the commands between the
// present and the saved state, and returns -1 without touching d when there are none.
t_kiv_err undomanager_appendtodictionary(t_undomanager* x, t_dictionary* d, t_atom_long whole)
{
    if (!x || !d)
        return -1;
    t_linklist* undo = x->undostack;
    t_linklist* redo = x->redostack;
    if (!whole) {
        // The commands done since the meeting point take the place of the undo stack and those
        // undone take that of the redo stack, so the reader needs no separate case. They can
        // include commands that have already left the stacks.
        const kiv::editor::undo::SavedRoute route = kiv::editor::undo::saved_route(x);
        undo = kiv::editor::undo::referring_list_of(route.done);
        redo = kiv::editor::undo::referring_list_of(route.undone);
    }
    // Only the two temporary lists may be freed. When "whole" is set, undo and redo are the
    // manager's own stacks, and freeing them would destroy its history.
    auto release = [&] {
        if (!whole) {
            for (t_linklist* l : {undo, redo})
                if (l)
                    object_free(l);
        }
    };
    if (!undo && !redo) {
        release();
        return -1;
    }
    t_dictionary* u = dictionary_new();
    if (!u) {
        release();
        return -1;
    }
    dictionary_appendlong(u, gensym("savedserialnumber"), x->savedserialnumber);
    undomanager_appendstacktodictionary(nullptr, gensym("undostack"), undo, u);
    undomanager_appendstacktodictionary(nullptr, gensym("redostack"), redo, u);
    // The lists must live until both stacks are written, and are not needed after that.
    release();
    dictionary_appenddictionary(d, gensym("undo"), reinterpret_cast<object*>(u));
    return 0;
}

t_linklist* undoable_command_newlist_fromatoms(t_atom_long count, atom* atoms, object* owner)
{
    using namespace kiv::editor::undo;
    t_linklist* out = owning_list();
    for (t_atom_long i = 0; out && i < count; ++i) {
        t_dictionary* e = as_dictionary(atoms[i]);
        symbol* message = nullptr;
        // An element that is no dictionary or has no readable message is skipped; the rest are
        // still read.
        if (!e || !dictionary_hasentry(e, gensym("message")) || dictionary_getsym(e, gensym("message"), &message) != 0)
            continue;
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(e, gensym("arguments"), &ac, &av) != 0)
            ac = 0;
        // The invocation is made without arguments and then given its own deep copy. The atoms
        // belong to the dictionary, which replay_log frees right after loading, so the block must
        // not be shared.
        if (t_invocation* inv = invocation_new(owner, message, 0, nullptr)) {
            inv->arguments = clone_arguments(ac, av, &inv->count);
            linklist_append(out, inv);
        }
    }
    return out;
}

t_undoable_command* undoable_command_new_fromdictionary(t_dictionary* d, object* owner)
{
    if (!d)
        return nullptr;
    // The name read here points to text held by the dictionary; undoable_command_new copies it, so
    // the command can outlive d.
    const char* name = "";
    if (dictionary_hasentry(d, gensym("name")))
        dictionary_getstring(d, gensym("name"), &name);
    t_undoable_command* c = undoable_command_new(name);
    if (!c)
        return nullptr;
    dictionary_getdeflong(d, gensym("serialnumber"), &c->serialnumber, 0);
    for (auto [k, list] : {std::pair{"do_invocations", &c->dolist}, std::pair{"undo_invocations", &c->undolist}}) {
        long ac = 0;
        atom* av = nullptr;
        if (!dictionary_hasentry(d, gensym(k)) || dictionary_getatoms(d, gensym(k), &ac, &av) != 0)
            continue;
        // The command already has two empty lists from its construction. One is freed only once
        // its replacement exists, so a missing key or a failed read leaves an empty list, not a
        // null one.
        if (t_linklist* read = undoable_command_newlist_fromatoms(ac, av, owner)) {
            object_free(*list);
            *list = read;
        }
    }
    return c;
}

// Replaces the whole history of the manager. The "undo" entry is looked up before anything is
// cleared, so a dictionary without it returns -1 and leaves the stacks as they were.
t_kiv_err undomanager_fromdictionary(t_undomanager* x, t_dictionary* d)
{
    object* held = nullptr;
    if (!x || !d || dictionary_getdictionary(d, gensym("undo"), &held) != 0 || !held)
        return -1;
    auto* undo = reinterpret_cast<t_dictionary*>(held);
    t_atom_long saved = 0;
    dictionary_getdeflong(undo, gensym("savedserialnumber"), &saved, 0);
    linklist_clear(x->undostack);
    linklist_clear(x->redostack);
    // Clearing the stacks frees their commands, and the log's text cache is keyed by command
    // address. Without this, a loaded command at a reused address with the same serial number
    // would get the old text.
    kiv::editor::undo::log_forget(x, nullptr);
    // Commands kept off the stacks belong to the way to the former saved state, which the loaded
    // stacks do not continue.
    kiv::editor::undo::route_clear(x);
    // New commands must be numbered past every loaded one.
    t_atom_long highest = saved;
    // Both calls can only raise the highest number. With saved 5 and loaded serials 3 and 8 it
    // ends at 8; with nothing loaded it stays 5.
    kiv::editor::undo::read_stack(undo, "undostack", x->undostack, x->owner, highest);
    kiv::editor::undo::read_stack(undo, "redostack", x->redostack, x->owner, highest);
    x->savedserialnumber = saved;
    x->serialcounter = highest;
    return 0;
}

}
