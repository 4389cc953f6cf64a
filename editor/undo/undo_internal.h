// Shared pieces of the undo classes.
#pragma once

#include "kiv/jundo.h"

namespace kiv::editor::undo {

kivclass* invocation_class();
kivclass* command_class();
kivclass* manager_class();

// A new block holding deep copies of the atoms: every object is replaced by its clone, and an
// object that cannot be cloned becomes a null object, so no two blocks own one object. Null
// for no atoms or when memory runs out (count 0).
atom* clone_arguments(t_atom_long count, const atom* atoms, t_atom_long* copied);
// Frees the objects of the block's object atoms, then the block.
void free_arguments(t_atom_long count, atom* atoms);

// A new list owning its items (invocations or commands).
t_linklist* owning_list();
// A new list that only refers to its items.
t_linklist* referring_list();

// Raises a replay depth for the life of the guard, on every way out.
class DepthGuard {
public:
    DepthGuard(unsigned char& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    unsigned char& depth_;
};

// Sends "invoke" to every invocation of the list, front to back.
void invoke_all(t_linklist* list);

// The dictionary of one command as the undo dictionary holds it (name, serial number, both
// invocation lists).
struct _dictionary* command_dictionary(t_undoable_command* c);

// The log keeps each command's text from one write to the next: a command whose lists or
// serial number may have changed, or a new command at the address of a freed one, is
// forgotten (null: every command of the manager).
void log_forget(t_undomanager* x, t_undoable_command* c);
// Deletes a log file of the folder once the log work asked for before is done.
void log_delete_file(short folder, const char* name);

}  // namespace kiv::editor::undo
