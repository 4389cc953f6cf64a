// The simple preferences: a dictionary whose table tells a watcher of every stored entry; the
// watcher's queue element writes the whole dictionary once for a burst of stores.
#include "prefs/simpleprefs.h"

#include <atomic>
#include <new>

#include "dictionary/dictionary_internal.h"
#include "kiv/jcolorpopup.h"
#include "kiv/json.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"

namespace {

// The object header comes first, so a pointer to the watcher and a pointer to its ob are
// interchangeable, which the casts in simpleprefs_watcher_new and simpleprefs_init rely on.
struct SimplePrefsWatcher {
    object ob;
    t_qelem* qelem;
    std::atomic<bool> pending;  // a store not yet written
};

t_dictionary* s_simpleprefs = nullptr;
SimplePrefsWatcher* s_simpleprefs_watcher = nullptr;
kivclass* s_simpleprefs_class = nullptr;

template <typename F>
method simpleprefs_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

bool simpleprefs_folder(short* path)
{
    return preferences_path(nullptr, 1, path) == 0 && *path != 0;
}

void simpleprefs_watcher_run(SimplePrefsWatcher* x)
{
    // Cleared before the write, not after: a store arriving during the write marks the watcher
    // again, and that mark must survive for shutdown to see.
    x->pending.store(false);
    simpleprefs_watcher_qfn(nullptr);
}

t_kiv_err simpleprefs_watcher_notify(SimplePrefsWatcher* x, symbol*, symbol* msg, void*, void*)
{
    static symbol* const s_entry_new = gensym("hashtab_entry_new");
    if (msg == s_entry_new) {
        // Marked before queueing. In the other order the element could run in between, and the
        // mark would stay set with no write queued.
        x->pending.store(true);
        qelem_set(x->qelem);
    }
    return 0;
}

// The dictionary's table, made now when it was not made yet.
t_hashtab* simpleprefs_table(t_dictionary* d)
{
    kiv::data::dict_lock lock(d);
    return kiv::data::dictionary_table(d);
}

void simpleprefs_watcher_free(SimplePrefsWatcher* x)
{
    // Detaching needs the table, so the watcher must be freed while s_simpleprefs is still alive.
    // made_table is asked here, since a table that was never made has nothing to detach from.
    if (s_simpleprefs)
        if (t_hashtab* table = kiv::data::made_table(s_simpleprefs))
            object_detach_byptr(x, table);
    qelem_free(x->qelem);
}

void simpleprefs_make_class()
{
    if (s_simpleprefs_class)
        return;
    kivclass* c = class_new("simpleprefs_watcher", nullptr, simpleprefs_method(&simpleprefs_watcher_free), sizeof(SimplePrefsWatcher), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, simpleprefs_method(&simpleprefs_watcher_notify), "notify", atomtype_cant, 0);
    // On failure s_simpleprefs_class stays null, so simpleprefs_watcher_new returns null.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_simpleprefs_class = c;
}

}  // namespace

extern "C" {

t_dictionary* simpleprefs_dictionary(void)
{
    return s_simpleprefs;
}

object* simpleprefs_watcher_new(void)
{
    t_hashtab* table = s_simpleprefs ? simpleprefs_table(s_simpleprefs) : nullptr;
    if (!s_simpleprefs_class || !table)
        return nullptr;
    auto* x = static_cast<SimplePrefsWatcher*>(object_alloc(s_simpleprefs_class));
    if (!x)
        return nullptr;
    // object_alloc runs no C++ constructor, so the atomic is constructed in place.
    new (&x->pending) std::atomic<bool>(false);
    x->qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&simpleprefs_watcher_run));
    // Attached last: a notification uses both pending and qelem, so they must be ready first.
    object_attach_byptr_register(x, table, gensym("nobox"));
    return &x->ob;
}

void simpleprefs_watcher_qfn(void*)
{
    short path = 0;
    if (s_simpleprefs && simpleprefs_folder(&path))
        dictionary_write(s_simpleprefs, SIMPLEPREFS_FILENAME, path);
}

void simpleprefs_init(void)
{
    if (s_simpleprefs)
        return;
    simpleprefs_make_class();
    short path = 0;
    t_dictionary* d = nullptr;
    // A missing folder and a failed read end alike, with d null and an empty dictionary made
    // below.
    if (!simpleprefs_folder(&path) || dictionary_read(SIMPLEPREFS_FILENAME, path, &d) != 0)
        d = nullptr;
    s_simpleprefs = d ? d : dictionary_new();
    if (!s_simpleprefs)
        return;
    // Made after the read, so the entries loaded from the file do not queue a write of their own.
    s_simpleprefs_watcher = reinterpret_cast<SimplePrefsWatcher*>(simpleprefs_watcher_new());
    kiv::patcherview::neighbours().simpleprefs = &simpleprefs_dictionary;
    colorpopup_setsimpleprefs(&simpleprefs_dictionary);
}

void simpleprefs_shutdown(void)
{
    // The getters are withdrawn first, so the neighbours no longer reach the dictionary through
    // them while it is freed.
    kiv::patcherview::neighbours().simpleprefs = nullptr;
    colorpopup_setsimpleprefs(nullptr);
    if (s_simpleprefs_watcher) {
        // A store whose write is still queued is not lost at quit.
        if (s_simpleprefs_watcher->pending.load())
            simpleprefs_watcher_qfn(nullptr);
        // Goes before the dictionary, whose table simpleprefs_watcher_free still has to reach.
        freeobject(s_simpleprefs_watcher);
        s_simpleprefs_watcher = nullptr;
    }
    if (s_simpleprefs) {
        freeobject(s_simpleprefs);
        s_simpleprefs = nullptr;
    }
}

}  // extern "C"
