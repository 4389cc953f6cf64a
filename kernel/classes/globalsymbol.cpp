// Global symbols: binding records found by (name, class name). The records are registered
// objects, so referencing objects attach to them and hear their notifications.
//
// The table is keyed on the pair itself, so that no two pairs can share a record. Operations
// hold the recursive global-symbol lock; the table also has a read-write guard so that
// globalsymbol_notify can look a record up without that lock, retaining the record for the
// notification.
#include <cstddef>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "classes/globalsymbol.h"
#include "classes/method_call.h"
#include "registry/registry_internal.h"

namespace kiv::objects {

namespace {

// Equality compares addresses, never text, so equal names match only if they arrive as the same
// symbol. The functions below get both halves from gensym or object_classname before building a
// key.
struct binding_key {
    symbol* name;
    symbol* classname;
    bool operator==(const binding_key& o) const { return name == o.name && classname == o.classname; }
};

struct binding_key_hash {
    std::size_t operator()(const binding_key& k) const
    {
        std::size_t a = std::hash<const void*>()(k.name);
        std::size_t b = std::hash<const void*>()(k.classname);
        // Only one half is multiplied before the XOR. A plain XOR would hash (a, b) and (b, a)
        // alike, and would give 0 for every pair whose two symbols are the same.
        return a ^ (b * 0x9E3779B97F4A7C15ULL);
    }
};

// Lock order is `critical` first, then `table_guard`. Changing the table takes both, the guard
// exclusively; globalsymbol_notify takes the guard alone, in shared mode.
struct globalsymbol_state {
    t_systhread_mutex critical = nullptr;  // `s_globalsymbol_critical`
    std::shared_mutex table_guard;
    // The pointers do not own their records. An entry has to be gone before its record's memory
    // is, which forget_record sees to.
    std::unordered_map<binding_key, t_globalsymbol*, binding_key_hash> table;  // `s_globalsymbol_table`
    kivclass* record_class = nullptr;
    symbol* binding = nullptr;
    symbol* unbinding = nullptr;
};

globalsymbol_state* make_state()
{
    auto s = new globalsymbol_state;
    // Recursive because the lock is taken again while held: globalsymbol_bind calls
    // globalsymbol_new under it, and freeing a record under it runs globalsymbol_free.
    systhread_mutex_new(&s->critical, SYSTHREAD_MUTEX_RECURSIVE);
    s->binding = gensym("globalsymbol_binding");
    s->unbinding = gensym("globalsymbol_unbinding");
    kivclass* c = class_new("globalsymbol", as_method(&globalsymbol_new), as_method(&globalsymbol_free),
                            sizeof(t_globalsymbol), nullptr, atomtype_cant, 0);
    if (c) {
        class_obexoffset_set(c, offsetof(t_globalsymbol, obex));
        class_addmethod(c, as_method(&globalsymbol_getname), "getname", atomtype_cant, 0);
    }
    s->record_class = c;
    return s;
}

globalsymbol_state& state()
{
    // Built once, on first use, and never deleted, so the locks and table stay usable while other
    // static objects are being destroyed at exit.
    static globalsymbol_state* const s = make_state();
    return *s;
}

class globalsymbol_locked {
public:
    globalsymbol_locked() { systhread_mutex_lock(state().critical); }
    ~globalsymbol_locked() { systhread_mutex_unlock(state().critical); }
    globalsymbol_locked(const globalsymbol_locked&) = delete;
    globalsymbol_locked& operator=(const globalsymbol_locked&) = delete;
};

// With the table guard held (either mode).
t_globalsymbol* find_record(symbol* name, symbol* classname)
{
    auto& table = state().table;
    auto it = table.find({name, classname});
    return it == table.end() ? nullptr : it->second;
}

// With the global-symbol lock held: takes the record's key out of the table.
void forget_record(t_globalsymbol* x)
{
    std::unique_lock<std::shared_mutex> guard(state().table_guard);
    auto& table = state().table;
    auto it = table.find({x->name, x->classname});
    // The pointer test keeps a record from erasing an entry that now belongs to another record
    // under the same pair. It also makes a second call for the same record harmless.
    if (it != table.end() && it->second == x)
        table.erase(it);
}

bool usable_name(const char* name)
{
    return name && name[0];
}

}  // namespace

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

// Registration comes before the table entry, so a record found through the table is already
// registered, and a failed registration leaves the table untouched.
t_globalsymbol* globalsymbol_new(symbol* name, symbol* classname, void* bound)
{
    globalsymbol_state& g = state();
    auto x = static_cast<t_globalsymbol*>(object_alloc(g.record_class));
    if (!x)
        return nullptr;
    x->name = name;
    x->classname = classname;
    // A binding does not count as a reference. A record made by globalsymbol_bind stays at 0 and
    // lives on because `bound` is set.
    x->refcount = 0;
    x->bound = bound;
    void* registered = object_register(reg_syms().nobox, symbol_unique(), x);
    if (registered != x) {
        // A recycled name already in use: the record was freed; undo the count it added.
        if (registered)
            object_unregister(registered);
        return nullptr;
    }
    globalsymbol_locked lock;
    std::unique_lock<std::shared_mutex> guard(g.table_guard);
    // Assignment would replace an existing entry for the pair. The callers below look the pair up
    // first and keep the global-symbol lock from that lookup to this line.
    g.table[{name, classname}] = x;
    return x;
}

void globalsymbol_free(t_globalsymbol* x)
{
    globalsymbol_locked lock;
    forget_record(x);
}

symbol* globalsymbol_getname(t_globalsymbol* x)
{
    return x ? x->name : nullptr;
}

t_kiv_err globalsymbol_initclass(void)
{
    state();
    return 0;
}

// Returns the bound object, or null when nothing is bound yet. In that case an empty record is
// still made and attached to, so that x hears of a later globalsymbol_bind.
KIV_EXPORT void* globalsymbol_reference(void* x, const char* name, const char* classname)
{
    if (!usable_name(name))
        return nullptr;
    symbol* n = gensym(name);
    // A null class name is taken as the empty symbol, whereas a null or empty name is refused
    // above.
    symbol* c = gensym(classname ? classname : "");
    t_globalsymbol* record = nullptr;
    void* bound = nullptr;
    {
        globalsymbol_locked lock;
        {
            std::shared_lock<std::shared_mutex> guard(state().table_guard);
            record = find_record(n, c);
        }
        if (!record)
            record = globalsymbol_new(n, c, nullptr);
        if (!record)
            return nullptr;
        // Read and counted under one lock, so an unbind on another thread either sees this
        // reference and keeps the record, or has already removed it.
        bound = record->bound;
        ++record->refcount;
    }
    // The reference just counted keeps the record.
    object_attach_byptr(x, record);
    return bound;
}

KIV_EXPORT void globalsymbol_dereference(void* x, const char* name, const char* classname)
{
    if (!usable_name(name))
        return;
    symbol* n = gensym(name);
    symbol* c = gensym(classname ? classname : "");
    t_globalsymbol* kept = nullptr;
    {
        globalsymbol_locked lock;
        t_globalsymbol* record = nullptr;
        {
            std::shared_lock<std::shared_mutex> guard(state().table_guard);
            record = find_record(n, c);
        }
        if (!record)
            return;
        --record->refcount;
        // A record goes only when it has neither references nor a bound object. With two
        // references and nothing bound, the first dereference leaves 1 and detaches; the second
        // reaches 0 and frees.
        if (record->refcount <= 0 && !record->bound) {
            // The key goes first, so globalsymbol_notify, which does not take the global-symbol
            // lock, cannot find a record that is being freed.
            forget_record(record);
            freeobject(record);
            return;
        }
        // Retained so that a last dereference on another thread cannot free it before the
        // detach below.
        object_retain(record);
        kept = record;
    }
    object_detach_byptr(x, kept);
    // Balances the object_retain above.
    if (obex_info* info = object_obex_info(kept))
        registry_release(kept, info);
}

KIV_EXPORT t_kiv_err globalsymbol_bind(void* x, const char* name)
{
    if (!usable_name(name))
        return -1;
    symbol* n = gensym(name);
    symbol* c = object_classname(x);
    globalsymbol_locked lock;
    t_globalsymbol* record = nullptr;
    {
        // The shared guard must end with this block: globalsymbol_new takes the same guard
        // exclusively, and std::shared_mutex cannot be locked twice by one thread.
        std::shared_lock<std::shared_mutex> guard(state().table_guard);
        record = find_record(n, c);
    }
    if (record) {
        // Set before the notification, so a listener that calls globalsymbol_reference in response
        // already gets x.
        record->bound = x;
        object_notify(record, state().binding, x);
        return 0;
    }
    // No notification here: a record just made has no referencing objects attached.
    return globalsymbol_new(n, c, x) ? 0 : -1;
}

KIV_EXPORT void globalsymbol_unbind(void* x, const char* name)
{
    if (!usable_name(name))
        return;
    symbol* n = gensym(name);
    symbol* c = object_classname(x);
    globalsymbol_locked lock;
    t_globalsymbol* record = nullptr;
    {
        std::shared_lock<std::shared_mutex> guard(state().table_guard);
        record = find_record(n, c);
    }
    if (!record)
        return;
    // Sent while `bound` is still set. A listener that drops the last reference in response
    // therefore cannot free the record during the notification; the count is tested afterwards.
    object_notify(record, state().unbinding, x);
    record->bound = nullptr;
    if (record->refcount <= 0) {
        forget_record(record);
        freeobject(record);
    }
}

KIV_EXPORT void globalsymbol_notify(void* x, const char* name, symbol* message, void* data)
{
    if (!usable_name(name))
        return;
    symbol* n = gensym(name);
    symbol* c = object_classname(x);
    t_globalsymbol* record = nullptr;
    obex_info* info = nullptr;
    {
        std::shared_lock<std::shared_mutex> guard(state().table_guard);
        record = find_record(n, c);
        info = record ? object_obex_info(record) : nullptr;
        // Retained before the guard is released, since from then on another thread may take the
        // key out and free the record.
        if (!info || !registry_try_retain(info))
            return;
    }
    // Sent with the guard released, because a listener may bind or reference a new name, which
    // needs the guard exclusively.
    object_notify(record, message, data);
    registry_release(record, info);
}

}
