// Bank edits of the top patcher's parameter hub, and the services through which the parameter
// code provides the hub's bank and mapping functions.
#include "classes/method_call.h"
#include "controller/data_edits_internal.h"
#include "kiv/atom.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::editor::controller {
namespace {

// One table for the whole program, with all functions null until param_edit_setservices fills it,
// so callers have to test a function before using it.
t_param_edit_services s_services{};

// These limits are applied by the exported functions at the end. The methods that take atom lists
// do not check them.
constexpr t_atom_long kNewBankMax = PARAM_BANK_SLOTS;
constexpr t_atom_long kEditBankMax = 16;

// The hub hangs on the top patcher, so controllers of nested patchers all reach the same one. The
// result is null if there is no hub yet.
object* hub_of(t_jpatchercontroller* x)
{
    void* hub = nullptr;
    t_jpatcher* top = jpatcher_gettoppatcher(x->patcher);
    if (top)
        object_obex_lookup(top, gensym("_parameter_hub"), &hub);
    return static_cast<object*>(hub);
}

// The bank's present name and slots, as a new or edited bank that restores it.
std::vector<atom> bank_contents(t_jpatchercontroller* x, object* hub, object* box, t_atom_long index)
{
    std::vector<atom> args{moniker_atom(x, box), long_atom(index), sym_atom(s_services.banks_getbankname(hub, index))};
    atom slots[PARAM_BANK_SLOTS];
    // Every slot starts as "-", so one that the hub does not fill still holds a valid symbol. The
    // list always covers the full number of slots, so restoring a bank also covers those that were
    // unused.
    for (atom& a : slots)
        atom_setsym(&a, gensym("-"));
    s_services.banks_getbankparamnames(hub, index, PARAM_BANK_SLOTS, slots);
    args.insert(args.end(), slots, slots + PARAM_BANK_SLOTS);
    return args;
}

// The call's own atoms with the box as its moniker.
std::vector<atom> request(t_jpatchercontroller* x, object* box, t_atom_long argc, atom* argv)
{
    std::vector<atom> args{moniker_atom(x, box)};
    args.insert(args.end(), argv + 1, argv + argc);
    return args;
}

// Demands the full set of bank functions even for a single edit, because recording its undo uses
// the others: a delete reads the name and slots and is undone by a new bank. The hub is written
// only if these checks pass.
bool banks_ready(t_jpatchercontroller* x, t_atom_long argc, atom* argv, object** hub)
{
    const t_param_edit_services& s = s_services;
    if (!x || argc < 2 || !argv || !s.banks_newbank || !s.banks_editbank || !s.banks_deletebank ||
        !s.banks_getbankcount || !s.banks_getbankname || !s.banks_getbankparamnames)
        return false;
    *hub = hub_of(x);
    return *hub != nullptr;
}

using bank_fn = t_kiv_err (*)(object* hub, object* box, t_atom_long index, symbol* name, t_atom_long count,
                               atom* names);

// A new or edited bank: "parameterbanks_newbank" / "_editbank" with the box, the index, the name
// and the parameter names. Its undo is a delete of the new bank, or the edit back to the bank's
// present contents.
t_kiv_err new_or_edit_bank(t_jpatchercontroller* x, const char* selector, t_atom_long argc, atom* argv, bool edit)
{
    object* hub = nullptr;
    if (!banks_ready(x, argc, argv, &hub))
        return -1;
    const bank_fn fn = edit ? s_services.banks_editbank : s_services.banks_newbank;
    object* box = target_of(x->patcher, argv);
    const t_atom_long index = atom_getlong(argv + 1);
    symbol* name = argc > 2 ? atom_getsym(argv + 2) : gensym("");
    atom* names = argc > 3 ? argv + 3 : nullptr;
    const t_atom_long count = argc > 3 ? argc - 3 : 0;
    // A replay calls the hub and stops here, so it leaves no new entries behind.
    if (replaying(x))
        return fn(hub, box, index, name, count, names);
    begin_localized(x, selector);
    // The undo has to be recorded before the hub is called, while the old contents can still be
    // read.
    if (edit)
        record(x, false, selector, bank_contents(x, hub, box, index));
    else
        record(x, false, "parameterbanks_deletebank",
               {moniker_atom(x, box), long_atom(index == -1 ? s_services.banks_getbankcount(hub) : index)});
    const t_kiv_err result = fn(hub, box, index, name, count, names);
    record(x, true, selector, request(x, box, argc, argv));
    jpatchercontroller_endtransaction(x);
    return result;
}

using gimme_fn = t_kiv_err (*)(t_jpatchercontroller*, symbol*, t_atom_long, atom*);

// Sends the live box as the first atom; target_of accepts it just as it does the moniker that a
// replay brings.
t_kiv_err send_bank(t_jpatchercontroller* x, gimme_fn fn, object* box, t_atom_long index, symbol* name,
                    t_atom_long count, atom* names)
{
    std::vector<atom> args{obj_atom(box), long_atom(index), sym_atom(name)};
    if (count > 0 && names)
        args.insert(args.end(), names, names + count);
    return fn(x, nullptr, static_cast<t_atom_long>(args.size()), args.data());
}

}  // namespace

t_kiv_err newbank_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return new_or_edit_bank(x, "parameterbanks_newbank", argc, argv, false);
}

t_kiv_err editbank_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return new_or_edit_bank(x, "parameterbanks_editbank", argc, argv, true);
}

// The reverse of a new bank: its undo creates the bank again at the same index, with the name and
// slots it had.
t_kiv_err deletebank_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    object* hub = nullptr;
    if (!banks_ready(x, argc, argv, &hub))
        return -1;
    object* box = target_of(x->patcher, argv);
    const t_atom_long index = atom_getlong(argv + 1);
    if (replaying(x))
        return s_services.banks_deletebank(hub, box, index);
    begin_localized(x, "parameterbanks_deletebank");
    // Read before the delete, since afterwards the index no longer leads to this bank.
    record(x, false, "parameterbanks_newbank", bank_contents(x, hub, box, index));
    const t_kiv_err result = s_services.banks_deletebank(hub, box, index);
    record(x, true, "parameterbanks_deletebank", request(x, box, argc, argv));
    jpatchercontroller_endtransaction(x);
    return result;
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

// Hands out the address of the table itself, so a pointer kept by a caller also sees services
// installed later.
const t_param_edit_services* param_edit_services(void)
{
    return &s_services;
}

// Replaces the whole table with a copy, so the caller's struct need not outlive the call. Passing
// null clears it, after which bank edits fail with -1. The former table is returned so that it can
// be put back.
t_param_edit_services param_edit_setservices(const t_param_edit_services* s)
{
    const t_param_edit_services previous = s_services;
    s_services = s ? *s : t_param_edit_services{};
    return previous;
}

t_kiv_err jpatchercontroller_parameterbanks_newbank(t_jpatchercontroller* x, object* box, t_atom_long index,
                                                    symbol* name, t_atom_long count, atom* names)
{
    // The count is checked before the controller, so a bad one is reported even when there is no
    // controller.
    if (count < 0 || count > kNewBankMax) {
        error("new bank: bad number of parameter arguments (%ld provided, should be between 0 and %ld)",
              static_cast<long>(count), static_cast<long>(kNewBankMax));
        return -1;
    }
    return x ? send_bank(x, &newbank_imp, box, index, name, count, names) : -1;
}

t_kiv_err jpatchercontroller_parameterbanks_editbank(t_jpatchercontroller* x, object* box, t_atom_long index,
                                                     symbol* name, t_atom_long count, atom* names)
{
    if (count < 0 || count > kEditBankMax) {
        error("edit bank: bad number of parameter arguments (%ld provided, should be between 0 and %ld)",
              static_cast<long>(count), static_cast<long>(kEditBankMax));
        return -1;
    }
    return x ? send_bank(x, &editbank_imp, box, index, name, count, names) : -1;
}

t_kiv_err jpatchercontroller_parameterbanks_deletebank(t_jpatchercontroller* x, object* box, t_atom_long index)
{
    if (!x)
        return -1;
    std::vector<atom> args{obj_atom(box), long_atom(index)};
    // Box and index are all a delete needs, and two atoms are the fewest that banks_ready accepts.
    return deletebank_imp(x, nullptr, 2, args.data());
}


}  // extern "C"
