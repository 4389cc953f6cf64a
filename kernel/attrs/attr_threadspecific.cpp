// The thread-specific attribute ("attribute_threadspecific"): one atom per thread and key.
#include <atomic>
#include <unordered_map>

#include "kiv/atom.h"
#include "kiv/sysmem.h"
#include "attrs/attr_internal.h"
#include "classes/method_call.h"

using namespace kiv::objects;

namespace {

// Keeps an attribute's value per thread instead of per owner. Each attribute object takes a key
// from this counter, and each thread has its own table from key to atom, so get and set need no
// lock and a value set in one thread is not seen in another. The accessors ignore the owner:
// within one thread, all objects using the attribute share one value. Keys count up and are not
// taken from addresses, so an entry left in another thread's table does not turn up in a later
// attribute.
std::atomic<t_atom_ulong> g_next_key{1};

// This thread's values by key; made on first use, destroyed when the thread ends.
std::unordered_map<t_atom_ulong, atom>& thread_table()
{
    thread_local std::unordered_map<t_atom_ulong, atom> table;
    return table;
}

atom no_value_atom()
{
    atom a{};
    a.a_type = atomtype_none;
    a.a_w.w_long = 0;
    return a;
}

t_attribute_threadspecific* as_ts(void* attr)
{
    return static_cast<t_attribute_threadspecific*>(attr);
}

void* ts_getsize(t_attribute_threadspecific*)
{
    return reinterpret_cast<void*>(1);
}

// Accepts a size and ignores it, because the value is one atom, as ts_getsize answers.
void* ts_size(t_attribute_threadspecific*, t_atom_long)
{
    return nullptr;
}

void* ts_clone(t_attribute_threadspecific* x)
{
    auto copy = static_cast<t_attribute_threadspecific*>(object_clone_generic(x));
    if (!copy)
        return nullptr;
    attr_object_clone(x, copy);
    // Values are found by key alone, so the copy needs its own; with a shared key, a set on either
    // attribute would show in both. Relaxed order is enough, since the key only has to be unique.
    copy->key = g_next_key.fetch_add(1, std::memory_order_relaxed);
    auto& table = thread_table();
    // Only the calling thread's value is carried over; in other threads the copy starts without a
    // value.
    if (auto it = table.find(x->key); it != table.end())
        table[copy->key] = it->second;
    return copy;
}

// Frees the filters and this thread's entry; other threads keep theirs until they end.
void ts_free(t_attribute_threadspecific* x)
{
    attr_object_delete(x);
    thread_table().erase(x->key);
}

void* ts_construct(const char* name, symbol* type, t_atom_long flags, method get, method set)
{
    return attribute_threadspecific_new(name, type, flags, get, set);
}

}  // namespace

namespace kiv::objects {

// Looks without adding an entry, unlike attribute_threadspecific_method_get; an unknown key gives
// the "none" atom.
atom attr_threadspecific_value(t_atom_ulong key)
{
    auto& table = thread_table();
    auto it = table.find(key);
    return it == table.end() ? no_value_atom() : it->second;
}

kivclass* attr_make_threadspecific_class()
{
    return attr_build_class("attribute_threadspecific", as_method(&ts_construct), as_method(&ts_free),
                            sizeof(t_attribute_threadspecific), true,
                            {
                                {as_method(&ts_getsize), "getsize"},
                                {as_method(&ts_size), "size"},
                                {as_method(&ts_clone), "object_clone"},
                                {as_method(&attr_answer_accessor<&attribute_threadspecific_method_get>), "get_default"},
                                {as_method(&attr_answer_accessor<&attribute_threadspecific_method_set>), "set_default"},
                            });
}

}  // namespace kiv::objects

extern "C" {

KIV_EXPORT void* attribute_threadspecific_new(const char* name, symbol* type, t_atom_long flags, method get,
                                              method set)
{
    kivclass* c = attr_class_threadspecific();
    if (!c)
        return nullptr;
    auto x = static_cast<t_attribute_threadspecific*>(object_alloc(c));
    if (!x)
        return nullptr;
    // "atom" suits the store as a default type, because the setter keeps the whole atom and
    // converts nothing.
    if (!type || type == attr_syms().empty)
        type = attr_syms().atom;
    attr_object_setup(x, name, type, flags, get ? get : as_method(&attribute_threadspecific_method_get),
                      set ? set : as_method(&attribute_threadspecific_method_set));
    x->key = g_next_key.fetch_add(1, std::memory_order_relaxed);
    return x;
}

KIV_EXPORT t_kiv_err attribute_threadspecific_method_get(void*, void* attr, t_atom_long* ac, atom** av)
{
    t_attribute_threadspecific* x = as_ts(attr);
    if (!x || !ac || !av)
        return -2;
    if (attr_getter_one(ac, av) != 0)
        return -4;
    auto& table = thread_table();
    // The first read in a thread adds a "none" atom under the key, so the caller gets one atom
    // even before any set.
    auto it = table.try_emplace(x->key, no_value_atom()).first;
    (*av)[0] = it->second;
    return 0;
}

KIV_EXPORT t_kiv_err attribute_threadspecific_method_set(void*, void* attr, t_atom_long ac, atom* av)
{
    t_attribute_threadspecific* x = as_ts(attr);
    if (!x)
        return -2;
    // Only the first atom is kept. An empty or null list puts this thread's value back to "none"
    // but leaves the entry in the table.
    thread_table()[x->key] = (ac > 0 && av) ? av[0] : no_value_atom();
    return 0;
}

}  // extern "C"
