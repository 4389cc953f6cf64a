// Parameter-mapping edits, recorded with the category "parameter_map".
#include "classes/method_call.h"
#include "controller/data_edits_internal.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"

namespace kiv::editor::controller {

// Applies changes to a patcher's parameter mappings through the function table from
// param_edit_services and records how to reverse them. An edit checks its dictionaries and the
// service it needs, then either only applies the change, when replaying, or also records do and
// undo invocations in a transaction of its own. Create and delete share one routine, as each is
// the other's inverse.
t_kiv_err mapping_state_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    t_dictionary* d = x && argc >= 1 && argv ? dict_of(argv) : nullptr;
    if (!d || !param_edit_services()->map_fromdictionary_direct || !param_edit_services()->map_appendtodictionary)
        return -1;
    if (replaying(x)) {
        param_edit_services()->map_fromdictionary_direct(x->patcher, d, 1);
        return 0;
    }
    begin_localized(x, "mapping_state");
    set_category(x, "parameter_map");
    t_dictionary* now = dictionary_new();
    // The whole present state is captured before the new one is applied; taken any later, undo
    // would restore the new state. This dictionary is made for the invocation, so it is handed
    // over without a clone, while the caller's d is cloned below.
    param_edit_services()->map_appendtodictionary(x->patcher, now);
    record(x, false, "mapping_state", {obj_atom(now)});
    param_edit_services()->map_fromdictionary_direct(x->patcher, d, 1);
    record(x, true, "mapping_state", {dict_atom(d)});
    jpatchercontroller_endtransaction(x);
    return 0;
}

// Expects two dictionaries, the mapping before and after; if either is missing or of another class
// the result is -1 and nothing is recorded.
t_kiv_err mapping_update_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    t_dictionary* before = x && argc >= 2 && argv ? dict_of(argv) : nullptr;
    t_dictionary* after = before ? dict_of(argv + 1) : nullptr;
    if (!after || !param_edit_services()->map_doupdate_direct)
        return -1;
    if (replaying(x))
        return param_edit_services()->map_doupdate_direct(x->patcher, before, after);
    begin_localized(x, "mapping_update");
    set_category(x, "parameter_map");
    // Undo is the same message with the pair swapped: an update from A to B records (B, A) here
    // and (A, B) for do.
    record(x, false, "mapping_update", {dict_atom(after), dict_atom(before)});
    const t_kiv_err result = param_edit_services()->map_doupdate_direct(x->patcher, before, after);
    record(x, true, "mapping_update", {dict_atom(before), dict_atom(after)});
    jpatchercontroller_endtransaction(x);
    return result;
}

// With apply false the service is not called and the result is 0, but the edit is still recorded,
// for a change that has been made elsewhere. The service must exist even then, or the call returns
// -1.
t_kiv_err mapping_doimp(t_jpatchercontroller* x, t_dictionary* d, bool apply, bool create)
{
    auto* fn = create ? param_edit_services()->map_docreate_direct : param_edit_services()->map_dodelete_direct;
    if (!x || !d || !fn)
        return -1;
    const char* selector = create ? "mapping_create" : "mapping_delete";
    const bool R = replaying(x);
    if (!R) {
        begin_localized(x, selector);
        set_category(x, "parameter_map");
        record(x, false, create ? "mapping_delete" : "mapping_create", {dict_atom(d)});
    }
    const t_kiv_err result = apply ? fn(x->patcher, d) : 0;
    if (!R) {
        record(x, true, selector, {dict_atom(d)});
        jpatchercontroller_endtransaction(x);
    }
    return result;
}

t_kiv_err mapping_create_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return mapping_doimp(x, argc >= 1 && argv ? dict_of(argv) : nullptr, true, true);
}

t_kiv_err mapping_delete_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return mapping_doimp(x, argc >= 1 && argv ? dict_of(argv) : nullptr, true, false);
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

void jpatchercontroller_mapping_state(t_jpatchercontroller* x, t_dictionary* d)
{
    // This goes through the method table, unlike the three calls below, so no result comes back.
    send(x, "mapping_state", {obj_atom(d)});
}

t_kiv_err jpatchercontroller_mapping_update(t_jpatchercontroller* x, t_dictionary* before, t_dictionary* after)
{
    std::vector<atom> args{obj_atom(before), obj_atom(after)};
    return mapping_update_imp(x, nullptr, 2, args.data());
}

t_kiv_err jpatchercontroller_mapping_create(t_jpatchercontroller* x, t_dictionary* d, char apply)
{
    return mapping_doimp(x, d, apply != 0, true);
}

t_kiv_err jpatchercontroller_mapping_delete(t_jpatchercontroller* x, t_dictionary* d, char apply)
{
    return mapping_doimp(x, d, apply != 0, false);
}


}  // extern "C"
