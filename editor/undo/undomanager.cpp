// The undo and redo stacks of one patcher: numbering, replay and revert.
#include <limits>

#include "kiv/jpatchercontroller.h"
#include "kiv/jundolog.h"
#include "kiv/qelem.h"
#include "undo/saved_route.h"
#include "undo/undo_internal.h"

namespace kiv::editor::undo {
namespace {

t_atom_long s_levels = 500;

// Drops the oldest commands beyond the undo levels; the state with an empty undo stack is then
// the state after the last one dropped. A dropped command the saved state still needs is kept,
// as long as the kept commands stay within the levels too.
void drop_beyond_levels(t_undomanager* x)
{
    while (s_levels > 0 && linklist_getsize(x->undostack) > s_levels) {
        const t_atom_long last = linklist_getsize(x->undostack) - 1;
        auto* c = static_cast<t_undoable_command*>(linklist_getindex(x->undostack, last));
        const t_atom_long serial = c->serialnumber;
        if (!route_keep_dropped(x, c)) {
            log_forget(x, c);
            linklist_deleteindex(x->undostack, last);
        }
        x->savedserialnumber = serial;
    }
    route_bound(x, s_levels);
}

t_undoable_command* top(t_linklist* stack)
{
    return static_cast<t_undoable_command*>(linklist_getindex(stack, 0));
}

// Takes the top command off one stack, runs one of its lists with a replay depth raised, and
// puts it on top of the other stack.
t_kiv_err replay(t_undomanager* x, t_linklist* from, t_linklist* to, unsigned char& depth, bool undo)
{
    t_undoable_command* c = x ? top(from) : nullptr;
    if (!c)
        return -1;
    linklist_chuckindex(from, 0);
    {
        DepthGuard raised(depth);
        x->replayed = c;
        invoke_all(undo ? c->undolist : c->dolist);
        x->replayed = nullptr;
    }
    // A replayed edit may have refreshed the command's lists.
    log_forget(x, c);
    linklist_insertindex(to, c, 0);
    undomanager_scheduleupdate(x);
    return 0;
}

}  // namespace
}  // namespace kiv::editor::undo

extern "C" {

t_undomanager* undomanager_new(object* owner)
{
    using namespace kiv::editor::undo;
    auto* x = static_cast<t_undomanager*>(object_alloc(manager_class()));
    if (!x)
        return nullptr;
    x->owner = owner;
    x->undostack = owning_list();
    x->redostack = owning_list();
    x->savedbranch = owning_list();
    x->behind = owning_list();
    x->logupdate = qelem_new(x, [](void* m) { undomanager_doupdatelogfile(static_cast<t_undomanager*>(m)); });
    if (!x->undostack || !x->redostack || !x->savedbranch || !x->behind || !x->logupdate) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void undomanager_free(t_undomanager* x)
{
    if (!x)
        return;
    if (x->logupdate)
        qelem_free(x->logupdate);
    x->logupdate = nullptr;
    kiv::editor::undo::log_forget(x, nullptr);
    for (t_linklist** list : {&x->undostack, &x->redostack, &x->savedbranch, &x->behind}) {
        if (*list)
            object_free(*list);
        *list = nullptr;
    }
}

void undomanager_pushundoablecommand(t_undomanager* x, t_undoable_command* c)
{
    if (!x || !c)
        return;
    // A counter read from a file may already stand at the top of the range: it stays there.
    if (x->serialcounter < std::numeric_limits<t_atom_long>::max())
        ++x->serialcounter;
    c->serialnumber = x->serialcounter;
    kiv::editor::undo::log_forget(x, c);
    kiv::editor::undo::route_keep_redo(x);
    linklist_insertindex(x->undostack, c, 0);
    linklist_clear(x->redostack);
    kiv::editor::undo::drop_beyond_levels(x);
    undomanager_scheduleupdate(x);
}

t_atom_long undomanager_setlevels(t_atom_long levels)
{
    const t_atom_long previous = kiv::editor::undo::s_levels;
    kiv::editor::undo::s_levels = levels;
    return previous;
}

t_atom_long undomanager_levels(void)
{
    return kiv::editor::undo::s_levels;
}

t_atom_long undomanager_reachessavedstate(t_undomanager* x)
{
    return x && kiv::editor::undo::saved_route(x).reachable ? 1 : 0;
}

t_kiv_err undomanager_undo(t_undomanager* x)
{
    return x ? kiv::editor::undo::replay(x, x->undostack, x->redostack, x->undodepth, true) : -1;
}

t_kiv_err undomanager_redo(t_undomanager* x)
{
    return x ? kiv::editor::undo::replay(x, x->redostack, x->undostack, x->redodepth, false) : -1;
}

t_kiv_err undomanager_revertchanges(t_undomanager* x)
{
    using namespace kiv::editor::undo;
    const SavedRoute route = saved_route(x);
    if (!route.reachable)
        return KIV_ERR_GENERIC;
    for (t_atom_long i = 0; i < route.undos; ++i)
        undomanager_undo(x);
    for (t_atom_long i = 0; i < route.redos; ++i)
        undomanager_redo(x);
    // Behind the now empty undo stack: undone back to the meeting point, which becomes the state
    // of the empty undo stack.
    if (const t_atom_long n = linklist_getsize(x->behind)) {
        const t_atom_long meet = linklist_getsize(x->savedbranch) ? x->junction : undomanager_patchersavedserial(x);
        while (auto* c = static_cast<t_undoable_command*>(linklist_getindex(x->behind, 0))) {
            linklist_chuckindex(x->behind, 0);
            linklist_append(x->undostack, c);
        }
        for (t_atom_long i = 0; i < n; ++i)
            undomanager_undo(x);
        x->savedserialnumber = meet;
    }
    // From the meeting point along the branch to the saved state.
    linklist_clear(x->redostack);
    if (const t_atom_long n = linklist_getsize(x->savedbranch)) {
        while (auto* c = static_cast<t_undoable_command*>(linklist_getindex(x->savedbranch, 0))) {
            linklist_chuckindex(x->savedbranch, 0);
            linklist_append(x->redostack, c);
        }
        for (t_atom_long i = 0; i < n; ++i)
            undomanager_redo(x);
    }
    linklist_clear(x->redostack);
    undomanager_scheduleupdate(x);
    return KIV_ERR_NONE;
}

t_atom_long undomanager_isreplaying(t_undomanager* x)
{
    return x && (x->undodepth || x->redodepth) ? 1 : 0;
}

t_atom_long undomanager_topserialnumber(t_undomanager* x)
{
    if (!x)
        return 0;
    auto* c = static_cast<t_undoable_command*>(linklist_getindex(x->undostack, 0));
    return c ? c->serialnumber : x->savedserialnumber;
}

t_atom_long undomanager_patchersavedserial(t_undomanager* x)
{
    if (!x)
        return 0;
    t_jpatcher* p = x->owner ? jpatchercontroller_getpatcher(x->owner) : nullptr;
    return p ? p->savedserial : x->savedserialnumber;
}

}
