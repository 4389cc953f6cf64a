// The way from the present state of a patcher to its saved state, and the commands kept for it
// once they left the undo and redo stacks.
#pragma once

#include <vector>

#include "kiv/jundo.h"

namespace kiv::editor::undo {

// The saved state is met from the present one at a meeting point: the saved state itself, or
// the junction where the branch kept for it leaves the stacks.
struct SavedRoute {
    bool reachable = false;
    t_atom_long undos = 0;  // undo-stack commands undone to reach the meeting point
    t_atom_long redos = 0;  // redo-stack commands redone to reach it
    // The commands done from the meeting point to the present state (undo-stack commands, then
    // those behind the undo stack), newest first; and those undone from the saved state back to
    // the meeting point (redo-stack commands top first, then the branch in the order done).
    std::vector<t_undoable_command*> done;
    std::vector<t_undoable_command*> undone;
};

SavedRoute saved_route(t_undomanager* x);

// A new list referring to the commands in order; null for none.
t_linklist* referring_list_of(const std::vector<t_undoable_command*>& commands);

// Before a new command clears the redo stack: the redo commands that lead to the saved state
// join the branch, which then leaves the stacks at the present state.
void route_keep_redo(t_undomanager* x);
// Before the oldest undo command is dropped beyond the levels: takes it behind the undo stack
// when the saved state lies before it; false when it may go.
bool route_keep_dropped(t_undomanager* x, t_undoable_command* c);
// Frees the commands kept off the stacks.
void route_clear(t_undomanager* x);
// Frees the kept commands once more than the levels (0: no bound) are behind the undo stack; the
// saved state can then no longer be reached. (The branch cannot grow past the levels: its
// junction stays within the undo stack.)
void route_bound(t_undomanager* x, t_atom_long levels);
// Keeps the commands of the redo stack, in order, as the branch leading from the oldest state
// of the undo stack to the saved state (a recovery that crossed from one branch to the other).
void route_branch_from_redo(t_undomanager* x);

}  // namespace kiv::editor::undo
