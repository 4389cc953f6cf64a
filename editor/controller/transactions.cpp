// Transactions: begin, end, cancel and rename, and merging a quick repeat into the last command.
#include <cstring>

#include "controller/controller_internal.h"
#include "kiv/jelementtexts.h"
#include "kiv/jloadbang.h"
#include "kiv/jnotify.h"
#include "kiv/symbol.h"
#include "kiv/systimer.h"
#include "undo/undo_internal.h"

namespace kiv::editor::controller {
namespace {

constexpr double kCoalesceWindowMs = 200.0;

clock_fn s_clock = &systimer_gettime;

t_undoable_command* top_undo(t_jpatchercontroller* x)
{
    return x->undomanager ? static_cast<t_undoable_command*>(linklist_getindex(x->undomanager->undostack, 0))
                          : nullptr;
}

// Takes the last command off the stack to go on recording into it, keeping a copy of it as it
// was so that a cancel can put it back unchanged.
bool merge_into_last(t_jpatchercontroller* x, const char* name)
{
    t_undoable_command* last = top_undo(x);
    if (!last || !name || !last->name || std::strcmp(last->name, name) != 0 ||
        !(now() < x->lastendtime + kCoalesceWindowMs))
        return false;
    t_undoable_command* before = undoable_command_clone(last);
    if (!before)
        return false;
    linklist_chuckindex(x->undomanager->undostack, 0);
    x->current = last;
    x->merged = before;
    return true;
}

// Cancel of a merged transaction: back to the state after the committed command, which goes
// back on the stack as it was. The controller has no open command by then, so the replayed
// edits record nothing.
void restore_merged(t_jpatchercontroller* x, t_undoable_command* c, t_undoable_command* before, char runundo)
{
    if (runundo && x->undomanager) {
        {
            kiv::editor::undo::DepthGuard raised(x->undomanager->undodepth);
            kiv::editor::undo::invoke_all(c->undolist);
        }
        kiv::editor::undo::DepthGuard raised(x->undomanager->redodepth);
        kiv::editor::undo::invoke_all(before->dolist);
    }
    kiv::editor::undo::log_forget(x->undomanager, before);
    linklist_insertindex(x->undomanager->undostack, before, 0);
}

}  // namespace

double now()
{
    return s_clock();
}

clock_fn set_clock(clock_fn fn)
{
    clock_fn previous = s_clock;
    s_clock = fn ? fn : &systimer_gettime;
    return previous;
}

void report_begin(t_jpatchercontroller* x)
{
    jpatcher_notifybegintransaction(x->patcher, x->view);
}

void report_end(t_jpatchercontroller* x)
{
    jpatcher_notifyendtransaction(x->patcher, x->view);
}

}  // namespace kiv::editor::controller

extern "C" {

t_kiv_err jpatchercontroller_begintransaction(t_jpatchercontroller* x, const char* name)
{
    using namespace kiv::editor::controller;
    if (!x)
        return -1;
    if (x->current) {
        ++x->nesting;
        return 0;
    }
    if (x->coalesce)
        merge_into_last(x, name);
    x->coalesce = 0;
    if (!x->current)
        x->current = undoable_command_new(name);
    if (!x->current)
        return -1;
    x->nesting = 1;
    loadbang_suspend();
    report_begin(x);
    return 0;
}

t_kiv_err jpatchercontroller_endtransaction(t_jpatchercontroller* x)
{
    using namespace kiv::editor::controller;
    if (!x || x->nesting <= 0)
        return -1;
    if (--x->nesting > 0)
        return 0;
    t_undoable_command* c = x->current;
    t_undoable_command* merged = x->merged;
    x->current = nullptr;
    x->merged = nullptr;
    if (c && linklist_getsize(c->dolist) > 0) {
        undoable_command_releasematchtables(c);
        // The command as it was before the merge still leads to the state it reached: it goes on
        // the redo stack as if undone, where the push keeps it when the saved state lies that way
        // and frees it otherwise.
        if (merged && x->undomanager) {
            kiv::editor::undo::log_forget(x->undomanager, merged);
            linklist_insertindex(x->undomanager->redostack, merged, 0);
            merged = nullptr;
        }
        undomanager_pushundoablecommand(x->undomanager, c);
        x->lastendtime = now();
        jpatcher_updatedirty(x->patcher);
    } else if (c) {
        object_free(c);
    }
    if (merged)
        object_free(merged);
    report_end(x);
    jpatchercontroller_endtransaction_loadbang(x);
    return 0;
}

t_kiv_err jpatchercontroller_canceltransaction(t_jpatchercontroller* x, char runundo)
{
    using namespace kiv::editor::controller;
    if (!x || !x->current)
        return -1;
    if (--x->nesting > 0)
        return 0;
    // The command is taken off the controller before its undo list runs: the replayed edits
    // would otherwise record into the list being run.
    t_undoable_command* c = x->current;
    t_undoable_command* merged = x->merged;
    x->current = nullptr;
    x->merged = nullptr;
    x->nesting = 0;
    if (merged) {
        restore_merged(x, c, merged, runundo);
    } else if (runundo && x->undomanager) {
        kiv::editor::undo::DepthGuard raised(x->undomanager->undodepth);
        kiv::editor::undo::invoke_all(c->undolist);
    }
    object_free(c);
    report_end(x);
    jpatchercontroller_endtransaction_loadbang(x);
    return 0;
}

t_atom_long jpatchercontroller_insidetransaction(t_jpatchercontroller* x)
{
    return x && x->current ? 1 : 0;
}

symbol* jpatchercontroller_gettransactionname(t_jpatchercontroller* x)
{
    return gensym(x && x->current && x->current->name ? x->current->name : "");
}

t_kiv_err jpatchercontroller_renametransaction_localized(t_jpatchercontroller* x, symbol* key)
{
    if (!x || !x->current)
        return -1;
    const char* text = key ? key->name : "";
    if (key)
        localize_lookupstring(gensym("transactions"), key, &text);
    undoable_command_setname(x->current, text);
    return 0;
}

void jpatchercontroller_coalesce_next_transaction(t_jpatchercontroller* x)
{
    if (x)
        x->coalesce = 1;
}

void jpatchercontroller_setautoeditnextbox(t_jpatchercontroller* x)
{
    if (x)
        x->autoeditnextbox = 1;
}

void jpatchercontroller_setpatcherview(t_jpatchercontroller* x, object* view)
{
    if (x)
        x->view = view;
}

}
