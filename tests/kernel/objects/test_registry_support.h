// Probe objects for the registry and global-symbol tests: instances of classes made on demand
// that record the notifications they hear and count their frees.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/registry.h"
#include "object_test_support.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"
#include "registry/registry_internal.h"

namespace kiv::test {

struct probe {
    object ob;
    void* obex;
    // Notifications heard (written by the notify method: freed memory shows under ASan).
    std::atomic<t_atom_long> heard_count;
};

// One notification as a client heard it.
struct heard {
    void* client;
    symbol* name;
    symbol* message;
    void* sender;
    void* data;
};

class probe_log {
public:
    void add(const heard& h)
    {
        std::lock_guard<std::mutex> lock(m_);
        all_.push_back(h);
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_);
        all_.clear();
        freed_.clear();
    }
    // What the client heard, in order.
    std::vector<heard> of(void* client) const
    {
        std::lock_guard<std::mutex> lock(m_);
        std::vector<heard> out;
        for (const heard& h : all_)
            if (h.client == client)
                out.push_back(h);
        return out;
    }
    // The messages the client heard, in order.
    std::vector<std::string> messages(void* client) const
    {
        std::vector<std::string> out;
        for (const heard& h : of(client))
            out.push_back(h.message->name);
        return out;
    }
    void freed(void* x)
    {
        std::lock_guard<std::mutex> lock(m_);
        freed_.push_back(x);
    }
    bool was_freed(void* x) const
    {
        std::lock_guard<std::mutex> lock(m_);
        for (void* f : freed_)
            if (f == x)
                return true;
        return false;
    }
    // Off in threaded tests, where only the counters are used.
    std::atomic<bool> recording{true};
    std::atomic<t_atom_long> frees{0};

private:
    mutable std::mutex m_;
    std::vector<heard> all_;
    std::vector<void*> freed_;
};

inline probe_log& log()
{
    static probe_log l;
    return l;
}

inline void* probe_notify(probe* x, symbol* name, symbol* message, void* sender, void* data)
{
    x->heard_count.fetch_add(1, std::memory_order_relaxed);
    if (log().recording.load(std::memory_order_relaxed))
        log().add({x, name, message, sender, data});
    return nullptr;
}

inline void probe_free(probe* x)
{
    log().frees.fetch_add(1, std::memory_order_relaxed);
    if (log().recording.load(std::memory_order_relaxed))
        log().freed(x);
}

// A probe class of the given name and class flags, made and registered in "nobox" once.
inline kivclass* probe_class(const std::string& name, t_atom_ulong flags = 0)
{
    static std::mutex m;
    static std::map<std::string, kivclass*> made;
    std::lock_guard<std::mutex> lock(m);
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    kivclass* c = class_new(name.c_str(), nullptr, kiv::objects::as_method(&probe_free), sizeof(probe), nullptr, 0);
    class_obexoffset_set(c, offsetof(probe, obex));
    class_addmethod(c, kiv::objects::as_method(&probe_notify), "notify", atomtype_cant, 0);
    c->flags |= flags;
    class_register(gensym("nobox"), c);
    made[name] = c;
    return c;
}

inline probe* new_probe(const std::string& classname = "regprobe", t_atom_ulong flags = 0)
{
    return static_cast<probe*>(object_alloc(probe_class(classname, flags)));
}

inline kiv::objects::obex_info* info_of(void* x)
{
    return kiv::objects::object_obex_info(x);
}

inline t_atom_ulong flags_of(void* x)
{
    kiv::objects::obex_info* i = info_of(x);
    return i ? kiv::objects::obex_flags_get(i) : 0;
}

inline std::int32_t refcount_of(void* x)
{
    kiv::objects::obex_info* i = info_of(x);
    return i ? std::atomic_ref<std::int32_t>(i->refcount).load() : 0;
}

// The registration count under the name, or 0 when nothing is registered there.
inline t_atom_long registrations(symbol* name_space, symbol* name)
{
    kiv::objects::registry_locked lock;
    reg_object* reg = object_findregistered_regob(name_space, name);
    return reg ? reg->count : 0;
}

inline t_atom_long client_count(symbol* name_space, symbol* name)
{
    kiv::objects::registry_locked lock;
    reg_object* reg = object_findregistered_regob(name_space, name);
    return reg ? reg->client_count : -1;
}

inline t_atom_long server_count_of(void* client)
{
    kiv::objects::obex_info* i = info_of(client);
    return i ? i->server_count : 0;
}

}  // namespace kiv::test
