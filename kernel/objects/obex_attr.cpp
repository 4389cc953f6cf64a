// Per-object attributes, methods and sticky attribute-attributes kept in the obex, frozen
// attribute values and the read-only freezing of class tables.
#include <cerrno>
#include <cstdlib>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "attrs/attr_deferred.h"
#include "attrs/attr_internal.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"
#include "data/hashtab_internal.h"
#include "objects/obex_internal.h"
#include "objects/object_sched_seam.h"

namespace kiv::objects {

namespace {

// Interned once and kept for good, so names compare by address: readonly_value tests a class name
// with ==, which relies on gensym giving one symbol per text.
struct Keys {
    symbol* attributes = gensym("attributes");
    symbol* methods = gensym("methods");
    symbol* sticky_method = gensym("sticky_method");
    symbol* all = gensym("all");
    symbol* getname = gensym("getname");
    symbol* object_clone = gensym("object_clone");
    symbol* attr_added = gensym("attr_added");
    symbol* attr_deleted = gensym("attr_deleted");
    symbol* frozen = gensym("frozen");
    symbol* freezevalue = gensym("freezevalue");
    symbol* hashtab = gensym("hashtab");
};

const Keys& attr_keys()
{
    // A local static is built on the first call rather than at program load, and concurrent first
    // callers wait until it is complete.
    static const Keys k;
    return k;
}

// A table kept in the obex under the key, or null.
t_hashtab* obex_table(void* x, symbol* key)
{
    void* table = nullptr;
    if (object_obex_lookup(x, key, &table) != 0)
        return nullptr;
    return static_cast<t_hashtab*>(table);
}

// A table kept in the obex under the key, made with 7 slots (owned by the obex) when missing.
t_hashtab* obex_table_enforce(void* x, symbol* key)
{
    if (t_hashtab* table = obex_table(x, key))
        return table;
    t_hashtab* table = hashtab_new(7);
    if (!table)
        return nullptr;
    // Only a successful store hands the table over to the obex; on failure it still belongs to
    // this function and is freed here.
    if (object_obex_store(x, key, table) != 0) {
        freeobject(table);
        return nullptr;
    }
    return table;
}

// Applies fn(value) to every value of the table, slot by slot, each slot in list order.
template <class F>
void for_each_value(t_hashtab* table, F fn)
{
    // Works on an array of keys and looks each one up again, so a key that fn has removed in the
    // meantime is skipped. The array belongs to this function and is freed after the walk.
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (!table || hashtab_getkeys(table, &count, &names) != 0 || !names)
        return;
    for (t_atom_long i = 0; i < count; ++i) {
        void* value = nullptr;
        if (hashtab_lookup(table, names[i], &value) == 0)
            fn(value);
    }
    sysmem_freeptr(names);
}

// Whether the first atom of an attribute-attribute value says "frozen".
bool reads_frozen(t_atom_long ac, const atom* av)
{
    if (ac < 1 || !av)
        return false;
    switch (av[0].a_type) {
    case atomtype_symbol: {
        const char* text = av[0].a_w.w_sym ? av[0].a_w.w_sym->name : "";
        char* end = nullptr;
        errno = 0;
        long long n = std::strtoll(text, &end, 10);
        // Three ways to fail: no digits (end stays at text), something left over ("1x" stops at
        // the x), or a number too large for long long. Each warns and counts as not frozen.
        if (end == text || *end != '\0' || errno == ERANGE) {
            warn("%s: bad number", text);
            return false;
        }
        return n != 0;
    }
    case atomtype_long:
        return av[0].a_w.w_long != 0;
    case atomtype_float:
        // The cast drops the fraction before the test, so 0.5 reads as not frozen and 1.5 as
        // frozen.
        return static_cast<t_atom_long>(av[0].a_w.w_float) != 0;
    default:
        return false;
    }
}

void make_readonly_recursive(t_hashtab* table);

// Freezes the tables reachable from one value and recurses with make_readonly_recursive, so nested
// tables are covered too. When attr_deferred_freeze accepts the request, nothing more happens
// here: attr_deferred_make does the freezing later, when it finds d.frozen set.
void readonly_value(void* value)
{
    if (!value || object_isnogood(value))
        return;
    // Waiting attribute-attributes are frozen when made.
    if (attr_deferred_maybe_any(value) && attr_deferred_freeze(value))
        return;
    if (void* obex = object_obex_get(value))
        make_readonly_recursive(static_cast<t_hashtab*>(obex));
    // Not an alternative to the step above: a hashtab may carry an obex of its own, and then both
    // tables are frozen.
    if (object_classname(value) == attr_keys().hashtab)
        make_readonly_recursive(static_cast<t_hashtab*>(value));
}

// Visits the entries in place: no key array, no lookup per key.
void make_readonly_recursive(t_hashtab* table)
{
    hashtab_readonly(table, 1);
    kiv::data::hashtab_visit_readonly(
        table,
        [](void* item, void*) -> t_atom_long {
            auto entry = static_cast<t_hashtab_entry*>(item);
            // Entries with any flag set are passed over. The table and the flags that
            // attr_deferred_make stores have flags 0, so they are reached.
            if (entry && entry->flags == 0)
                readonly_value(entry->value);
            return 0;
        },
        nullptr);
}

}  // namespace

// The obex is made aside and placed whole, so no reader sees part of it: as object_addattr
// of each attribute-attribute (obex_table_enforce's table of 7 slots) would leave it, with no
// one to notify (a new obex has no clients).
bool attr_deferred_make(void* attr)
{
    AttrDeferred d{};
    // From here on each path ends in attr_deferred_done and returns true, a failed allocation
    // included. True therefore means that the waiting set was taken, not that an obex was built.
    if (!attr_deferred_take(attr, &d))
        return false;
    static symbol* const s_long = gensym("long");
    void* obex = obex_new();
    t_hashtab* table = obex ? hashtab_new(7) : nullptr;
    if (table && hashtab_storeflags(static_cast<t_hashtab*>(obex), attr_keys().attributes, table, 0) == 0) {
        // The info record keeps a second pointer to the attribute table, so it is set together
        // with the obex entry.
        if (obex_info* info = obex_info_of(obex))
            info->attributes = table;
        // Each waiting name becomes a long attribute of value 1. One that cannot be made is left
        // out and the rest still go in.
        for (int i = 0; i < d.count; ++i)
            if (void* flag = attribute_new_long(d.names[i]->name, s_long, 0, 1))
                hashtab_storeflags(table, d.names[i], flag, 0);
        // Freezing follows the last store, so that the new flags are walked too, and precedes
        // placing, so that no reader meets the obex before it is frozen.
        if (d.frozen)
            make_readonly_recursive(static_cast<t_hashtab*>(obex));
        // Neither obex nor table may be used after this call, which frees the new obex when
        // another one was placed first.
        object_obex_place(attr, obex);
    } else if (obex) {
        // Here the table never got into the obex, so it is freed separately. The info record is
        // released before the obex because it is found through the obex's own table.
        if (table)
            freeobject(table);
        obex_info_release(obex);
        freeobject(obex);
    }
    attr_deferred_done(attr);
    return true;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT t_kiv_err object_addattr(void* x, void* attr)
{
    if (!x || !attr)
        return -2;
    // The direct name is tried first, and only an object without one is asked through its getname
    // method. With no name either way the call ends before x is given a table.
    symbol* name = attr_name_direct(attr);
    if (!name)
        name = static_cast<symbol*>(object_method(attr, attr_keys().getname));
    if (!name)
        return -2;
    t_hashtab* table = obex_table_enforce(x, attr_keys().attributes);
    if (!table)
        return -1;
    // Stored before the notification, so a client handling attr_added already finds the attribute
    // in the table. object_deleteattr uses the reverse order.
    hashtab_storeflags(table, name, attr, 0);
    object_notify(x, attr_keys().attr_added, attr);
    return 0;
}

KIV_EXPORT t_kiv_err object_addattr_parse(void* x, const char* attrname, symbol* type,
                                          t_atom_long flags, const char* parsestr)
{
    void* attr = attribute_new_parse(attrname, type, flags, parsestr);
    if (!attr)
        return -1;
    return object_addattr(x, attr);
}

KIV_EXPORT t_kiv_err object_addattr_format(void* x, const char* attrname, symbol* type,
                                           t_atom_long flags, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    void* attr = attribute_new_format_valist(attrname, type, flags, fmt, args);
    va_end(args);
    if (!attr)
        return -1;
    return object_addattr(x, attr);
}

KIV_EXPORT t_kiv_err object_deleteattr(void* x, symbol* attrname)
{
    if (!x || !attrname)
        return -2;
    t_hashtab* table = object_isnogood(x) ? nullptr : obex_table(x, attr_keys().attributes);
    if (!table)
        return -1;
    void* attr = nullptr;
    // An unknown name is no error: 0 is returned without a notification. Clients are told while
    // the attribute is still in the table, so they can look at it.
    if (hashtab_lookup(table, attrname, &attr) == 0) {
        object_notify(x, attr_keys().attr_deleted, attr);
        hashtab_delete(table, attrname);
    }
    return 0;
}

KIV_EXPORT t_kiv_err object_chuckattr(void* x, symbol* attrname)
{
    if (!x || !attrname)
        return -2;
    t_hashtab* table = obex_table(x, attr_keys().attributes);
    if (!table)
        return -1;
    // Unlike object_deleteattr, this sends no attr_deleted, and it returns 0 whether or not the
    // name was there.
    hashtab_chuckkey(table, attrname);
    return 0;
}

KIV_EXPORT t_kiv_err object_attrhash_apply(void* x, t_hashtab* attrhash)
{
    if (!x || !attrhash)
        return -2;
    if (hashtab_getsize(attrhash) < 1)
        return 0;
    // Clones are added, never the originals, so one table of attributes can be applied to many
    // objects. A value that yields no clone is skipped.
    for_each_value(attrhash, [x](void* attr) {
        if (!attr)
            return;
        if (void* clone = object_method(attr, attr_keys().object_clone))
            object_addattr(x, clone);
    });
    return 0;
}

KIV_EXPORT t_kiv_err object_addmethod(void* x, method m, const char* name, ...)
{
    if (!x)
        return -2;
    kivclass* c = object_class_checked(x);
    if (!c)
        return -1;
    // The flag marks the whole class, although the method itself goes into the obex of x alone.
    c->flags |= CLASS_FLAG_OBJECT_METHODS;
    messlist entry{};
    entry.selector = gensym(name ? name : "");
    entry.method = m;
    va_list args;
    va_start(args, name);
    read_type_codes(entry.types, args, 7);
    va_end(args);
    method_object* mo = method_object_new_messlist(&entry);
    if (!mo)
        return 0;
    // The method object gets its clones of the sticky attributes before it enters the methods
    // table, so a lookup finds it already complete.
    if (t_hashtab* sticky = obex_table(x, attr_keys().sticky_method); sticky && hashtab_getsize(sticky) > 0)
        object_attrhash_apply(mo, sticky);
    t_hashtab* methods = obex_table_enforce(x, attr_keys().methods);
    if (!methods) {
        freeobject(mo);
        return 0;
    }
    hashtab_storeflags(methods, entry.selector, mo, 0);
    return 0;
}

KIV_EXPORT t_kiv_err object_deletemethod(void* x, symbol* s)
{
    if (!x || !s)
        return -2;
    t_hashtab* table = object_isnogood(x) ? nullptr : obex_table(x, attr_keys().methods);
    if (!table)
        return -1;
    // The result is dropped: 0 says that there was a methods table, not that s was in it.
    hashtab_delete(table, s);
    return 0;
}

KIV_EXPORT t_kiv_err object_chuckmethod(void* x, symbol* s)
{
    if (!x || !s)
        return -2;
    t_hashtab* table = object_isnogood(x) ? nullptr : obex_table(x, attr_keys().methods);
    if (!table)
        return -1;
    hashtab_chuckkey(table, s);
    return 0;
}

KIV_EXPORT t_kiv_err object_sticky(void* x, symbol* stickykind, symbol* name, void* attr)
{
    if (!x || !stickykind || !name || !attr)
        return -2;
    // The kind is itself the obex key, so each kind has a table of its own; object_addmethod reads
    // the one under sticky_method.
    t_hashtab* table = obex_table_enforce(x, stickykind);
    if (!table)
        return -1;
    hashtab_storeflags(table, name, attr, 0);
    return 0;
}

KIV_EXPORT t_kiv_err object_sticky_clear(void* x, symbol* stickykind, symbol* name)
{
    // A null name and "all" both drop the whole table of this kind by deleting its key from the
    // obex; another name removes one entry.
    if (name && name != attr_keys().all) {
        t_hashtab* table = obex_table(x, stickykind);
        if (!table)
            return -1;
        return hashtab_delete(table, name);
    }
    void* obex = object_obex_get(x);
    if (!obex)
        return -1;
    return hashtab_delete(static_cast<t_hashtab*>(obex), stickykind);
}

t_kiv_err object_attr_getvalueof_frozen(void* x, symbol* attrname, t_atom_long frozen_only,
                                        t_atom_long* ac, atom** av)
{
    void* attr = object_attr_get(x, attrname);
    t_atom_long fc = 0;
    atom* fv = nullptr;
    bool frozen = false;
    // The frozen mark is an attribute of the attribute object, hence the query on attr and not on
    // x. Count 0 and a null pointer leave the allocation to the getter, so fv is freed here, also
    // after a failed call.
    if (attr && object_attr_getvalueof(attr, attr_keys().frozen, &fc, &fv) == 0)
        frozen = reads_frozen(fc, fv);
    if (fv)
        sysmem_freeptr(fv);
    if (frozen)
        return object_attr_getvalueof(attr, attr_keys().freezevalue, ac, av);
    // With frozen_only set, an unfrozen or missing attribute gives count 0 and -1, and *av is left
    // as it was. Otherwise the current value is read from x.
    if (frozen_only) {
        if (ac)
            *ac = 0;
        return -1;
    }
    return object_attr_getvalueof(x, attrname, ac, av);
}

t_atom_long obex_recursive_readonly_cb(t_hashtab_entry* e, void*)
{
    if (!e || !object_layer_started())
        return 0;
    if (e->flags != 0 || !e->value)
        return 0;
    readonly_value(e->value);
    return 0;
}

}  // extern "C"
