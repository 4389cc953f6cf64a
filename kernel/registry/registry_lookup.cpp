// Namespace tables and the lookups of the registry: by name (no registry lock), by pointer,
// single-symbol references and the names of a namespace.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/obex_internal.h"
#include "registry/registry_internal.h"

namespace kiv::objects {

namespace {

// Byte limit for each half of an "obj:namespace:name" text. A half of 2047 bytes is still split
// off; with 2048 the whole symbol is treated as a plain name.
constexpr std::size_t singlesym_part_max = 2047;

// Slot count for a new namespace table, chosen by symbol identity: box gets 10007, dictionary
// 1999, a namespace not named here 257.
t_atom_long namespace_slots(symbol* name_space)
{
    const registry_symbols& y = reg_syms();
    if (name_space == y.box || name_space == y.nobox)
        return 10007;
    if (name_space == y.vexlin || name_space == y.dictionary)
        return 1999;
    return 257;
}

}  // namespace

// The first lookup runs without the registry mutex, which is taken only when a table has to be
// made. Null means a null or empty namespace, no main table, an unknown namespace with make false,
// or a failed creation.
t_hashtab* namespace_table(symbol* name_space, bool make)
{
    if (!name_space || name_space == reg_syms().empty)
        return nullptr;
    t_hashtab* all = registry().namespaces;
    if (!all)
        return nullptr;
    void* found = nullptr;
    if (hashtab_lookup(all, name_space, &found) == 0 || !make)
        return static_cast<t_hashtab*>(found);
    registry_locked lock;
    // Another thread may have stored the table between the first lookup and the lock. Without this
    // second look, two tables would be made for one namespace and registrations could be split
    // between them.
    if (hashtab_lookup(all, name_space, &found) == 0)
        return static_cast<t_hashtab*>(found);
    t_hashtab* made = hashtab_new(namespace_slots(name_space));
    if (!made)
        return nullptr;
    hashtab_flags(made, HASHTAB_FLAG_SILENT);
    if (hashtab_store(all, name_space, made) != 0) {
        // Nothing else refers to the new table yet, so it is freed here.
        freeobject(made);
        return nullptr;
    }
    return made;
}

// Accepts a null table, so the result of namespace_table can be passed straight in. The record is
// not retained: whoever reads it must hold the name's guard or the registry mutex.
reg_object* table_registration(t_hashtab* table, symbol* name)
{
    void* found = nullptr;
    if (!table || !name || hashtab_lookup(table, name, &found) != 0)
        return nullptr;
    return static_cast<reg_object*>(found);
}

// With foo registered in box, "obj:box:foo" resolves to foo when looked up in box, and gives an
// error and null when looked up in nobox. If foo is not registered in box, the whole text stays
// the name.
symbol* resolve_lookup_name(symbol* name_space, symbol* s)
{
    if (!s || !s->name || !s->name[0])
        return nullptr;
    const char* text = s->name;
    if (std::strncmp(text, "obj:", 4) != 0)
        return s;
    const char* inner = text + 4;
    // The split is at the first colon after the prefix, so "obj:box:a:b" gives namespace box and
    // name "a:b".
    const char* colon = std::strchr(inner, ':');
    if (!colon)
        return s;
    std::size_t ns_len = static_cast<std::size_t>(colon - inner);
    std::size_t name_len = std::strlen(colon + 1);
    if (ns_len > singlesym_part_max || name_len > singlesym_part_max)
        return s;
    symbol* inner_ns = gensym(std::string(inner, ns_len).c_str());
    symbol* inner_name = gensym(colon + 1);
    bool registered = false;
    {
        std::shared_lock<std::shared_mutex> guard(registry_guard(inner_name));
        // Passing false matters twice: a lookup must not create the inner namespace, and the
        // registry mutex is not taken while a guard is held.
        reg_object* reg = table_registration(namespace_table(inner_ns, false), inner_name);
        registered = reg && reg->object;
    }
    if (!registered)
        return s;
    if (inner_ns == name_space)
        return inner_name;
    error("object_findregistered: looking for single sym registered object %s in namespace:%s, but found in %s",
          text, name_space ? name_space->name : "", inner_ns->name);
    return nullptr;
}

// On success the caller owns one extra reference and must release it.
void* registry_find_retain(symbol* name_space, symbol* classname, symbol* name)
{
    symbol* key = name ? resolve_lookup_name(name_space, name) : nullptr;
    if (!key)
        return nullptr;
    // Fetched before the guard is locked, because making a table takes the registry mutex, and
    // object_register takes that mutex before the guards.
    t_hashtab* table = namespace_table(name_space, true);
    // Found and retained under the registration's guard, and only while a reference is left:
    // an object whose last reference goes meanwhile is being freed and is not handed out.
    std::shared_lock<std::shared_mutex> guard(registry_guard(key));
    reg_object* reg = table_registration(table, key);
    void* x = reg ? reg->object : nullptr;
    if (!x || object_classname(x) != classname)
        return nullptr;
    obex_info* info = object_obex_info(x);
    return info && registry_try_retain(info) ? x : nullptr;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

// No lock is held on return, so the record stays valid only while the caller keeps the name
// registered, for example by holding the registry mutex around the call and the use.
reg_object* object_findregistered_regob(symbol* name_space, symbol* s)
{
    symbol* name = resolve_lookup_name(name_space, s);
    if (!name)
        return nullptr;
    return table_registration(namespace_table(name_space, true), name);
}

// The object comes back without a reference of its own, unlike with registry_find_retain.
KIV_EXPORT void* object_findregistered(symbol* name_space, symbol* s)
{
    symbol* name = resolve_lookup_name(name_space, s);
    if (!name)
        return nullptr;
    t_hashtab* table = namespace_table(name_space, true);
    std::shared_lock<std::shared_mutex> guard(registry_guard(name));
    reg_object* reg = table_registration(table, name);
    return reg ? reg->object : nullptr;
}

KIV_EXPORT t_kiv_err object_findregisteredbyptr(symbol** name_space, symbol** s, void* x)
{
    if (name_space)
        *name_space = nullptr;
    if (!s)
        return -1;
    *s = nullptr;
    // Any pointer may come here (an integer from a message or a file): only one the registry
    // knows is read.
    {
        registry_locked lock;
        void* found = nullptr;
        // The address itself is the key; the cast only satisfies the table's key type.
        if (!x || !registry().pointermap ||
            hashtab_lookup(registry().pointermap, static_cast<symbol*>(x), &found) != 0 || !found)
            return -1;
    }
    if (object_isnogood(x))
        return -1;
    obex_info* info = object_obex_info(x);
    if (!info || !(obex_flags_get(info) & OBEX_FLAG_REGISTERED))
        return -1;
    symbol* ns = info_reg_namespace(info);
    symbol* name = info_reg_name(info);
    // Without a name in the info record, the pointer map's record supplies both namespace and
    // name. It is looked up again because the mutex was released in between.
    if (!name) {
        warn("object_findregisteredbyptr: %p is registered without a name", x);
        registry_locked lock;
        void* found = nullptr;
        if (!registry().pointermap ||
            hashtab_lookup(registry().pointermap, static_cast<symbol*>(x), &found) != 0 || !found)
            return -1;
        auto pmap = static_cast<reg_object_pmap*>(found);
        ns = pmap->name_space;
        name = pmap->name;
    }
    if (name_space)
        *name_space = ns;
    *s = name;
    // A missing namespace fails the call only when the caller asked for one.
    return name && (!name_space || ns) ? 0 : -1;
}

// Builds the text that resolve_lookup_name takes apart: foo in box becomes "obj:box:foo". Asking
// for both parts guarantees that neither is null after a 0 result.
symbol* reg_object_singlesymbyptr(void* x)
{
    symbol* ns = nullptr;
    symbol* name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, x) != 0)
        return nullptr;
    std::string text = std::string("obj:") + ns->name + ":" + name->name;
    return gensym(text.c_str());
}

t_hashtab* reg_object_namespace_fromsym(symbol* name_space)
{
    return namespace_table(name_space, true);
}

KIV_EXPORT t_hashtab* reg_object_namespace_lookup(symbol* name_space)
{
    return namespace_table(name_space, false);
}

KIV_EXPORT t_kiv_err object_register_getnames(symbol* name_space, t_atom_long* count, symbol*** names)
{
    if (!count || !names)
        return -1;
    *count = 0;
    *names = nullptr;
    // Asking for the names of an unknown namespace returns -1 and does not create its table.
    t_hashtab* table = namespace_table(name_space, false);
    if (!table)
        return -1;
    // Under the registry mutex: the key walk must not meet an entry being removed.
    registry_locked lock;
    return hashtab_getkeys(table, count, names);
}

}
