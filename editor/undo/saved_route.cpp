// The way from the present state to the saved state, through the stacks and the commands kept
// for it off the stacks.
#include "undo/saved_route.h"

#include <limits>

#include "undo/undo_internal.h"

namespace kiv::editor::undo {
namespace {
namespace route_parts {

// Finds which commands must be undone and redone to get from the present state to the saved one,
// and keeps such commands when they leave the stacks. Index 0 of a stack is the command nearest
// the present. savedbranch leads from the junction forward to the saved state, while behind holds
// commands dropped from the old end of the undo stack. Functions that look for a route call prune
// first, so that commands kept for an earlier saved state are not used.
t_undoable_command* at(t_linklist* list, t_atom_long i)
{
    return static_cast<t_undoable_command*>(linklist_getindex(list, i));
}

t_atom_long size(t_linklist* list)
{
    return list ? linklist_getsize(list) : 0;
}

t_atom_long index_of(t_linklist* stack, t_atom_long serial)
{
    for (t_atom_long i = 0, n = size(stack); i < n; ++i)
        if (at(stack, i)->serialnumber == serial)
            return i;
    return -1;
}

void append(std::vector<t_undoable_command*>& out, t_linklist* list, t_atom_long count)
{
    for (t_atom_long i = 0; i < count; ++i)
        out.push_back(at(list, i));
}

void free_kept(t_undomanager* x)
{
    if (size(x->savedbranch) || size(x->behind))
        log_forget(x, nullptr);
    for (t_linklist* list : {x->savedbranch, x->behind})
        if (list)
            linklist_clear(list);
    x->junction = 0;
}

// The kept commands lead to one saved state: once the patcher is saved at another, they go.
void prune(t_undomanager* x)
{
    const t_atom_long saved = undomanager_patchersavedserial(x);
    if (x->routesaved == saved)
        return;
    free_kept(x);
    x->routesaved = saved;
}

// The serial at which the stacks meet the way to the saved state: the junction if a branch is
// kept, otherwise the saved state itself.
t_atom_long meeting_point(t_undomanager* x)
{
    return size(x->savedbranch) ? x->junction : undomanager_patchersavedserial(x);
}

}  // namespace route_parts
using namespace route_parts;
}  // namespace

SavedRoute saved_route(t_undomanager* x)
{
    SavedRoute r;
    if (!x)
        return r;
    prune(x);
    const t_atom_long meet = meeting_point(x);
    const t_atom_long depth = size(x->undostack);
    t_atom_long i = -1;
    r.reachable = true;
    // Kept commands in behind mean the target lies below the whole undo stack. undos counts only
    // what the stack can undo; done lists the kept ones as well.
    if (size(x->behind)) {
        r.undos = depth;
        append(r.done, x->undostack, depth);
        append(r.done, x->behind, size(x->behind));
    } else if ((i = index_of(x->undostack, meet)) >= 0) {
        // With serials 7, 6, 5 on the stack and a meeting point of 5, i is 2: 7 and 6 are undone
        // and 5 stays.
        r.undos = i;
        append(r.done, x->undostack, i);
    } else if (meet == x->savedserialnumber) {
        r.undos = depth;
        append(r.done, x->undostack, depth);
    } else if ((i = index_of(x->redostack, meet)) >= 0) {
        // The command found must itself be redone, hence the + 1: for 8, 9, 10 and a meeting point
        // of 9, redos is 2.
        r.redos = i + 1;
        append(r.undone, x->redostack, i + 1);
    } else {
        r.reachable = false;
        return r;
    }
    // The branch starts at the meeting point, so it follows any redo commands.
    append(r.undone, x->savedbranch, size(x->savedbranch));
    return r;
}

t_linklist* referring_list_of(const std::vector<t_undoable_command*>& commands)
{
    t_linklist* out = commands.empty() ? nullptr : referring_list();
    for (t_undoable_command* c : commands)
        if (out)
            linklist_append(out, c);
    return out;
}

void route_keep_redo(t_undomanager* x)
{
    if (!x)
        return;
    prune(x);
    const t_atom_long meet = meeting_point(x);
    if (size(x->behind) || index_of(x->undostack, meet) >= 0 || meet == x->savedserialnumber)
        return;
    const t_atom_long i = index_of(x->redostack, meet);
    if (i < 0)
        return;
    // Going down while inserting at the front keeps the order: 8 and 9 land before an existing 20
    // as 8, 9, 20. Removing from the far end also leaves the lower indexes valid.
    for (t_atom_long j = i; j >= 0; --j) {
        t_undoable_command* c = at(x->redostack, j);
        linklist_chuckindex(x->redostack, j);
        linklist_insertindex(x->savedbranch, c, 0);
    }
    x->junction = undomanager_topserialnumber(x);
}

// True means the command now lives in behind and must stay alive. Commands have to be dropped
// oldest first, because each goes to the front and saved_route reads behind from newest to oldest.
bool route_keep_dropped(t_undomanager* x, t_undoable_command* c)
{
    if (!x || !c)
        return false;
    prune(x);
    const t_atom_long meet = meeting_point(x);
    // A dropped command matters only if the saved state is reached from the undo stack's oldest
    // state or below it.
    if (!size(x->behind) && (meet != x->savedserialnumber || index_of(x->undostack, meet) >= 0))
        return false;
    const t_atom_long i = index_of(x->undostack, c->serialnumber);
    if (i < 0)
        return false;
    linklist_chuckindex(x->undostack, i);
    linklist_insertindex(x->behind, c, 0);
    return true;
}

void route_clear(t_undomanager* x)
{
    if (!x)
        return;
    free_kept(x);
    // Records the current saved serial so that the next prune finds nothing to discard.
    x->routesaved = undomanager_patchersavedserial(x);
}

void route_bound(t_undomanager* x, t_atom_long levels)
{
    // Exceeding the limit discards both lists whole, since a route with a gap leads nowhere. Zero
    // or negative levels set no limit.
    if (x && levels > 0 && size(x->behind) > levels)
        free_kept(x);
}

void route_branch_from_redo(t_undomanager* x)
{
    if (!x)
        return;
    route_clear(x);
    t_undoable_command* first = at(x->redostack, 0);
    // The oldest state of the undo stack stands for the junction; it takes a serial no command
    // of the stacks carries.
    if (!first || first->serialnumber == std::numeric_limits<t_atom_long>::min()) {
        // Subtracting 1 from the smallest serial would overflow, so no branch is made.
        linklist_clear(x->redostack);
        return;
    }
    while (t_undoable_command* c = at(x->redostack, 0)) {
        linklist_chuckindex(x->redostack, 0);
        linklist_append(x->savedbranch, c);
    }
    // For redo serials 8 and 9 both fields become 7, which lets saved_route match the oldest undo
    // state and then replay 8 and 9.
    x->junction = x->savedserialnumber = first->serialnumber - 1;
}

}  // namespace kiv::editor::undo
