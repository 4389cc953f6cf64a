// The view as a client: its own attribute changes, transactions of the patcher's controller
// and the console's updates; and the queued command update.
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/registry.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Turns notices that reach a view into toolbar and menu refreshes. view_notify picks the branch by
// message, and the branches for transactions, selection changes and console updates end in
// patcherview_commandupdate when something visible may have changed. That call only sets a queue
// element; patcherview_docommandupdate holds the refresh itself. A view without a frame of its own
// works on the frame of its root view, which root_view finds through the holder. The two remaining
// branches drop references to objects that are going away.
void transaction(t_patcherview* x, bool ended)
{
    PatcherFrame* frame = frame_or_root_frame(x);
    if (!frame)
        return;
    frame->updateToolbarTimers();
    if (ended)
        patcherview_commandupdate(reinterpret_cast<object*>(x));
}

// rows is a count or a code: -1 sets the error flag and -2 the warning flag. Both codes differ
// from 0, so kivwindowrows becomes true for them as well.
void console_updated(t_patcherview* x, t_atom_long rows)
{
    // The old state has to be read here, because the three assignments below overwrite it.
    const bool had_flag = x->kivwindowerror || x->kivwindowwarning;
    const char had_rows = x->kivwindowrows;
    x->kivwindowrows = rows != 0;
    x->kivwindowerror = rows == -1;
    x->kivwindowwarning = rows == -2;
    // Going from 5 rows to 6 compares true with true and queues nothing, while -1 and -2 queue an
    // update even when repeated.
    if (x->kivwindowrows != had_rows || rows == -1 || rows == -2 || (rows == 0 && had_flag))
        patcherview_commandupdate(reinterpret_cast<object*>(x));
}

}  // namespace

t_kiv_err view_notify(t_patcherview* x, symbol*, symbol* msg, void* sender, void* data)
{
    // gensym gives one symbol per name, so the messages can be compared by pointer and each name
    // is looked up once per run of the program.
    static symbol* s_free = gensym("free");
    static symbol* s_begin = gensym("begintransaction");
    static symbol* s_end = gensym("endtransaction");
    static symbol* s_modified = gensym("attr_modified");
    static symbol* s_console = gensym("kivwindow_updated");
    static symbol* s_getname = gensym("getname");
    static symbol* s_selectedboxes = gensym("selectedboxes");
    static symbol* s_selectedlines = gensym("selectedlines");
    static symbol* s_willfree = gensym("willfree");
    if (msg == s_free) {
        object_detach_byptr(x, sender);
    } else if (msg == s_willfree) {
        // A view in another window's drawer holds that window's holder until the host goes.
        auto* host = static_cast<t_patcherview*>(sender);
        // The class test stands before host->holder in the condition, since only a view may be
        // read as one. A view that owns its holder keeps it; a borrowed pointer is cleared, after
        // which root_view answers x itself.
        if (sender != x && object_class(static_cast<object*>(sender)) == view_class() && !x->ownsholder &&
            x->holder && x->holder == host->holder)
            x->holder = nullptr;
    } else if (msg == s_begin || msg == s_end) {
        transaction(x, msg == s_end);
    } else if (msg == s_modified) {
        // data is the changed attribute here. Without it name stays null and matches neither
        // selection attribute.
        auto name = data ? static_cast<symbol*>(object_method(data, s_getname)) : nullptr;
        if (name == s_selectedboxes || name == s_selectedlines)
            patcherview_commandupdate(reinterpret_cast<object*>(x));
    } else if (msg == s_console) {
        // For this message data carries the number itself, not an address.
        console_updated(x, reinterpret_cast<t_atom_long>(data));
    }
    return 0;
}

// Answers x itself when the holder is missing, is no longer good, lacks "assoc" or is associated
// with something other than a view. The result is therefore not null for a valid x.
t_patcherview* root_view(t_patcherview* x)
{
    static symbol* s_assoc = gensym("assoc");
    if (!x->holder || object_isnogood(x->holder) || !object_attr_get(x->holder, s_assoc))
        return x;
    auto assoc = static_cast<object*>(object_attr_getobj(x->holder, s_assoc));
    return assoc && object_class(assoc) == view_class() ? reinterpret_cast<t_patcherview*>(assoc) : x;
}

PatcherFrame* frame_or_root_frame(t_patcherview* x)
{
    // May still be null, when neither view has a frame; callers have to test it.
    return x->patcherframe ? x->patcherframe : root_view(x)->patcherframe;
}

void touch(t_patcherview* x, const char* attribute)
{
    object_attr_touch(x, gensym(attribute));
}

}  // namespace kiv::patcherview

extern "C" {

void patcherview_commandupdate(object* view)
{
    auto x = reinterpret_cast<t_patcherview*>(view);
    // Setting an element that is already set adds no second run, so a burst of notices costs one
    // refresh.
    if (x && x->commandupdate)
        sysqelem_set(x->commandupdate);
}

void patcherview_docommandupdate(object* view)
{
    auto x = reinterpret_cast<t_patcherview*>(view);
    if (!x)
        return;
    if (kiv::patcherview::PatcherFrame* frame = kiv::patcherview::frame_or_root_frame(x))
        frame->updateToolbars();
    // The menus are updated even when no frame was found, and the hook may be absent.
    if (auto update = kiv::patcherview::neighbours().update_system_menus)
        update();
}

}
