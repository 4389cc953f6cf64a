// The cache folder and its index, kept in memory from first use to quit and written at every use.
#include "cache/kivcache.h"

#include <cstring>

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileinfo.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/quittask.h"
#include "kiv/sched.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"

namespace {

// Keeps one index dictionary in memory, keyed by cached file name, with the time of last use and
// optionally the source's path and date. The exported functions call cache_init first, which finds
// the folder and loads the index; after a failure the next call tries again. A check compares the
// source as it is now with the entry, while a recorded use changes the entry, writes the index and
// starts the clock, which leads to a further write through the queue element. A quit task frees
// the objects and resets the state.
constexpr const char* kCacheFolder = "Cache";
constexpr const char* kIndexFile = "cacheinfo.json";

// Owns the clock whose run sets the queue element that writes the index on the main thread.
struct t_kivcache {
    object ob;
    t_clock* clock;
    t_qelem* write;
};

// initialised turns true once folder and index are both set. The owner can exist before that, as a
// failed cache_init keeps it for the next attempt.
struct CacheState {
    bool initialised = false;
    short folder = 0;
    t_dictionary* index = nullptr;
    t_kivcache* owner = nullptr;
};

CacheState& cache_state()
{
    static CacheState s;
    return s;
}

void write_index()
{
    CacheState& s = cache_state();
    if (s.initialised)
        dictionary_write(s.index, kIndexFile, s.folder);
}

void kivcache_write(t_kivcache*)
{
    write_index();
}

void kivcache_tick(t_kivcache* x)
{
    qelem_set(x->write);
}

void kivcache_free(t_kivcache* x)
{
    // The clock goes first, because its run would set the queue element.
    object_free(x->clock);
    qelem_free(x->write);
}

template <typename F>
method cache_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

kivclass* kivcache_class()
{
    static kivclass* c = nullptr;
    // Makes the class anew when "nobox" no longer holds the very class that the static pointer
    // names.
    if (!c || class_getifloaded(gensym("nobox"), gensym("kivcache")) != c) {
        c = class_new("kivcache", nullptr, cache_method(&kivcache_free), sizeof(t_kivcache), nullptr, 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}

void cache_reset(void*)
{
    CacheState& s = cache_state();
    // Frees the owner before the index, so neither clock nor queue element is left to write an
    // index that is gone. The reset state lets a later cache_init start from nothing.
    if (s.owner)
        object_free(s.owner);
    if (s.index)
        object_free(s.index);
    s = CacheState{};
}

void cache_init()
{
    CacheState& s = cache_state();
    if (s.initialised)
        return;
    // The quit task is installed together with the owner, so repeated attempts after a folder
    // failure do not install it twice.
    if (!s.owner) {
        s.owner = static_cast<t_kivcache*>(object_alloc(kivcache_class()));
        if (!s.owner)
            return;
        s.owner->clock = clock_new(s.owner, cache_method(&kivcache_tick));
        s.owner->write = qelem_new(s.owner, reinterpret_cast<t_qelem_fn>(&kivcache_write));
        quittask_install(&cache_reset, nullptr);
    }
    short settings = 0;
    short folder = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings || path_createfolder(settings, kCacheFolder, &folder) != 0)
        return;
    t_dictionary* index = nullptr;
    // A missing or unreadable index is no error: an empty one takes its place, and the next
    // recorded use writes it to the file.
    if (!path_exists(folder, kIndexFile) || dictionary_read(kIndexFile, folder, &index) != 0 || !index)
        index = dictionary_new();
    s.folder = folder;
    s.index = index;
    s.initialised = true;
}

// kivcache_usefile changes the returned dictionary without appending it again, so this must be the
// index's own entry and not a copy.
t_dictionary* cache_entry_of(const char* name)
{
    CacheState& s = cache_state();
    object* e = nullptr;
    if (!s.index || !name || !dictionary_entryisdictionary(s.index, gensym(name)) ||
        dictionary_getdictionary(s.index, gensym(name), &e) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(e);
}

}  // namespace

extern "C" {

short kivcache_getpath(void)
{
    cache_init();
    return cache_state().folder;
}

long kivcache_checkfile(const char* cachedname, short sourcepath, const char* sourcename)
{
    cache_init();
    t_dictionary* e = cache_entry_of(cachedname);
    if (!e)
        return 0;
    if (!sourcepath)
        return 1;
    t_atom_long modified = 0;
    const char* recorded = nullptr;
    t_ptr_uint date = 0;
    char full[MAX_PATH_CHARS] = "";
    // Dates are compared for equality, not order: with 1000 recorded, a source now dated 900 fails
    // just as one dated 1100 does. An entry recorded without a source has no "modified" value and
    // fails too.
    if (!sourcename || dictionary_getlong(e, gensym("modified"), &modified) != 0 ||
        dictionary_getstring(e, gensym("path"), &recorded) != 0 || !recorded ||
        path_getfilemoddate(sourcename, sourcepath, &date) != 0 || static_cast<t_atom_long>(date) != modified ||
        path_topathname(sourcepath, sourcename, full) != 0)
        return 0;
    return std::strcmp(full, recorded) == 0 ? 1 : 0;
}

void kivcache_usefile(const char* cachedname, short sourcepath, const char* sourcename)
{
    cache_init();
    CacheState& s = cache_state();
    if (!s.initialised || !cachedname)
        return;
    t_dictionary* e = cache_entry_of(cachedname);
    const bool added = !e;
    if (added)
        e = dictionary_new();
    dictionary_appendlong(e, gensym("last_accessed"), systime_seconds_local());
    // A use without a source leaves the path and date of an earlier use in the entry.
    if (sourcepath && sourcename) {
        char full[MAX_PATH_CHARS] = "";
        t_ptr_uint date = 0;
        if (path_topathname(sourcepath, sourcename, full) == 0)
            dictionary_appendstring(e, gensym("path"), full);
        if (path_getfilemoddate(sourcename, sourcepath, &date) == 0)
            dictionary_appendlong(e, gensym("modified"), static_cast<t_atom_long>(date));
    }
    if (added)
        dictionary_appenddictionary(s.index, gensym(cachedname), reinterpret_cast<object*>(e));
    write_index();
    clock_delay(s.owner->clock, 0);
}

}  // extern "C"
