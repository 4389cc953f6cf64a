// The undo and redo stacks of one patcher: numbering, replay and revert.
#include <limits>

#include "kiv/jpatchercontroller.h"
#include "kiv/jundolog.h"
#include "kiv/qelem.h"
#include "undo/undo_internal.h"

namespace kiv::editor::undo {
namespace {

t_atom_long s_levels = 500;

// Frees the oldest commands beyond the undo levels; the state with an empty undo stack is then
// the state after the last one freed.
void drop_beyond_levels(t_undomanager* x)
{
    while (s_levels > 0 && linklist_getsize(x->undostack) > s_levels) {
        const t_atom_long last = linklist_getsize(x->undostack) - 1;
        auto* c = static_cast<t_undoable_command*>(linklist_getindex(x->undostack, last));
        x->savedserialnumber = c->serialnumber;
        log_forget(x, c);
        linklist_deleteindex(x->undostack, last);
    }
}

bool holds_serial(t_linklist* stack, t_atom_long serial)
{
    for (t_atom_long i = 0, n = linklist_getsize(stack); i < n; ++i)
        if (static_cast<t_undoable_command*>(linklist_getindex(stack, i))->serialnumber == serial)
            return true;
    return false;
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
    x->logupdate = qelem_new(x, [](void* m) { undomanager_doupdatelogfile(static_cast<t_undomanager*>(m)); });
    if (!x->undostack || !x->redostack || !x->logupdate) {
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
    if (x->undostack)
        object_free(x->undostack);
    if (x->redostack)
        object_free(x->redostack);
    x->undostack = x->redostack = nullptr;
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
    using namespace kiv::editor::undo;
    if (!x)
        return 0;
    const t_atom_long saved = undomanager_patchersavedserial(x);
    return saved == x->savedserialnumber || holds_serial(x->undostack, saved) || holds_serial(x->redostack, saved);
}

t_kiv_err undomanager_undo(t_undomanager* x)
{
    return x ? kiv::editor::undo::replay(x, x->undostack, x->redostack, x->undodepth, true) : -1;
}

t_kiv_err undomanager_redo(t_undomanager* x)
{
    return x ? kiv::editor::undo::replay(x, x->redostack, x->undostack, x->redodepth, false) : -1;
}

void undomanager_revertchanges(t_undomanager* x)
{
    if (!x)
        return;
    t_atom_long saved = undomanager_patchersavedserial(x);
    for (;;) {
        auto* c = static_cast<t_undoable_command*>(linklist_getindex(x->undostack, 0));
        if (!c || c->serialnumber == saved)
            break;
        undomanager_undo(x);
    }
    linklist_clear(x->redostack);
    undomanager_scheduleupdate(x);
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
