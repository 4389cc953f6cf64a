// The preferences file: read at start-up onto the application object, written after every
// change of a saved attribute (through a watcher's queue element, so a burst of changes writes
// once) and at quit; the clients told of each load and save.
#include "prefs/preferences.h"

#include <atomic>
#include <cstring>
#include <new>
#include <mutex>
#include <vector>

#include "appobject/app_object.h"
#include "prefs/preference_tables.h"
#include "prefs/preferences_file.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/core.h"
#include "kiv/json.h"
#include "kiv/obex.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

struct Watcher {
    object ob;
    t_qelem* qelem;
    std::atomic<bool> pending;  // a change not yet written
};

// Module state, main thread only.
t_dictionary* s_read = nullptr;      // the whole file read at start-up
t_dictionary* s_readprefs = nullptr; // its "preferences" sub-dictionary (owned by s_read)
std::vector<preferences_client_fn>* s_clients = nullptr;
Watcher* s_watcher = nullptr;
kivclass* s_watcher_class = nullptr;
std::once_flag s_watcher_once;

template <typename F>
method store_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

object* app()
{
    return kiv::app::app_object();
}

bool settings_folder(short* path)
{
    return preferences_path(nullptr, 1, path) == 0 && *path != 0;
}

void tell_clients(long event, short path)
{
    if (!s_clients)
        return;
    // A client may add clients: walk a copy.
    const std::vector<preferences_client_fn> clients = *s_clients;
    for (preferences_client_fn fn : clients)
        fn(event, path);
}

void watcher_update(Watcher* x)
{
    x->pending.store(false);
    preferences_savenow();
}

t_kiv_err watcher_notify(Watcher* x, symbol*, symbol* msg, void*, void* data)
{
    static symbol* const s_modified = gensym("attr_modified");
    if (msg == s_modified && data && object_attr_getlong(data, gensym("save")) != 0) {
        x->pending.store(true);
        qelem_set(x->qelem);
    }
    return 0;
}

void watcher_free(Watcher* x)
{
    if (object* kiv = app())
        object_detach_byptr(x, kiv);
    qelem_free(x->qelem);
}

void make_watcher_class()
{
    kivclass* c = class_new("preferences_watcher", nullptr, store_method(&watcher_free), sizeof(Watcher), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, store_method(&watcher_notify), "notify", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_watcher_class = c;
}

Watcher* watcher_new()
{
    std::call_once(s_watcher_once, make_watcher_class);
    object* kiv = app();
    if (!s_watcher_class || !kiv)
        return nullptr;
    auto* x = static_cast<Watcher*>(object_alloc(s_watcher_class));
    if (!x)
        return nullptr;
    new (&x->pending) std::atomic<bool>(false);
    x->qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&watcher_update));
    object_attach_byptr_register(x, kiv, gensym("nobox"));
    return x;
}

// The dictionary read is kept for the process: the class of "kiv", which holds its dictionary
// values, outlives every start.
void forget_read()
{
    kiv::app::keep_read_dictionary(s_read);
    s_read = nullptr;
    s_readprefs = nullptr;
}

}  // namespace

extern "C" {

t_kiv_err preferences_restore(object* x, const char* filename, const char* key, short path, t_dictionary** d,
                              t_dictionary** sub)
{
    return kiv::app::restore_attributes(x, x && x == app(), filename, key, path, d, sub);
}

t_kiv_err preferences_savetohandle(object* x, const char* key, t_handle* h, long flags)
{
    if (!h)
        return -1;
    *h = nullptr;
    t_dictionary* outer = x && key ? kiv::app::render_attributes(x, key, flags) : nullptr;
    if (!outer)
        return -1;
    const t_kiv_err err = dictionary_serializeblob(outer, h);
    freeobject(outer);
    return err;
}

void preferences_savenow(void)
{
    short path = 0;
    object* kiv = app();
    if (!kiv || !settings_folder(&path))
        return;
    // Written beside the file and renamed over it; a failure is posted and keeps the old file.
    if (t_dictionary* outer = kiv::app::render_attributes(kiv, "preferences", 0)) {
        dictionary_write(outer, PREFERENCES_FILENAME, path);
        freeobject(outer);
    }
    tell_clients(2, path);
}

void preferences_preload(void)
{
    short path = 0;
    if (!settings_folder(&path))
        return;
    t_dictionary* d = nullptr;
    if (dictionary_read(PREFERENCES_FILENAME, path, &d) != 0 || !d)
        return;
    // The one early setting, the web view's remote-debugging port, has no web view to reach.
    freeobject(d);
}

void preferences_startup(void)
{
    short path = 0;
    object* kiv = app();
    if (!kiv || !settings_folder(&path))
        return;
    forget_read();
    if (preferences_restore(kiv, PREFERENCES_FILENAME, "preferences", path, &s_read, &s_readprefs) != 0)
        preferences_defaults();
    tell_clients(1, path);
    if (!s_watcher)
        s_watcher = watcher_new();
}

void preferences_shutdown(void)
{
    bool pending = false;
    if (s_watcher) {
        pending = s_watcher->pending.load();
        freeobject(s_watcher);
        s_watcher = nullptr;
    }
    // The plug-in edition leaves the file to the host's session, but for a change made while
    // running whose write was still queued.
    if (!(kiv_target_flags_get() & 8) || pending)
        preferences_savenow();
    forget_read();
    delete s_clients;
    s_clients = nullptr;
    // A later start in this process begins from the initial values.
    kiv::app::reset_preference_state();
}

void preferences_addclient(preferences_client_fn fn)
{
    if (!fn)
        return;
    if (!s_clients)
        s_clients = new std::vector<preferences_client_fn>;
    s_clients->push_back(fn);
}

t_kiv_err preferences_getatomforkey(symbol* key, atom* value)
{
    if (!s_readprefs)
        return -1;
    return dictionary_getatom(s_readprefs, key, value);
}

t_kiv_err preferences_writedictionary(t_dictionary* d, const char* filename)
{
    short path = 0;
    if (const short err = preferences_path(nullptr, 1, &path))
        return err;
    return dictionary_write(d, filename, path);
}

t_kiv_err preferences_readdictionary(const char* filename, t_dictionary** d)
{
    short path = 0;
    if (const short err = preferences_path(nullptr, 1, &path))
        return err;
    return dictionary_read(filename, path, d);
}

t_atom_long preferences_getlong(const char* name)
{
    return app() && name ? object_attr_getlong(app(), gensym(name)) : 0;
}

void preferences_setlong(const char* name, t_atom_long value)
{
    if (app() && name)
        object_attr_setlong(app(), gensym(name), value);
}

char preferences_getchar(const char* name)
{
    return app() && name ? object_attr_getchar(app(), gensym(name)) : 0;
}

void preferences_setchar(const char* name, char value)
{
    if (app() && name)
        object_attr_setchar(app(), gensym(name), value);
}

void preferences_getatoms(const char* name, long* ac, atom** av)
{
    if (ac)
        *ac = 0;
    if (av)
        *av = nullptr;
    t_atom_long count = 0;
    if (app() && name && ac && av && object_attr_getvalueof(app(), gensym(name), &count, av) == 0)
        *ac = static_cast<long>(count);
}

void preferences_setatoms(const char* name, long ac, atom* av)
{
    if (app() && name)
        object_attr_setvalueof(app(), gensym(name), ac, av);
}

}  // extern "C"
