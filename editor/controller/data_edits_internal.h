// Shared pieces of the data edits (snapshots, banks, groups, mappings): atoms for invocations,
// recording, and the operations the controller's method table lists.
#pragma once

#include <vector>

#include "controller/edits_internal.h"
#include "kiv/jparamedits.h"

namespace kiv::editor::controller {

atom obj_atom(void* o);
atom long_atom(t_atom_long v);
atom sym_atom(symbol* s);
// A clone of the dictionary for an invocation to own.
atom dict_atom(void* d);
// The dictionary an atom holds, or null.
t_dictionary* dict_of(const atom* a);
// The box's moniker, the form in which boxes travel in invocations.
atom moniker_atom(t_jpatchercontroller* x, object* box);
// Sets the category of the open command.
void set_category(t_jpatchercontroller* x, const char* category);
// Appends to the do list (isdo) or puts in front of the undo list of the open command.
void record(t_jpatchercontroller* x, bool isdo, const char* selector, const std::vector<atom>& args);
// Sends the controller the typed message.
void send(t_jpatchercontroller* x, const char* selector, std::vector<atom> args);

using gimme_fn = t_kiv_err (*)(t_jpatchercontroller*, symbol*, t_atom_long, atom*);

t_kiv_err addsnapshot_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err replacesnapshot_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err deletesnapshot_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err movesnapshot_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err namesnapshot_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err autosavesnapshot_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err newbank_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err editbank_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err deletebank_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err group_create_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err group_delete_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err group_append_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err group_remove_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err mapping_state_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err mapping_update_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err mapping_create_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err mapping_delete_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
// The body of create (create true) and delete; with apply false only recorded.
t_kiv_err mapping_doimp(t_jpatchercontroller* x, t_dictionary* d, bool apply, bool create);

}  // namespace kiv::editor::controller
