// The obex of an object: where it lives, its info record and fast slots, storing,
// looking up and freeing.
#include <atomic>
#include <cstring>

#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"
#include "attrs/attr_deferred.h"
#include "objects/obex_container.h"
#include "objects/obex_internal.h"
#include "classes/object_method_lookup.h"
#include "objects/object_refs.h"
#include "registry/registry_internal.h"

namespace kiv::objects {

namespace {

struct FastKeys {
    symbol* attributes = gensym("attributes");
    symbol* patcher = gensym("#P");
    symbol* box = gensym("#B");
    symbol* time = gensym("time");
    symbol* scheduler = gensym("#S");
    symbol* dumpout = gensym("dumpout");
    symbol* notify = gensym("notify");
};

const FastKeys& keys()
{
    static const FastKeys k;
    return k;
}

// The fast slot of a key in the info record, or null for other keys.
void** fast_slot(obex_info* info, symbol* key)
{
    const FastKeys& k = keys();
    if (key == k.attributes)
        return &info->attributes;
    if (key == k.patcher)
        return &info->patcher;
    if (key == k.box)
        return &info->box;
    if (key == k.time)
        return &info->time;
    if (key == k.scheduler)
        return &info->scheduler;
    return nullptr;
}

bool fast_only(symbol* key)
{
    const FastKeys& k = keys();
    return key == k.patcher || key == k.box || key == k.scheduler;
}

// Several threads may make the obex of an object on first use; the first to publish it
// wins and the others discard theirs. Returns the obex now in the slot.
void* publish(void*& slot, void* obex)
{
    void* expected = nullptr;
    if (std::atomic_ref<void*>(slot).compare_exchange_strong(expected, obex, std::memory_order_acq_rel))
        return obex;
    return expected;
}

// As publish for an obex kept in the first inlet-list record; an empty list gets a
// container that already holds the obex. Null when no container could be made.
void* publish_in_inlet_list(void* x, void* obex)
{
    void*& head = static_cast<object*>(x)->inlets;
    for (;;) {
        if (auto first = static_cast<inlet_shape*>(load_published(head)))
            return publish(first->obex, obex);
        auto container = static_cast<inlet_shape*>(obex_container_new(x));
        if (!container)
            return nullptr;
        container->obex = obex;
        void* expected = nullptr;
        if (std::atomic_ref<void*>(head).compare_exchange_strong(expected, container,
                                                                 std::memory_order_acq_rel))
            return obex;
        // Never linked: it has no list to leave.
        container->obex = nullptr;
        container->owner = nullptr;
        freeobject(container);
    }
}

// The obex of an object of a class whose objects may wait for attribute-attributes, which
// it gets, in its obex, on first use.
[[gnu::noinline, gnu::cold]] void* obex_of_waiting(void* x, kivclass* c)
{
    if (!attr_deferred_marked(x))
        return nullptr;
    attr_deferred_make(x);
    void** slot = obex_slot_of(x, c);
    return slot ? load_published(*slot) : nullptr;
}

// Frees an obex that was never placed, with its info record.
void discard(void* obex)
{
    obex_info_release(obex);
    freeobject(obex);
}

}  // namespace

obex_info* object_obex_info(void* x)
{
    return obex_info_of(object_obex_get(x));
}

void* object_obex_place(void* x, void* obex)
{
    kivclass* c = object_class_checked(x);
    if (!c || c->obex_offset < 0 || (c->tiny && c->obex_offset == 0)) {
        discard(obex);
        return nullptr;
    }
    void* winner = c->obex_offset > 0 ? publish(*obex_slot_of(x, c), obex) : publish_in_inlet_list(x, obex);
    if (winner != obex)
        discard(obex);
    return winner;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

void* obex_new(void)
{
    // The info record is made in the table's own block, after the table.
    t_hashtab* table = obex_table_new();
    if (!table)
        return nullptr;
    if (obex_info* info = obex_info_of(table)) {
        info->notify_method = method_from_word(reinterpret_cast<void*>(OBEX_NOTIFY_UNKNOWN));
        info->refcount = 1;
    }
    return table;
}

KIV_EXPORT void* object_obex_get(void* x)
{
    kivclass* c = object_class_checked(x);
    if (!c)
        return nullptr;
    if (void** slot = obex_slot_of(x, c))
        if (void* obex = load_published(*slot))
            return obex;
    return attr_deferred_class_may_wait(c) ? obex_of_waiting(x, c) : nullptr;
}

t_kiv_err object_obex_set_sneaky(void* x, void* obex)
{
    kivclass* c = object_class_checked(x);
    if (!c || c->tiny)
        return -1;
    auto o = static_cast<object*>(x);
    if (!obex) {
        if (o->inlets)
            static_cast<inlet_shape*>(o->inlets)->obex = nullptr;
        return 0;
    }
    if (!o->inlets) {
        o->inlets = obex_container_new(x);
        if (!o->inlets)
            return -1;
    }
    auto first = static_cast<inlet_shape*>(o->inlets);
    if (first->obex) {
        error("object_obex_set_sneaky: already existing outlet object %s for %s",
              object_classname(first->obex)->name, object_classname(x)->name);
        return -1;
    }
    first->obex = obex;
    return 0;
}

KIV_EXPORT t_kiv_err object_obex_set(void* x, void* obex)
{
    kivclass* c = object_class_checked(x);
    if (!c || c->obex_offset < 0 || (c->tiny && c->obex_offset == 0))
        return -1;
    if (c->obex_offset > 0) {
        *obex_slot(x) = obex;
        return 0;
    }
    auto o = static_cast<object*>(x);
    if (!o->inlets) {
        if (!obex)
            return 0;
        o->inlets = obex_container_new(x);
        if (!o->inlets)
            return -1;
    }
    static_cast<inlet_shape*>(o->inlets)->obex = obex;
    return 0;
}

KIV_EXPORT void* object_obex_enforce(void* x)
{
    kivclass* c = object_class_checked(x);
    if (!c)
        return nullptr;
    if (void* existing = object_obex_get(x))
        return existing;
    if (c->obex_offset < 0 || (c->tiny && c->obex_offset == 0))
        return nullptr;
    void* obex = obex_new();
    if (!obex)
        return nullptr;
    void* winner = c->obex_offset > 0 ? publish(*obex_slot_of(x, c), obex) : publish_in_inlet_list(x, obex);
    if (winner != obex)
        discard(obex);
    return winner;
}

KIV_EXPORT t_kiv_err object_obex_lookup(void* x, symbol* key, void** value)
{
    if (value)
        *value = nullptr;
    void* obex = object_obex_get(x);
    if (!obex || !value)
        return -1;
    if (obex_info* info = obex_info_of(obex)) {
        if (void** slot = fast_slot(info, key)) {
            // The "#B" slot is cleared from other threads when its box is freed.
            *value = std::atomic_ref<void*>(*slot).load(std::memory_order_acquire);
            return 0;
        }
    }
    return hashtab_lookup(static_cast<t_hashtab*>(obex), key, value) == 0 ? 0 : -1;
}

KIV_EXPORT t_kiv_err object_obex_lookuplong(void* x, symbol* key, t_atom_long* value)
{
    void* v = nullptr;
    t_kiv_err r = object_obex_lookup(x, key, &v);
    if (value)
        *value = reinterpret_cast<t_atom_long>(v);
    return r;
}

KIV_EXPORT t_kiv_err object_obex_lookupsym(void* x, symbol* key, symbol** value)
{
    void* v = nullptr;
    t_kiv_err r = object_obex_lookup(x, key, &v);
    if (value)
        *value = static_cast<symbol*>(v);
    return r;
}

KIV_EXPORT t_kiv_err object_obex_storeflags(void* x, symbol* key, void* value, t_atom_long flags)
{
    void* obex = object_obex_enforce(x);
    if (!obex || !key)
        return -1;
    obex_info* info = obex_info_of(obex);
    t_kiv_err r = 0;
    if (!fast_only(key) || !info)
        r = hashtab_storeflags(static_cast<t_hashtab*>(obex), key, value, flags);
    if (info) {
        if (void** slot = fast_slot(info, key))
            std::atomic_ref<void*>(*slot).store(value, std::memory_order_release);
    }
    // A box link is recorded as it is stored, so that freeing the box clears it even when it
    // was never used before.
    if (key == keys().box && value && r == 0)
        refs_record_box(x, value);
    return r;
}

KIV_EXPORT t_kiv_err object_obex_store(void* x, symbol* key, void* value)
{
    return object_obex_storeflags(x, key, value, 0);
}

KIV_EXPORT t_kiv_err object_obex_storelong(void* x, symbol* key, t_atom_long value)
{
    return object_obex_storeflags(x, key, reinterpret_cast<void*>(value), HASHTAB_FLAG_DATA);
}

KIV_EXPORT t_kiv_err object_obex_storesym(void* x, symbol* key, symbol* value)
{
    return object_obex_storeflags(x, key, value, HASHTAB_FLAG_DATA);
}

KIV_EXPORT t_kiv_err object_obex_chuck(void* x, symbol* key)
{
    void* obex = object_obex_get(x);
    if (!obex)
        return -1;
    return hashtab_chuckkey(static_cast<t_hashtab*>(obex), key);
}

KIV_EXPORT t_kiv_err object_obex_dumpout(void* x, symbol* s, t_atom_long argc, atom* argv)
{
    void* outlet = nullptr;
    if (object_obex_lookup(x, keys().dumpout, &outlet) != 0 || !outlet)
        return -1;
    return outlet_anything(outlet, s, static_cast<short>(argc), argv);
}

KIV_EXPORT void object_obex_free(void*) {}

KIV_EXPORT void object_obex_quickref(void*, t_atom_long*, symbol**)
{
    warn("object_obex_quickref obsolete");
}

void object_obex_free_internal(void* x)
{
    void** slot = obex_slot(x);
    void* obex = slot ? *slot : nullptr;
    if (!obex)
        return;
    if (object_isnogood(obex)) {
        error("object_obex_free: %lx: bad obex object", reinterpret_cast<unsigned long>(obex));
        return;
    }
    auto table = static_cast<t_hashtab*>(obex);
    obex_info* info = obex_info_of(obex);
    if (info && info->server_count > 0) {
        if (registry_debug())
            post("warning: object %p was freed but was still attached to %d registered object(s)", x,
                 static_cast<int>(info->server_count));
        registry_detach_all(x);
    }
    hashtab_chuckkey(table, keys().dumpout);
    obex_info_release(table);
    freeobject(table);
    // The hash table's values may have been objects whose freeing reached this object's
    // inlet list; find the slot again before clearing it.
    if (void** now = obex_slot(x))
        *now = nullptr;
}

method object_obex_notify_get(void* x)
{
    obex_info* info = object_obex_info(x);
    if (!info)
        return object_lookup_method(x, keys().notify);
    // Read and filled from any thread that notifies: the cache word is accessed atomically.
    std::atomic_ref<method> cache(info->notify_method);
    method m = cache.load(std::memory_order_acquire);
    if (m == method_from_word(reinterpret_cast<void*>(OBEX_NOTIFY_UNKNOWN))) {
        m = object_lookup_method(x, keys().notify);
        cache.store(m, std::memory_order_release);
    }
    return m;
}

t_kiv_err object_obex_needsschedpurge_set(void* x, t_atom_long flag)
{
    object_obex_enforce(x);
    obex_info* info = object_obex_info(x);
    if (!info)
        return -1;
    if (flag)
        obex_flags_set(info, OBEX_FLAG_SCHEDPURGE);
    else
        obex_flags_clear(info, OBEX_FLAG_SCHEDPURGE);
    return 0;
}

t_kiv_err object_obex_autostimulate_set(void* x, t_atom_long flag)
{
    object_obex_enforce(x);
    obex_info* info = object_obex_info(x);
    if (!info)
        return -1;
    if (flag)
        obex_flags_set(info, OBEX_FLAG_AUTOSTIMULATE);
    else
        obex_flags_clear(info, OBEX_FLAG_AUTOSTIMULATE);
    return 0;
}

}  // extern "C"
