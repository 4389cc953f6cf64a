/*
 * Keeps key commands in a table for each group, and beside it a map from class name to the key
 * that inserts the class. "definecommand" fills both, and the other messages reach a record
 * through find. A lookup hands out a pointer into the stored record, so that pointer holds only
 * until the key is defined again or keycommands_clear runs. Argument order differs:
 * "definecommand" takes the key before the group, the other messages the group before the key.
 */
#include "appobject/app_keycommands.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/post.h"
#include "kiv/keycommand.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

// A record and what it owns: the arguments after the command type, and its instructions.
struct Record {
    // Once filled, command.argv points into args, so args must not grow or be reassigned
    // afterwards without setting argv again.
    t_keycommand command{};
    std::vector<atom> args;
    symbol* instructions = nullptr;
};

using GroupTable = std::map<symbol*, std::unique_ptr<Record>>;

std::map<symbol*, GroupTable>& tables()
{
    static std::map<symbol*, GroupTable> t;
    return t;
}

// From a class name to the key of the "insertobj" command that inserts it.
std::map<symbol*, symbol*>& insertobj_keys()
{
    static std::map<symbol*, symbol*> t;
    return t;
}

// A key or group as a symbol: a digit key reaches the object parsed as a number.
symbol* word_of(const atom* a)
{
    switch (atom_gettype(a)) {
    case atomtype_symbol:
        return atom_getsym(a);
    case atomtype_long:
        return gensym(std::to_string(atom_getlong(a)).c_str());
    default:
        return nullptr;
    }
}

Record* find(long ac, const atom* av)
{
    if (ac < 2 || !av)
        return nullptr;
    symbol* group = word_of(av);
    symbol* key = word_of(av + 1);
    const auto g = tables().find(group);
    if (!group || !key || g == tables().end())
        return nullptr;
    const auto r = g->second.find(key);
    return r == g->second.end() ? nullptr : r->second.get();
}

// "definecommand" key group type arguments...
void app_definecommand(object*, symbol*, long ac, atom* av)
{
    if (ac < 3 || !av)
        return;
    symbol* key = word_of(av);
    symbol* group = word_of(av + 1);
    if (!key || !group || atom_gettype(av + 2) != atomtype_symbol)
        return;
    const bool insertobj = atom_getsym(av + 2) == gensym("insertobj");
    if (insertobj && (ac < 4 || atom_gettype(av + 3) != atomtype_symbol)) {
        object_warn(nullptr, "definecommand: insertobj %s needs a class name", key->name);
        return;
    }
    // The latest definition for a class wins: its key replaces the one stored before.
    if (insertobj)
        insertobj_keys()[atom_getsym(av + 3)] = key;
    auto record = std::make_unique<Record>();
    // The arguments are copied before their address is taken below. For key "n", group "patcher",
    // "insertobj" and class "dial", args holds just "dial" and argc is 1.
    record->args.assign(av + 3, av + ac);
    record->command.name = atom_getsym(av + 2);
    record->command.value = static_cast<t_atom_long>(record->args.size());
    record->command.argc = static_cast<t_atom_long>(record->args.size());
    record->command.argv = record->args.empty() ? nullptr : record->args.data();
    // Defining a key again frees the old record together with its instructions, so these must be
    // given after the command.
    tables()[group][key] = std::move(record);
}

// "lookupcommand" group key: the record as an object atom, else the empty symbol.
t_kiv_err app_lookupcommand(object*, symbol*, long ac, atom* av, atom* rv)
{
    if (!rv)
        return -1;
    // The empty symbol is set first, so a miss still leaves a valid answer and returns 0.
    atom_setsym(rv, gensym(""));
    if (Record* r = find(ac, av))
        atom_setobj(rv, &r->command);
    return 0;
}

// "definecommandinstructions" group key text.
void app_definecommandinstructions(object*, symbol*, long ac, atom* av)
{
    if (ac < 3)
        return;
    // Instructions for a key that has no command are dropped; no record is made for them.
    if (Record* r = find(ac, av))
        r->instructions = word_of(av + 2);
}

// "lookupcommandinstructions" group key: the record's instructions, else the empty symbol.
t_kiv_err app_lookupcommandinstructions(object*, symbol*, long ac, atom* av, atom* rv)
{
    if (!rv)
        return -1;
    atom_setsym(rv, gensym(""));
    if (Record* r = find(ac, av); r && r->instructions)
        atom_setsym(rv, r->instructions);
    return 0;
}

template <typename F>
method message_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

void add_keycommand_messages(kivclass* c)
{
    class_addmethod(c, message_method(&app_definecommand), "definecommand", atomtype_gimme, 0);
    class_addmethod(c, message_method(&app_definecommandinstructions), "definecommandinstructions", atomtype_gimme, 0);
    class_addmethod(c, message_method(&app_lookupcommand), "lookupcommand", atomtype_gimmeback, 0);
    class_addmethod(c, message_method(&app_lookupcommandinstructions), "lookupcommandinstructions", atomtype_gimmeback,
                    0);
}

symbol* keycommand_lookupinsertobj(symbol* classname)
{
    const auto found = insertobj_keys().find(classname);
    return found == insertobj_keys().end() ? nullptr : found->second;
}

long interface_keycommand_enabled(const t_keycommand* k, symbol* classnamespace)
{
    if (!k || !k->name)
        return 0;
    if (k->name == gensym("keycommandmenu") || k->name == gensym("zoomkey") || classnamespace == gensym("box"))
        return 1;
    // The first argument of an "insertobj" command is the class name, so count, pointer and type
    // are all checked before it is read.
    return k->name == gensym("insertobj") && k->argc > 0 && k->argv && atom_gettype(k->argv) == atomtype_symbol &&
           class_findbyname(classnamespace, atom_getsym(k->argv)) != nullptr
               ? 1
               : 0;
}

void keycommands_clear()
{
    // Frees the records, so any command pointer handed out by "lookupcommand" is dead after this.
    tables().clear();
    insertobj_keys().clear();
}

}  // namespace kiv::app
