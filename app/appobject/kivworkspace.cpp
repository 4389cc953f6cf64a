/*
 * Keeps a single workspace object, made on first use, which the patchers and patcher views reach
 * through hooks that look it up at call time. Changes to the client list or to the stored
 * dictionaries set a qelem, whose function hands the clients to the on-disk record while recording
 * is on. Restores raise a counter that other code can query, and a possible quit keeps a clone of
 * the data. install_workspace decides from the target flags whether clients are recorded, so it
 * has to run before clients register. A quit task frees the object, and with recording on that
 * deletes the record.
 */
#include "appobject/kivworkspace.h"

#include <cstdio>

#include "appobject/app_object.h"
#include "appobject/workspace_record.h"
#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/hashtab.h"
#include "kiv/jpatcherview.h"
#include "kiv/jwind_list.h"
#include "kiv/jworkspace.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/qelem.h"
#include "kiv/quittask.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

// ob must stay the first member, because the code casts between object* and t_kivworkspace*.
struct t_kivworkspace {
    object ob;
    t_dictionary* data;
    t_linklist* clients;
    t_linklist* others;
    t_qelem* changed;
    t_int32 restorecount;
    // 1 while kivworkspace_restore runs; a restore announced through
    // kivworkspace_set_inside_restore alone leaves it 0.
    char restorekind;
    char mightquit;
    t_dictionary* quitcopy;
};

kivclass* s_class = nullptr;
t_kivworkspace* s_global = nullptr;
// Clients are recorded, and their data kept on disk, only in the editing environment.
bool s_recording = false;

t_kivworkspace* as_workspace(object* w)
{
    return reinterpret_cast<t_kivworkspace*>(w);
}

// The qelem's function; x is the workspace passed to qelem_new. adddata and removedata set the
// qelem whether or not recording is on, so the flag is tested here. The clients alone are handed
// over, not the data dictionaries.
void write_record(void* x)
{
    if (s_recording)
        workspace_record_write(static_cast<t_kivworkspace*>(x)->clients);
}

void* kivworkspace_new()
{
    auto* x = static_cast<t_kivworkspace*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    // The restore fields, mightquit and quitcopy are not assigned here: the code counts on
    // object_alloc returning zeroed memory.
    x->data = dictionary_new();
    x->clients = linklist_new();
    x->others = linklist_new();
    // Clients belong to others, so the lists hold plain references and freeing a list must not
    // free its members.
    for (t_linklist* l : {x->clients, x->others})
        linklist_flags(l, LINKLIST_FLAG_REFERENCE);
    x->changed = qelem_new(x, &write_record);
    return x;
}

void kivworkspace_free(t_kivworkspace* x)
{
    if (x->data)
        object_free(x->data);
    if (x->quitcopy)
        object_free(x->quitcopy);
    // The qelem holds x as its argument, so it goes before the lists that write_record would read.
    if (x->changed)
        qelem_free(x->changed);
    for (t_linklist* l : {x->clients, x->others})
        if (l)
            object_free(l);
    if (x == s_global) {
        s_global = nullptr;
        // A run that ends normally leaves nothing to recover.
        if (s_recording)
            workspace_record_delete();
    }
}

symbol* data_key(symbol* name)
{
    // The name "foo" gives "kivworkspacedata-foo" and a null name "kivworkspacedata-". snprintf
    // stops at 127 characters, which leaves 110 for the name after the 17 of the prefix.
    char key[128];
    std::snprintf(key, sizeof key, "%s-%s", "kivworkspacedata", name ? name->name : "");
    return gensym(key);
}

void shutdown_task(void*)
{
    kivworkspace_shutdown();
}

object* global()
{
    return kivworkspace_getglobal();
}

}  // namespace

object* kivworkspace_getglobal()
{
    using kiv::objects::as_method;
    if (!s_class) {
        s_class = class_new("kivworkspace", as_method(&kivworkspace_new), as_method(&kivworkspace_free),
                            sizeof(t_kivworkspace), nullptr, 0);
        class_register(gensym("nobox"), s_class);
        // Installed along with the class, so an instance made again later does not add a second
        // quit task.
        quittask_install(&shutdown_task, nullptr);
    }
    if (!s_global) {
        // object_new finds the class by its name, so the registration above has to come first.
        s_global = static_cast<t_kivworkspace*>(object_new(gensym("nobox"), gensym("kivworkspace")));
        // The application object only refers to it: the quit task frees it.
        if (s_global && app_object())
            object_obex_storeflags(app_object(), gensym("workspace"), s_global, HASHTAB_FLAG_REFERENCE);
    }
    return reinterpret_cast<object*>(s_global);
}

void kivworkspace_shutdown()
{
    if (t_kivworkspace* x = s_global) {
        // Unhooked from the application object before the free, so that "workspace" does not lead
        // to a dead object.
        if (app_object())
            object_obex_store(app_object(), gensym("workspace"), nullptr);
        // s_global still points at x here: the free method compares the two to decide whether the
        // record is deleted.
        object_free(x);
    }
    s_global = nullptr;
}

// A null workspace gives 0 and leaves *kind untouched. Otherwise *kind is written even outside a
// restore, where it is 0.
t_atom_long kivworkspace_inside_restore(object* w, char* kind)
{
    if (!w)
        return 0;
    if (kind)
        *kind = as_workspace(w)->restorekind;
    return as_workspace(w)->restorecount > 0 ? 1 : 0;
}

// Calls must come in pairs, since any nonzero value adds one and 0 takes one away. After two
// entries and one exit the count is 1, still inside a restore.
void kivworkspace_set_inside_restore(object* w, t_atom_long entering)
{
    if (w)
        as_workspace(w)->restorecount += entering ? 1 : -1;
}

void kivworkspace_setrecording(bool on)
{
    s_recording = on;
}

// Returns 0 even when the client is ignored. One already in the list is not added again and causes
// no new write.
t_kiv_err kivworkspace_addclient(object* w, object* client)
{
    if (!w || !client || !s_recording)
        return 0;
    t_kivworkspace* x = as_workspace(w);
    if (linklist_objptr2index(x->clients, client) < 0) {
        linklist_append(x->clients, client);
        qelem_set(x->changed);
    }
    return 0;
}

void kivworkspace_removeclient(object* w, object* client)
{
    if (!w || !client || !s_recording)
        return;
    t_kivworkspace* x = as_workspace(w);
    // 0 means the client was found and taken out; an unknown client causes no write.
    if (linklist_chuckobject(x->clients, client) == 0)
        qelem_set(x->changed);
}

// Works exactly as the plain removal: the record is still rewritten through the qelem, not before
// this returns.
void kivworkspace_removeclient_sync(object* w, object* client)
{
    kivworkspace_removeclient(w, client);
}

void kivworkspace_notifychange(object* w, object* client)
{
    if (w && client && s_recording && kivworkspace_hasclient(w, client))
        qelem_set(as_workspace(w)->changed);
}

void kivworkspace_restore(object* w, t_dictionary* d, bool restore)
{
    if (!w || !d)
        return;
    t_kivworkspace* x = as_workspace(w);
    // Count and kind are both set before the patcher code runs, so whatever it calls back through
    // the inside_restore hook sees 1 for each.
    kivworkspace_set_inside_restore(w, 1);
    x->restorekind = 1;
    jpatcher_restorefromkivworkspace(d, restore ? 1 : 0);
    x->restorekind = 0;
    kivworkspace_set_inside_restore(w, 0);
}

t_atom_long kivworkspace_hasclient(object* w, object* client)
{
    return w && linklist_objptr2index(as_workspace(w)->clients, client) >= 0 ? 1 : 0;
}

void kivworkspace_notifymightquit(object* w)
{
    if (!w)
        return;
    t_kivworkspace* x = as_workspace(w);
    x->mightquit = 1;
    // A second notice without a cancel in between replaces the earlier clone.
    if (x->quitcopy)
        object_free(x->quitcopy);
    x->quitcopy = dictionary_clone(x->data);
}

void kivworkspace_notifywillquit(object* w)
{
    if (!w)
        return;
    t_kivworkspace* x = as_workspace(w);
    x->mightquit = 0;
    if (x->quitcopy)
        object_free(x->quitcopy);
    // Cleared so that neither the next notice nor the free method frees the copy again. A
    // cancelled quit takes this same path.
    x->quitcopy = nullptr;
}

void kivworkspace_notifyquitcancelled(object* w)
{
    kivworkspace_notifywillquit(w);
}

t_dictionary* kivworkspace_quitcopy(object* w)
{
    return w ? as_workspace(w)->quitcopy : nullptr;
}

void kivworkspace_adddata(object* w, symbol* name, t_dictionary* d)
{
    if (!w || !d)
        return;
    t_kivworkspace* x = as_workspace(w);
    symbol* key = data_key(name);
    // The old entry goes first, so a name holds one dictionary and the newest replaces the former.
    if (dictionary_hasentry(x->data, key))
        dictionary_deleteentry(x->data, key);
    dictionary_appenddictionary(x->data, key, reinterpret_cast<object*>(d));
    qelem_set(x->changed);
}

// Null arguments give -1 and leave *d as it was; after that check *d is cleared, so a failed
// lookup yields null.
t_kiv_err kivworkspace_getdata(object* w, symbol* name, t_dictionary** d)
{
    if (!w || !d)
        return -1;
    *d = nullptr;
    object* found = nullptr;
    const t_kiv_err err = dictionary_getdictionary(as_workspace(w)->data, data_key(name), &found);
    *d = reinterpret_cast<t_dictionary*>(found);
    return err;
}

void kivworkspace_removedata(object* w, symbol* name)
{
    if (!w)
        return;
    dictionary_deleteentry(as_workspace(w)->data, data_key(name));
    qelem_set(as_workspace(w)->changed);
}

void install_workspace()
{
    kivworkspace_setrecording((kiv_target_flags_get() & KIV_TARGET_EDITOR) != 0);
    t_workspace_hooks h{};
    // The lambdas capture nothing, so they convert to plain function pointers. Calling global()
    // inside each one delays making the object until a hook is used.
    h.addclient = [](object* c) { return kivworkspace_addclient(global(), c); };
    h.removeclient = [](object* c) { kivworkspace_removeclient(global(), c); };
    h.hasclient = [](object* c) { return kivworkspace_hasclient(global(), c); };
    h.notifychange = [](object* c) { kivworkspace_notifychange(global(), c); };
    h.inside_restore = [](char* kind) { return kivworkspace_inside_restore(global(), kind); };
    h.set_inside_restore = [](t_atom_long entering) { kivworkspace_set_inside_restore(global(), entering); };
    h.adddata = [](symbol* name, t_dictionary* d) { kivworkspace_adddata(global(), name, d); };
    h.getdata = [](symbol* name, t_dictionary** d) { return kivworkspace_getdata(global(), name, d); };
    h.removedata = [](symbol* name) { kivworkspace_removedata(global(), name); };
    h.untitled_prefix = &jwind_getuntitledprefix;
    h.untitled_inuse = &jwind_setuntitlednum_inuse;
    // Without an application object the program counts as not quitting.
    h.quitting = [] { return app_object() ? object_attr_getlong(app_object(), gensym("quitting")) : t_atom_long{0}; };
    workspace_sethooks(&h);
    auto& n = kiv::patcherview::neighbours();
    n.workspace_removeclient = [](object* patcher) { kivworkspace_removeclient_sync(global(), patcher); };
    n.inside_workspace_restore = [] { return kivworkspace_inside_restore(global(), nullptr) != 0; };
}

}  // namespace kiv::app
