// Undo, redo and revert, framed like a transaction for the views and the loadbang queue.
#include "controller/controller_internal.h"
#include "kiv/attr.h"
#include "kiv/jloadbang.h"
#include "kiv/jnotify.h"
#include "kiv/jundo.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::editor::controller {
namespace {

// Runs undo, redo and revert between begin_replay and end_replay, so that views get the notices of
// a transaction and loadbangs wait until the replay is over. The first half suspends loadbangs and
// the second resumes them, so the two must stay paired. A view's selection is emptied before any
// command is replayed.
void begin_replay(t_jpatchercontroller* x)
{
    loadbang_suspend();
    report_begin(x);
    if (x->view) {
        object_attr_setvalueof(x->view, gensym("selectedboxes"), 0, nullptr);
        object_attr_setvalueof(x->view, gensym("selectedlines"), 0, nullptr);
    }
}

void end_replay(t_jpatchercontroller* x)
{
    report_end(x);
    jpatchercontroller_endtransaction_loadbang(x);
    jpatcher_updatedirty(x->patcher);
}

}  // namespace
}  // namespace kiv::editor::controller

extern "C" {

void jpatchercontroller_undo_or_redo(t_jpatchercontroller* x, t_atom_long undo)
{
    using namespace kiv::editor::controller;
    if (!x)
        return;
    begin_replay(x);
    if (undo)
        undomanager_undo(x->undomanager);
    else
        undomanager_redo(x->undomanager);
    end_replay(x);
}

t_kiv_err jpatchercontroller_revertchanges(t_jpatchercontroller* x)
{
    using namespace kiv::editor::controller;
    if (!x)
        return -1;
    // Tested before begin_replay, so a refusal keeps the selection and sends no notices.
    if (!undomanager_reachessavedstate(x->undomanager)) {
        object_error(reinterpret_cast<object*>(x), "revert: the saved state can no longer be reached");
        return KIV_ERR_GENERIC;
    }
    begin_replay(x);
    // The result is held until end_replay has run; returning here would leave loadbangs suspended.
    const t_kiv_err err = undomanager_revertchanges(x->undomanager);
    end_replay(x);
    return err;
}

}
