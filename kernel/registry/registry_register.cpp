// Registering and unregistering objects, unique registration and registration counts.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "registry/registry_internal.h"

namespace kiv::objects {

namespace {

constexpr std::size_t unique_candidate_max = 255;

void no_obex_post()
{
    cpost("trying to register object, but no obex pointer\n");
}

// Tests the prefix alone, so "obj:foo" counts as a reference too, although lookups would not split
// it.
bool is_single_symbol_reference(symbol* s)
{
    return s->name && std::strncmp(s->name, "obj:", 4) == 0;
}

// Returns the new count: fetch_add yields the old one, hence the added n.
std::int32_t refcount_add(obex_info* info, std::int32_t n)
{
    return std::atomic_ref<std::int32_t>(info->refcount).fetch_add(n, std::memory_order_acq_rel) + n;
}

t_atom_long collect_subscriber(void* entry, void* out)
{
    auto sub = static_cast<reg_object_subscriber*>(static_cast<t_hashtab_entry*>(entry)->value);
    if (sub)
        static_cast<std::vector<reg_object_subscriber*>*>(out)->push_back(sub);
    return 0;
}

// Step after a new registration: attaches the subscribers of the name; true when any were.
bool attach_subscribers(symbol* name_space, symbol* name, reg_object* reg)
{
    reg_object_subscription_entry* entry = object_regob_subscription_entry_lookup(name_space, name);
    if (!entry || !entry->subscribers || hashtab_getsize(entry->subscribers) == 0)
        return false;
    // The subscribers are copied out first, so the table is not being walked while
    // reg_object_subscriber_attach runs.
    std::vector<reg_object_subscriber*> subs;
    hashtab_funall(entry->subscribers, collect_subscriber, &subs);
    for (reg_object_subscriber* sub : subs)
        reg_object_subscriber_attach(sub, reg);
    return !subs.empty();
}

// The text before the first "[" of a name.
std::string unique_base(const char* text)
{
    // "foo[3]" gives "foo", so the next candidates are "foo[1]" and "foo[2]" and not "foo[3][1]".
    const char* bracket = std::strchr(text, '[');
    return bracket ? std::string(text, static_cast<std::size_t>(bracket - text)) : std::string(text);
}

// "base[n]" in at most 255 characters: the base is cut (at a character boundary) to make room
// for the suffix, so every n still gives its own candidate.
symbol* unique_candidate(const std::string& base, t_atom_long n)
{
    std::string suffix = "[" + std::to_string(n) + "]";
    // For n = 12 the suffix "[12]" takes 4 bytes and leaves 251 for the base, so a 300-byte base
    // is cut to 251.
    std::size_t room = unique_candidate_max > suffix.size() ? unique_candidate_max - suffix.size() : 0;
    std::size_t cut = base.size() < room ? base.size() : room;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. While the first dropped byte is one
    // of these, the cut moves back, so no character is split. An uncut base skips the loop.
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    return gensym((base.substr(0, cut) + suffix).c_str());
}

}  // namespace

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

// The caller must go on with the returned pointer, which can differ from x: it may be the object
// already holding the name, or a copy of x. A null s gets a unique name, and a null namespace
// becomes nobox.
KIV_EXPORT void* object_register(symbol* name_space, symbol* s, void* x)
{
    const registry_symbols& y = reg_syms();
    if (!x)
        return nullptr;
    // A failure is only posted at this point. The call goes on through the name checks and stops
    // at the null info test further down.
    if (!object_obex_enforce(x))
        no_obex_post();
    // The empty symbol means "unregister", while a null one asks for a new unique name, so the two
    // are tested separately.
    if (s == y.empty) {
        object_unregister(x);
        return x;
    }
    if (!s)
        s = symbol_unique();
    if (!name_space)
        name_space = y.nobox;
    if (registry_debug())
        post("registering: %s in %p", s->name, static_cast<void*>(name_space));
    // Such a name would be taken apart by resolve_lookup_name, so it is refused as a registration
    // name.
    if (is_single_symbol_reference(s)) {
        error("object_register: trying to register object using single symbol registered object syntax %s", s->name);
        return x;
    }
    t_hashtab* table = namespace_table(name_space, true);
    if (!table)
        return nullptr;
    obex_info* info = object_obex_info(x);
    if (info && (obex_flags_get(info) & OBEX_FLAG_FREEING))
        return nullptr;

    // Locked by hand, not with registry_locked, because the mutex has to be let go in the middle,
    // around notifications and waiting. Each return below must unlock first.
    registry_lock();
    bool still_registered = false;
    symbol* cur_ns = nullptr;
    symbol* cur_name = nullptr;
    // Ends when x is no longer registered, or when unregistering left other registrations of it in
    // place.
    while (!still_registered && object_findregisteredbyptr(&cur_ns, &cur_name, x) == 0) {
        if (cur_ns != name_space) {
            error("object_register: object already registered in %s, cannot reregister in %s", cur_ns->name,
                  name_space->name);
            registry_unlock();
            return nullptr;
        }
        if (cur_name == s) {
            // Registering again under the same name adds one reference and one registration.
            // object_unregister takes both back while the count is 2 or more.
            object_retain(x);
            if (reg_object* reg = table_registration(table, s))
                ++reg->count;
            registry_unlock();
            return x;
        }
        // Registered under another name: released first, without the registry mutex held while
        // its "free" notification runs; then the state is looked at again.
        registry_unlock();
        // A nonzero result means that others still hold x under its old name. It keeps that name,
        // and a copy is made for the new one below.
        still_registered = object_unregister(x) != 0;
        registry_lock();
    }

    // An object under the name whose last reference is gone is being freed: it is never handed
    // out again. Its registration goes with its free and the name is taken after that; a
    // caller that holds the registry mutex, or whose own thread frees that object, cannot wait
    // and its object stays unregistered.
    for (reg_object* held = table_registration(table, s); held; held = table_registration(table, s)) {
        void* registered = held->object;
        if (object_classname(registered) != object_classname(x)) {
            registry_unlock();
            // The name belongs to an object of another class. Here x is passed to freeobject
            // before null is returned, so the caller must not use it afterwards.
            freeobject(x);
            return nullptr;
        }
        object_obex_enforce(registered);
        obex_info* held_info = object_obex_info(registered);
        // Same class: the object already there wins and gains a registration, plus a reference if
        // it has an info record. The new x is then freed, unless it is still registered under its
        // old name.
        if (!held_info || registry_try_retain(held_info)) {
            ++held->count;
            registry_unlock();
            if (!still_registered)
                freeobject(x);
            return registered;
        }
        // Waiting works only if one unlock really releases the mutex. At depth 2, as when called
        // from object_register_unique, the unlock would leave it held and the freeing thread could
        // never remove the entry.
        if (!registry_held_once() || freeing_here::contains(registered)) {
            registry_unlock();
            return x;
        }
        registry_unlock();
        std::this_thread::yield();
        registry_lock();
    }

    // The new name is free by now, but x still has its old one. From here on, x and info stand for
    // the copy, which is what gets registered and returned.
    if (still_registered) {
        void* copy = object_method_imp(x, y.newcopy, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
        if (!copy) {
            registry_unlock();
            return nullptr;
        }
        if (!object_obex_enforce(copy))
            no_obex_post();
        x = copy;
        info = object_obex_info(x);
    }

    // An object that cannot hold its registration state could never be unregistered, and its
    // entry would outlive it: it stays unregistered.
    if (!info) {
        error("object_register: %s: object cannot be registered", s->name);
        registry_unlock();
        return x;
    }
    auto reg = static_cast<reg_object*>(registry_record_new(registry().reg_class));
    if (!reg) {
        registry_unlock();
        return nullptr;
    }
    reg->name = s;
    reg->object = x;
    reg->count = 1;
    {
        // Readers by name lock the guard of the name, and notify_clients locks that of the object.
        // Holding both for writing makes the table entry, the record pointer and the flag change
        // together for either kind of reader.
        guards_written guard(s, x);
        if (hashtab_store(table, s, reg) != 0) {
            freeobject(reg);
            registry_unlock();
            return nullptr;
        }
        info_set_reg_record(info, reg);
        obex_flags_set(info, OBEX_FLAG_REGISTERED);
        object_obex_regname_set(x, name_space, s);
    }
    auto pmap = static_cast<reg_object_pmap*>(registry_record_new(registry().pmap_class));
    if (pmap) {
        pmap->object = x;
        pmap->name = s;
        pmap->name_space = name_space;
    }
    if (!pmap || hashtab_store(registry().pointermap, static_cast<symbol*>(x), pmap) != 0) {
        if (pmap)
            freeobject(pmap);
        // The registration by name stands even so, but object_findregisteredbyptr will not find x.
        error("object_register: could not create pointer map object for %s", s->name);
    }
    bool subscribed = attach_subscribers(name_space, s, reg);
    registry_unlock();
    // Sent after this function's own unlock, so that the notify methods do not run under the lock
    // taken here.
    if (subscribed)
        object_notify(x, y.subscribe_attach, x);
    return x;
}

KIV_EXPORT symbol* object_register_unique(symbol* name_space, symbol* s, void* x)
{
    if (!name_space || !s || !x || !s->name)
        return nullptr;
    t_hashtab* table = namespace_table(name_space, true);
    if (!table)
        return nullptr;
    // Held from the search to the registration, so no other thread can take the chosen name in
    // between. object_register locks again, which the recursive mutex allows.
    registry_locked lock;
    symbol* candidate = s;
    const std::string base = unique_base(s->name);
    // The name itself is tried first. With "foo" and "foo[1]" taken, n = 1 gives "foo[1]", n = 2
    // gives "foo[2]", and the next pass finds that one free and stops.
    for (t_atom_long n = 1;; ++n) {
        reg_object* reg = table_registration(table, candidate);
        if (!reg || !reg->object)
            break;
        candidate = unique_candidate(base, n);
    }
    object_register(name_space, candidate, x);
    return candidate;
}

// Returns -1 while other registrations of x remain, otherwise 0, also for an object that was not
// registered.
KIV_EXPORT t_kiv_err object_unregister(void* x)
{
    if (object_isnogood(x))
        return 0;
    obex_info* info = object_obex_info(x);
    // Read before any notification runs, because notify methods may change the count.
    const bool exhausted =
        !info || std::atomic_ref<std::int32_t>(info->refcount).load(std::memory_order_acquire) <= 0;
    if (info && (obex_flags_get(info) & OBEX_FLAG_REGISTERED)) {
        symbol* ns = info_reg_namespace(info);
        symbol* name = info_reg_name(info);
        t_hashtab* table = namespace_table(ns, false);
        if (ns && name && table) {
            registry_lock();
            reg_object* reg = table_registration(table, name);
            // The name may belong to another object by now, and then its record must not be
            // touched.
            if (reg && reg->object == x) {
                // With a count of 2 and references left, one reference is dropped,
                // object_decrement_registered lowers the count to 1 and the call returns -1. With
                // a count of 1 it falls to 0 and the registration is taken down; the reference
                // count is not touched.
                if (reg->count < 2) {
                    --reg->count;
                } else {
                    registry_lock();
                    if (refcount_add(info, -1) > 0)
                        object_decrement_registered(x);
                    registry_unlock();
                }
                if (registry_debug())
                    post("unregistering: %s in %p. ref count now %d", name->name, static_cast<void*>(ns),
                         static_cast<int>(reg->count));
                if (reg->count > 0) {
                    registry_unlock();
                    return -1;
                }
                registry_unlock();
                object_notify(x, reg_syms().free, nullptr);
                registry_lock();
                reg_object* now = table_registration(table, name);
                // The "free" notification ran without this mutex, so a client or another thread
                // may have removed the registration already. The address is compared first, and
                // the record is read only if the table still holds it.
                if (now != reg || now->object != x) {
                    registry_unlock();
                    return 0;
                }
                if ((obex_flags_get(info) & OBEX_FLAG_ATTACHED) && reg->clients) {
                    // Must come before the record is freed, because the client set goes with it.
                    for (const client_rec& c : reg->clients->all())
                        object_detach_removeserver(c.client, x);
                }
                {
                    // Once these guards are released, no reader can reach the record through the
                    // table or the info record. That is why it can be freed after the mutex is let
                    // go.
                    guards_written guard(name, x);
                    hashtab_chuckkey(table, name);
                    info_set_reg_record(info, nullptr);
                    obex_flags_clear(info, OBEX_FLAG_REGISTERED | OBEX_FLAG_ATTACHED);
                    object_obex_regname_set(x, nullptr, nullptr);
                }
                if (registry().pointermap)
                    hashtab_delete(registry().pointermap, static_cast<symbol*>(x));
                // Recycled only after the table entry is gone, so the name cannot be given out
                // again while it is still taken.
                if (symbol_is_unique(name))
                    unique_name_recycle(name);
                registry_unlock();
                freeobject(reg);
                return 0;
            }
            registry_unlock();
        }
    }
    // Reached when no registration was taken down above. An object that listens to itself and has
    // no reference left still gets its "free" message this way.
    if (exhausted && info && (obex_flags_get(info) & OBEX_FLAG_AUTOSTIMULATE))
        object_notify(x, reg_syms().free, nullptr);
    return 0;
}

// Lowers the count from 3 to 2, for example, but never below 1: the last registration ends only
// through object_unregister, which also removes the table entries.
t_kiv_err object_decrement_registered(void* x)
{
    obex_info* info = object_obex_info(x);
    if (!info || !(obex_flags_get(info) & OBEX_FLAG_REGISTERED))
        return 0;
    symbol* ns = info_reg_namespace(info);
    symbol* name = info_reg_name(info);
    t_hashtab* table = namespace_table(ns, false);
    if (!name || !table)
        return 0;
    registry_locked lock;
    reg_object* reg = table_registration(table, name);
    if (!reg || reg->object != x)
        return 0;
    if (reg->count > 1)
        --reg->count;
    if (registry_debug())
        post("decrementing: %s in %p. ref count now %d", name->name, static_cast<void*>(ns),
             static_cast<int>(reg->count));
    return 0;
}

t_kiv_err object_obex_registered_set(void* x, t_atom_long flag)
{
    obex_info* info = object_obex_info(x);
    if (!info)
        return -1;
    if (flag) {
        obex_flags_set(info, OBEX_FLAG_REGISTERED);
    } else {
        obex_flags_clear(info, OBEX_FLAG_REGISTERED);
        // Clearing the flag also drops the cached record, so notify_clients finds no clients. The
        // tables and the stored name are left alone.
        info_set_reg_record(info, nullptr);
    }
    return 0;
}

t_kiv_err object_obex_regname_set(void* x, symbol* name_space, symbol* s)
{
    obex_info* info = object_obex_info(x);
    if (!info)
        return -1;
    // These are two separate stores, so a reader without a guard can see a new namespace with an
    // old name. object_register and object_unregister make the change under the write guards.
    std::atomic_ref<symbol*>(info->reg_namespace).store(name_space, std::memory_order_release);
    std::atomic_ref<symbol*>(info->reg_name).store(s, std::memory_order_release);
    return 0;
}

}
