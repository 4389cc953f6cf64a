// The snapshots window's commands and their enablers, and its methods for the toolbar, the
// list box and the autosave state.
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jparamedits.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/object.h"
#include "kiv/snapshotwindow.h"
#include "kiv/symbol.h"
#include "snapshotwindow/snapshotwindow_internal.h"

namespace kiv::editor::snapshots {
namespace {

using kiv::objects::as_method;

// Runs the window's commands from one table, kCommands, which pairs a name with a handler and an
// enabler. add_commands registers the names with the shared run_command and command_enabled, and
// these find the row again by name. Handlers act on the list's selected index, on snapshotobject
// or on the followed patcher's controller. They answer null normally and -1, carried in a pointer,
// when what they need is missing. The methods registered after the commands reuse the same helpers
// and the same window fields.
void* answer(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

// Sends the selected index as one integer atom, inside the snapshot context when asked.
void* send_selected(t_snapshotwindow* x, const char* selector, bool in_context)
{
    // An index of 0 or more also proves that snapshotobject is set, which is why it is used below
    // without a test of its own.
    const t_atom_long index = selected_snapshot(x);
    if (index < 0)
        return answer(-1);
    atom a;
    atom_setlong(&a, index);
    // Taking and deleting a snapshot go through the context; restoring and exporting are sent
    // straight to the object.
    if (in_context)
        send_in_context(x->snapshotobject, selector, 1, &a);
    else
        object_method_typed(x->snapshotobject, sym(selector), 1, &a, nullptr);
    return nullptr;
}

using Handler = void* (*)(t_snapshotwindow*);

void* cmd_closesidebar(t_snapshotwindow* x)
{
    if (x->followed)
        object_method(x->followed, sym("closesidebar"));
    return nullptr;
}

// Gives the rows that exist for their enabler alone a handler to call, so run_command needs no
// null test.
void* cmd_nothing(t_snapshotwindow*)
{
    return nullptr;
}

// The toggle is shared, but just this window checks its selection now; others pick up the change
// at their next check. Going from 1 to 0 with no box selected in the followed view empties the
// list.
void* cmd_patchersnapshots(t_snapshotwindow* x)
{
    t_atom_long* toggle = snapshotwindow_patchersnapshots();
    *toggle = *toggle ? 0 : 1;
    check_selection(x);
    return nullptr;
}

void* cmd_restore(t_snapshotwindow* x)
{
    return send_selected(x, "restore", false);
}

void* cmd_snapshot(t_snapshotwindow* x)
{
    // Taken before the send, so that the snapshot made current below is the one just stored, even
    // if the list's selection moves meanwhile.
    const t_atom_long index = selected_snapshot(x);
    // send_selected answers null when the message was sent, so anything else means there was no
    // selection.
    if (send_selected(x, "snapshot", true) != nullptr)
        return answer(-1);
    object_method(x->snapshotobject, sym("setcurrentsnapshot"), answer(index));
    return nullptr;
}

void* cmd_addsnapshot(t_snapshotwindow* x)
{
    object* o = x->snapshotobject;
    if (!o || !x->list)
        return answer(-1);
    auto* name = static_cast<symbol*>(object_method(o, sym("proposename"), answer(object_attr_getlong(x->list, sym("lastselectedrow")))));
    atom av[2];
    // The first atom is the present count: with three snapshots the message carries 3 and the
    // proposed name.
    atom_setlong(av, ask_long(o, "getnumsnapshots"));
    atom_setsym(av + 1, name ? name : sym(""));
    send_in_context(o, "addsnapshot", 2, av);
    // The add may have freed the window's object or the window itself.
    if (x->snapshotobject == o && x->list)
        object_attr_setlong(x->list, sym("selectedsnapshot"), ask_long(o, "getcurrentsnapshot"));
    return nullptr;
}

// Setting rowtoedit starts the edit in the list. While it is not -1, check_selection leaves the
// list alone as long as the object stays the same.
void* cmd_editsnapshot(t_snapshotwindow* x)
{
    const t_atom_long index = selected_snapshot(x);
    if (index < 0)
        return answer(-1);
    object_attr_setlong(x->list, sym("rowtoedit"), index);
    return nullptr;
}

void* cmd_toggleembed(t_snapshotwindow* x)
{
    const t_atom_long index = selected_snapshot(x);
    if (index < 0)
        return answer(-1);
    atom av[2];
    atom_setlong(av, index);
    // Sends the opposite of the present state: for snapshot 2 that is embedded the atoms are 2 and
    // 0, otherwise 2 and 1.
    atom_setlong(av + 1, ask_long(x->snapshotobject, "getembedsnapshot", answer(index)) ? 0 : 1);
    object_method_typed(x->snapshotobject, sym("setembedsnapshot"), 2, av, nullptr);
    return nullptr;
}

void* cmd_deletesnapshot(t_snapshotwindow* x)
{
    return send_selected(x, "deletesnapshot", true);
}

// Answers -1 without an object. An object that lacks the method is passed over quietly and still
// gives null.
void* send_plain(t_snapshotwindow* x, const char* selector)
{
    if (!x->snapshotobject)
        return answer(-1);
    if (has_method(x->snapshotobject, selector))
        object_method(x->snapshotobject, sym(selector));
    return nullptr;
}

void* cmd_exportall(t_snapshotwindow* x)
{
    return send_plain(x, "exportallsnapshots");
}

void* cmd_export(t_snapshotwindow* x)
{
    return send_selected(x, "exportsnapshot", false);
}

void* cmd_import(t_snapshotwindow* x)
{
    return send_plain(x, "importsnapshots");
}

// This is the controller of the patcher being followed, not of the window's own patcher. A window
// that follows no view gets null, so undo and redo are disabled there.
t_jpatchercontroller* followed_controller(t_snapshotwindow* x)
{
    object* p = x->followed ? static_cast<object*>(object_attr_getobj(x->followed, sym("patcher"))) : nullptr;
    return p ? reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(p)) : nullptr;
}

// A nonzero undo steps back and 0 steps forward.
void* undo_or_redo(t_snapshotwindow* x, t_atom_long undo)
{
    t_jpatchercontroller* c = followed_controller(x);
    if (!c)
        return answer(-1);
    jpatchercontroller_undo_or_redo(c, undo);
    return nullptr;
}

void* cmd_undo(t_snapshotwindow* x)
{
    return undo_or_redo(x, 1);
}

void* cmd_redo(t_snapshotwindow* x)
{
    return undo_or_redo(x, 0);
}

// ---- enablers ----

t_atom_long has_selected(t_snapshotwindow* x)
{
    return selected_snapshot(x) >= 0 ? 1 : 0;
}

t_atom_long always(t_snapshotwindow*)
{
    return 1;
}

// Wants a nonzero answer from "cansnapshot", where selection_candidate accepts a patcher that
// merely has the method. A patcher can therefore be shown while adding is disabled.
t_atom_long can_add(t_snapshotwindow* x)
{
    return x->snapshotobject && x->list && has_method(x->snapshotobject, "cansnapshot") &&
                   object_method(x->snapshotobject, sym("cansnapshot"))
               ? 1
               : 0;
}

t_atom_long has_snapshots(t_snapshotwindow* x)
{
    return x->snapshotobject && ask_long(x->snapshotobject, "getnumsnapshots") > 0 ? 1 : 0;
}

t_atom_long has_object(t_snapshotwindow* x)
{
    return x->snapshotobject ? 1 : 0;
}

// Undo is offered when the latest step belongs to the "snapshotlist" category, so this window
// doesn't take back other edits of the patcher. The test is made here and not in undo_or_redo.
t_atom_long can_undo(t_snapshotwindow* x)
{
    t_jpatchercontroller* c = followed_controller(x);
    return c && jpatchercontroller_canundo(c) && jpatchercontroller_topundocategory(c) == sym("snapshotlist") ? 1 : 0;
}

// Same rule as can_undo, applied to the step that would be redone.
t_atom_long can_redo(t_snapshotwindow* x)
{
    t_jpatchercontroller* c = followed_controller(x);
    return c && jpatchercontroller_canredo(c) && jpatchercontroller_topredocategory(c) == sym("snapshotlist") ? 1 : 0;
}

using Enabler = t_atom_long (*)(t_snapshotwindow*);

// One row of the table. Both function pointers are called without a test, so neither may be null.
struct Command {
    const char* name;
    Handler handler;
    Enabler enabler;
};

// A new row is enough to add a command, as add_commands walks the table. Names must be unique,
// because find_command stops at the first match.
const Command kCommands[] = {
    {"closesidebar", &cmd_closesidebar, &always},
    {"titleenabler", &cmd_nothing, &always},
    {"sidebarpatchersnapshots", &cmd_patchersnapshots, &always},
    {"snapshotwindowrestore", &cmd_restore, &has_selected},
    {"snapshotwindowsnapshot", &cmd_snapshot, &has_selected},
    {"snapshotwindowaddsnapshot", &cmd_addsnapshot, &can_add},
    {"snapshotwindoweditsnapshot", &cmd_editsnapshot, &has_selected},
    {"snapshotwindowtoggleembedsnapshot", &cmd_toggleembed, &has_selected},
    {"snapshotwindowdeletesnapshot", &cmd_deletesnapshot, &has_selected},
    {"exportallsnapshots", &cmd_exportall, &has_snapshots},
    {"exportsnapshot", &cmd_export, &has_selected},
    {"importsnapshots", &cmd_import, &has_object},
    {"autosavesnapshotenabler", &cmd_nothing, &has_object},
    {"undo", &cmd_undo, &can_undo},
    {"redo", &cmd_redo, &can_redo},
};

// Commands share one handler and one enabler that look the command up by name.
const Command* find_command(symbol* name)
{
    // gensym gives equal names the same symbol, so comparing pointers is enough.
    for (const auto& c : kCommands)
        if (sym(c.name) == name)
            return &c;
    return nullptr;
}

// A name that is not in the table answers -1. The last three arguments are not used.
void* run_command(t_snapshotwindow* x, symbol* name, void*, void*, void*)
{
    const Command* c = find_command(name);
    return c ? c->handler(x) : answer(-1);
}

// Unknown names count as disabled.
t_atom_long command_enabled(t_snapshotwindow* x, symbol* name)
{
    const Command* c = find_command(name);
    return c ? c->enabler(x) : 0;
}

void* window_doubleclicked(t_snapshotwindow* x)
{
    return send_selected(x, "restore", false);
}

// Shares the command's handler, so deleting from the list and from the menu take the same path.
void* window_deleteselected(t_snapshotwindow* x)
{
    return cmd_deletesnapshot(x);
}

void* window_getautosave(t_snapshotwindow* x)
{
    // An owner with a snapshot list alone has "autosave" instead: the state then reads 0.
    if (!x->snapshotobject || !object_attr_get(x->snapshotobject, sym("autosavesnapshot")))
        return answer(0);
    return answer(object_attr_getlong(x->snapshotobject, sym("autosavesnapshot")));
}

// With a followed patcher the change goes through its controller and is reduced to 0 or 1; without
// one the attribute receives the number as given. A state of 5 arrives as 1 in the first case and
// as 5 in the second.
void window_setautosave(t_snapshotwindow* x, t_atom_long state)
{
    object* o = x->snapshotobject;
    if (!o || !object_attr_get(o, sym("autosavesnapshot")))
        return;
    if (t_jpatchercontroller* c = followed_controller(x))
        jpatchercontroller_autosavesnapshot(c, o, static_cast<char>(state != 0));
    else
        object_attr_setlong(o, sym("autosavesnapshot"), state);
}

// Hides one command, the patcher toggle, when the object shown is not a patcher or there is none.
// Any other name answers 1.
void* window_toolbarcommandvisible(t_snapshotwindow* x, symbol* command)
{
    const bool patcher = x->snapshotobject && object_classname(x->snapshotobject) == sym("jpatcher");
    return answer(command == sym("sidebarpatchersnapshots") && !patcher ? 0 : 1);
}

// The state is set to 1 whether or not the command is enabled; the enabler's verdict is the return
// value. state may be null.
void* window_updatecommand(t_snapshotwindow* x, symbol* command, t_atom_long* state)
{
    if (state)
        *state = 1;
    return answer(object_commandenabled(x, command));
}

void window_refreshcommands(t_snapshotwindow* x)
{
    if (object* v = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr)
        object_method(v, sym("commandupdate"));
}

}  // namespace

// Must run before the class is registered, which is where snapshotwindow_initclass calls it. The
// class keeps the names, and the shared functions receive the name to tell the commands apart.
void add_commands(kivclass* c)
{
    for (const auto& command : kCommands)
        class_addcommand(c, as_method(&run_command), as_method(&command_enabled), nullptr, command.name);
    class_addmethod(c, as_method(&window_doubleclicked), "doubleclicked", atomtype_cant, 0);
    class_addmethod(c, as_method(&window_deleteselected), "deleteselectedsnapshot", atomtype_cant, 0);
    class_addmethod(c, as_method(&window_getautosave), "getautosavesnapshotstate", atomtype_cant, 0);
    class_addmethod(c, as_method(&window_setautosave), "setautosavesnapshotstate", atomtype_cant, 0);
    class_addmethod(c, as_method(&window_toolbarcommandvisible), "toolbarcommandvisible", atomtype_cant, 0);
    class_addmethod(c, as_method(&window_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addmethod(c, as_method(&window_refreshcommands), "refreshcommands", atomtype_cant, 0);
}

}  // namespace kiv::editor::snapshots
