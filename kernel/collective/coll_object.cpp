// The collective object: its class, the list of open collectives, volumes, entries, and
// reference counting with the delayed close of collectives made from data.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "collective/coll_internal.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

using namespace kiv::collective;

namespace kiv::collective {
bool live(t_xpcoll* x);
}

namespace {

kivclass* s_class = nullptr;
std::once_flag s_class_once;
short s_next_volume = XPCOLL_FIRST_VOLUME;

bool volume_in_use(short v)
{
    const auto& list = open_list();
    return std::any_of(list.begin(), list.end(), [v](t_xpcoll* x) { return x->volume == v; });
}

// The next free volume; after the largest id the count starts again at the first, passing
// over volumes still in use. 0 when every one is taken.
short next_volume()
{
    for (long tries = 0; tries < 0x7FFF; ++tries) {
        const short v = s_next_volume;
        s_next_volume = v == 0x7FFF ? XPCOLL_FIRST_VOLUME : short(v + 1);
        if (!volume_in_use(v))
            return v;
    }
    return 0;
}

void xpcoll_latefree(t_xpcoll* x)
{
    if (x->refcount <= 0)
        xpcoll_free(x);
}

// Collectives freed by their owner while references (open entry handles) remained: no longer
// found, kept until the last reference goes.
std::vector<t_xpcoll*>& released_list()
{
    static std::vector<t_xpcoll*> list;
    return list;
}

bool erase_from(std::vector<t_xpcoll*>& list, t_xpcoll* x)
{
    const auto it = std::find(list.begin(), list.end(), x);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

void xpcoll_objfree(t_xpcoll* x)
{
    erase_from(open_list(), x);
    erase_from(released_list(), x);
    if (x->closeclock)
        freeobject(reinterpret_cast<object*>(x->closeclock));
    x->closeclock = nullptr;
    discard_write(x);
    if (x->entries) {
        for (t_xpcentry* e : *x->entries)
            sysmem_freeptr(e);
        delete x->entries;
        x->entries = nullptr;
    }
    if (x->file) {
        // Closing must not tell the collective it is being freed.
        sysfile_setobject(x->file, nullptr);
        sysfile_close(x->file);
        x->file = nullptr;
    }
    delete x->tempcache;
    x->tempcache = nullptr;
    delete_instance_tempfolder(x->tempfolder);
    x->tempfolder = 0;
}

kivclass* collective_class()
{
    std::call_once(s_class_once, [] {
        using kiv::objects::as_method;
        kivclass* c = class_new("xpcoll", nullptr, as_method(&xpcoll_objfree), sizeof(t_xpcoll), nullptr, 0);
        if (!c)
            return;
        class_addmethod(c, as_method(&xpcoll_reference), "fopen", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_dereference), "fclose", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_initmerge), "initmerge", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_numunresolvedconflicts), "numunresolvedconflicts", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_numconflicts), "numconflicts", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_nummergeaction), "nummergeaction", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_nummergeactionusedisk), "nummergeactionusedisk", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_nummergeactionusecollective), "nummergeactionusecollective",
                        atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_merge), "merge", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_haslowpriority), "haslowpriority", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_renameentry), "renameentry", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_getentryflags), "getentryflags", atomtype_cant, 0);
        class_addmethod(c, as_method(&xpcoll_setentryflags), "setentryflags", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        s_class = c;
    });
    return s_class;
}

}  // namespace

namespace kiv::collective {

// Whether the collective is still open: a release that comes after the collective was freed
// must not touch it.
bool live(t_xpcoll* x)
{
    const auto& list = open_list();
    return x && std::find(list.begin(), list.end(), x) != list.end();
}

BusyScope::BusyScope(t_xpcoll* x) : x_(x)
{
    ++x_->busy;
}

BusyScope::~BusyScope()
{
    if (--x_->busy == 0 && x_->free_pending)
        xpcoll_free(x_);
}

std::vector<t_xpcoll*>& open_list()
{
    static std::vector<t_xpcoll*> list;
    return list;
}

void set_next_volume(short volume)
{
    s_next_volume = volume;
}

t_xpcoll* make_record(symbol* name, short path, t_filehandle file, bool volume)
{
    kivclass* c = collective_class();
    auto* x = c ? static_cast<t_xpcoll*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->entries = new (std::nothrow) std::vector<t_xpcentry*>();
    if (!x->entries) {
        freeobject(&x->ob);
        return nullptr;
    }
    x->name = name ? name : gensym("");
    x->path = path;
    x->file = file;
    x->volume = volume ? next_volume() : 0;
    x->conflicts_stale = 1;
    open_list().push_back(x);
    x->tempfolder = make_instance_tempfolder(x->name);
    return x;
}

}  // namespace kiv::collective

extern "C" {

t_xpcentry* xpcoll_newentry(t_xpcoll* x)
{
    if (!x || !x->entries)
        return nullptr;
    auto* e = reinterpret_cast<t_xpcentry*>(sysmem_newptrclear(sizeof(t_xpcentry)));
    if (!e)
        return nullptr;
    e->coll = x;
    e->reserved = gensym("");
    e->mergeaction = 2;
    x->entries->push_back(e);
    return e;
}

void xpcentry_setname(t_xpcentry* e, const char* name)
{
    if (!e || !name)
        return;
    e->filename = gensym(name);
    std::string lowered(name);
    lower_string(lowered.data());
    e->key = gensym(lowered.c_str());
}

t_xpcentry** xpcoll_getentries(t_xpcoll* x, long* count)
{
    if (count)
        *count = x && x->entries ? static_cast<long>(x->entries->size()) : 0;
    return x && x->entries && !x->entries->empty() ? x->entries->data() : nullptr;
}

void xpcoll_setsearchflags(t_xpcoll* x, int64_t flags)
{
    if (x)
        x->searchflags = flags;
}

void xpcoll_reference(t_xpcoll* x)
{
    if (!live(x))
        return;
    ++x->refcount;
    if (x->closeclock)
        clock_unset(x->closeclock);
}

void xpcoll_dereference(t_xpcoll* x)
{
    const auto& released = released_list();
    if (x && std::find(released.begin(), released.end(), x) != released.end()) {
        if (--x->refcount <= 0 && !x->freeing) {
            x->freeing = true;
            freeobject(&x->ob);
        }
        return;
    }
    if (!live(x) || x->freeing)
        return;
    if (x->refcount > 1 || x->busy) {
        if (x->refcount > 0)
            --x->refcount;
        return;
    }
    // The last reference, or the owner closing a collective nobody references.
    x->refcount = 0;
    if (x->closeclock)
        clock_fdelay(x->closeclock, kLateFreeDelay);
    else
        xpcoll_free(x);
}

void xpcoll_free(t_xpcoll* x)
{
    if (live(x) && x->busy) {
        x->free_pending = true;
        return;
    }
    if (live(x) && !x->freeing) {
        // Open entry handles read the collective's file and tell it when they close: it leaves
        // the open list now and goes with the last of them.
        if (x->refcount > 0) {
            erase_from(open_list(), x);
            released_list().push_back(x);
            return;
        }
        x->freeing = true;
        freeobject(&x->ob);
    }
}

void xpcoll_close(void) {}

t_xpcoll* xpcoll_fromvolid(short volume)
{
    if (volume <= 0)
        return nullptr;
    for (t_xpcoll* x : open_list())
        if (x->volume == volume)
            return x;
    return nullptr;
}

short xpcoll_getvol(t_xpcoll* x)
{
    return x ? x->volume : 0;
}

short xpcoll_getpath(t_xpcoll* x)
{
    return x ? x->path : 0;
}

short xpcoll_gettemppath_forinstance(t_xpcoll* x)
{
    return x ? x->tempfolder : 0;
}

symbol* xpcoll_getname(t_xpcoll* x)
{
    return x ? x->name : nullptr;
}

void xpcoll_setclientcallback(t_xpcoll* x, void* client, t_xpcoll_client_fn fn)
{
    if (!x)
        return;
    x->client = client;
    x->clientfn = fn;
}

}  // extern "C"

namespace kiv::collective {

// A main-thread clock that frees the collective when it fires with no reference left.
bool give_close_clock(t_xpcoll* x)
{
    x->closeclock = clock_new(x, kiv::objects::as_method(&xpcoll_latefree));
    if (!x->closeclock)
        return false;
    clock_set_mainthread(x->closeclock, 1);
    return true;
}

}  // namespace kiv::collective
