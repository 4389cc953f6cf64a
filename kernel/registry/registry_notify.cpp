// Notifications: an object tells itself (when it listens to itself), its attached clients and,
// for box objects, its box's clients. No registry lock is taken: the clients are read under
// the server's guard in read mode, each one that is not already being freed is retained, and
// the guard is released before any notify method runs. A client freed or detached on another
// thread meanwhile stays valid until its notification returns.
#include <array>
#include <cstddef>
#include <vector>

#include "kiv/class.h"
#include "classes/method_call.h"
#include "objects/object_live.h"
#include "registry/registry_internal.h"

namespace kiv::objects {

namespace {

struct pending_client {
    void* client;
    obex_info* info;
};

// The clients of one notification: a few inline, more on the heap.
class pending_clients {
public:
    void push(const pending_client& p)
    {
        if (inline_used_ < inline_.size())
            inline_[inline_used_++] = p;
        else
            more_.push_back(p);
    }
    template <class F>
    void each(F f) const
    {
        for (std::size_t i = 0; i < inline_used_; ++i)
            f(inline_[i]);
        for (const pending_client& p : more_)
            f(p);
    }
    void reserve(std::size_t n)
    {
        if (n > inline_.size())
            more_.reserve(n - inline_.size());
    }

private:
    std::array<pending_client, 16> inline_{};
    std::size_t inline_used_ = 0;
    std::vector<pending_client> more_;
};

// The client's notify method, from its info record's cache when it has one.
method client_notify_method(void* client, obex_info* info)
{
    if (info) {
        method m = std::atomic_ref<method>(info->notify_method).load(std::memory_order_acquire);
        if (m != method_from_word(reinterpret_cast<void*>(OBEX_NOTIFY_UNKNOWN)))
            return m;
    }
    return object_obex_notify_get(client);
}

void deliver(method m, void* client, symbol* name, symbol* message, void* sender, void* data)
{
    if (!m)
        return;
    method_words words = {name, message, sender, data, nullptr, nullptr, nullptr, nullptr};
    call_method_words(m, client, words);
}

void notify_clients(void* x, obex_info* info, symbol* message, void* data)
{
    pending_clients pending;
    symbol* name = nullptr;
    {
        std::shared_lock<std::shared_mutex> guard(registry_guard(x));
        reg_object* reg = info_reg_record(info);
        if (!reg || !reg->clients)
            return;
        name = reg->name;
        pending.reserve(reg->clients->size());
        for (const client_rec& c : reg->clients->all()) {
            // A client without info record cannot be retained (nor detach itself when freed).
            if (c.info ? registry_try_retain(c.info) : live_object_contains(c.client))
                pending.push({c.client, c.info});
        }
    }
    pending.each([&](const pending_client& p) {
        deliver(client_notify_method(p.client, p.info), p.client, name, message, x, data);
        if (p.info)
            registry_release(p.client, p.info);
    });
}

}  // namespace

void container_notify(void* server, symbol* message, void* data)
{
    if (notify_observer observer = current_notify_observer())
        observer(server, message, data);
    object_notify(server, message, data);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT t_kiv_err object_notify(void* x, symbol* s, void* data)
{
    if (object_isnogood(x))
        return -1;
    obex_info* info = object_obex_info(x);
    if (!info)
        return 0;
    const t_atom_ulong flags = obex_flags_get(info);
    if (flags & OBEX_FLAG_AUTOSTIMULATE)
        deliver(object_obex_notify_get(x), x, info_reg_name(info), s, x, data);
    if (flags & OBEX_FLAG_ATTACHED)
        notify_clients(x, info, s, data);
    kivclass* c = object_class(x);
    if (c && (c->flags & CLASS_FLAG_BOX) && !(c->flags & CLASS_FLAG_UI)) {
        // The box is read only when it is a live object (a stale or foreign "#B" is skipped).
        void* box = info->box;
        if (box && box != x && live_object_contains(box))
            object_notify(box, s, data);
    }
    return 0;
}

t_atom_long object_obex_notify_fn(void* client, reg_notify_record* r)
{
    if (!r)
        return 0;
    deliver(object_obex_notify_get(client), client, r->name, r->message, r->sender, r->data);
    return 0;
}

}
