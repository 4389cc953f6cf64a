// The controller's data edits (snapshots, banks, groups, mappings): the atoms their
// invocations hold, the method table, and the wrapper transaction of parameter edits.
#include "classes/method_call.h"
#include "controller/data_edits_internal.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jnames.h"
#include "kiv/symbol.h"

namespace kiv::editor::controller {

// Builds the atoms, invocations and method table shared by the data edits. Values are packed into
// atoms, record turns a selector with such atoms into an invocation on the open transaction's do
// or undo side, and send delivers a selector to the controller itself. The wrapper functions put
// one transaction around several edits and stay out of the way during a replay.
atom obj_atom(void* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

atom long_atom(t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    return a;
}

atom sym_atom(symbol* s)
{
    atom a;
    atom_setsym(&a, s ? s : gensym(""));
    return a;
}

// A clone for an invocation to own.
atom dict_atom(void* d)
{
    return obj_atom(d ? dictionary_clone(static_cast<t_dictionary*>(d)) : nullptr);
}

// Gives null for an atom that is not an object, for a null object and for an object of another
// class, so callers need one test only. Symbols are interned, which makes comparing the class name
// by pointer enough.
t_dictionary* dict_of(const atom* a)
{
    void* o = atom_gettype(a) == atomtype_object ? atom_getobj(a) : nullptr;
    return o && object_classname(o) == gensym("dictionary") ? static_cast<t_dictionary*>(o) : nullptr;
}

// The box's moniker, the form in which boxes travel in invocations.
atom moniker_atom(t_jpatchercontroller* x, object* box)
{
    return obj_atom(box ? jpatcher_monikerforobject(x->patcher, box) : nullptr);
}

// Takes effect only while a transaction is open, so callers begin one first; without x->current
// the call does nothing.
void set_category(t_jpatchercontroller* x, const char* category)
{
    if (x->current)
        x->current->category = gensym(category);
}

void record(t_jpatchercontroller* x, bool isdo, const char* selector, const std::vector<atom>& args)
{
    t_invocation* inv = make_invocation(x, selector, args);
    isdo ? record_do(x->current, inv) : record_undo(x->current, inv);
}


// The list is taken by value because the typed call wants writable atoms. The method's result is
// dropped, so a caller that needs an error code must call the edit directly.
void send(t_jpatchercontroller* x, const char* selector, std::vector<atom> args)
{
    if (x)
        object_method_typed(x, gensym(selector), static_cast<t_atom_long>(args.size()), args.data(), nullptr);
}

void add_data_edit_methods(kivclass* c)
{
    using kiv::objects::as_method;
    struct Entry {
        method fn;
        const char* name;
    };
    // The names must match the selectors that the edits pass to record and send, since a message
    // finds its function by name.
    const Entry gimme[] = {
        {as_method(&replacesnapshot_imp), "replacesnapshot"},
        {as_method(&addsnapshot_imp), "addsnapshot"},
        {as_method(&deletesnapshot_imp), "deletesnapshot"},
        {as_method(&movesnapshot_imp), "movesnapshot"},
        {as_method(&namesnapshot_imp), "namesnapshot"},
        {as_method(&autosavesnapshot_imp), "autosavesnapshot"},
        {as_method(&newbank_imp), "parameterbanks_newbank"},
        {as_method(&deletebank_imp), "parameterbanks_deletebank"},
        {as_method(&editbank_imp), "parameterbanks_editbank"},
        {as_method(&group_create_imp), "boxgroup_create"},
        {as_method(&group_delete_imp), "boxgroup_delete"},
        {as_method(&group_append_imp), "boxgroup_append"},
        {as_method(&group_remove_imp), "boxgroup_remove"},
        {as_method(&mapping_state_imp), "mapping_state"},
        {as_method(&mapping_update_imp), "mapping_update"},
        {as_method(&mapping_delete_imp), "mapping_delete"},
        {as_method(&mapping_create_imp), "mapping_create"},
    };
    for (const Entry& e : gimme)
        class_addmethod(c, e.fn, e.name, atomtype_gimme, 0);
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

void jpatchercontroller_wrapper_begin(t_jpatchercontroller* x, symbol* key)
{
    if (x && !replaying(x))
        jpatchercontroller_begintransaction_localized(x, key);
}

void jpatchercontroller_wrapper_end(t_jpatchercontroller* x, t_atom_long cancel)
{
    // This test mirrors the one in wrapper_begin: a replay opened nothing there, so ending or
    // cancelling here would act on a transaction the wrapper does not own.
    if (!x || replaying(x))
        return;
    cancel ? jpatchercontroller_canceltransaction(x, 0) : jpatchercontroller_endtransaction(x);
}


}  // extern "C"
