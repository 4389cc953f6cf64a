// The error subscribers: one process-wide list, guarded by a mutex and never held while a
// subscriber runs. A subscriber being delivered to is recorded with its thread, so that an
// error it posts itself does not come back to it, and so that unsubscribing it from another
// thread waits until that delivery is over.
#include "kiv/errorsub.h"
#include "log/error_subscribers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "objects/app_interfaces.h"
#include "text/charset.h"

namespace {

// Room for the "NAME:" atom, terminator included.
constexpr size_t kNameSize = 512;

struct Delivery {
    object* to;
    std::thread::id on;
};

struct Subscribers {
    std::mutex lock;
    std::condition_variable done;
    std::vector<object*> list;
    std::vector<Delivery> running;
    std::atomic<size_t> size{0};  // of list, read without the lock

    bool subscribed(object* x) const { return std::find(list.begin(), list.end(), x) != list.end(); }
    bool running_on(object* x, bool this_thread) const
    {
        const std::thread::id me = std::this_thread::get_id();
        return std::any_of(running.begin(), running.end(),
                           [&](const Delivery& d) { return d.to == x && (d.on == me) == this_thread; });
    }
};

Subscribers& subscribers()
{
    static Subscribers* const s = new Subscribers;  // lives to the end of the process
    return *s;
}

// Starts a delivery to x unless x is gone from the list or already receiving on this thread.
bool begin_delivery(Subscribers& s, object* x)
{
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.subscribed(x) || s.running_on(x, true))
        return false;
    s.running.push_back({x, std::this_thread::get_id()});
    return true;
}

void end_delivery(Subscribers& s, object* x)
{
    {
        std::lock_guard<std::mutex> hold(s.lock);
        const std::thread::id me = std::this_thread::get_id();
        auto it = std::find_if(s.running.begin(), s.running.end(),
                               [&](const Delivery& d) { return d.to == x && d.on == me; });
        if (it != s.running.end())
            s.running.erase(it);
    }
    s.done.notify_all();
}

}  // namespace

bool error_subscribers_any()
{
    return subscribers().size.load(std::memory_order_relaxed) != 0;
}

extern "C" {

KIV_EXPORT t_atom_long error_subscribe(object* x)
{
    if (!x)
        return -1;
    Subscribers& s = subscribers();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = std::find(s.list.begin(), s.list.end(), x);
    if (it == s.list.end())
        it = s.list.insert(s.list.end(), x);
    s.size.store(s.list.size(), std::memory_order_relaxed);
    return static_cast<t_atom_long>(it - s.list.begin());
}

KIV_EXPORT void error_unsubscribe(object* x)
{
    if (!x)
        return;
    Subscribers& s = subscribers();
    std::unique_lock<std::mutex> hold(s.lock);
    s.list.erase(std::remove(s.list.begin(), s.list.end(), x), s.list.end());
    s.size.store(s.list.size(), std::memory_order_relaxed);
    s.done.wait(hold, [&] { return !s.running_on(x, false); });
}

void error_dispatch(object* source, const char* name, const char* text)
{
    Subscribers& s = subscribers();
    std::vector<object*> to;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.list.empty())
            return;
        to = s.list;
    }
    const char* words = text ? text : "";
    const long count = text_toatomcount(words);
    const long lead = source ? 1 : 0;
    std::vector<atom> av(static_cast<size_t>(std::max(0L, count) + lead));
    short parsed = 0;
    if (count > 0)
        text_toatoms(words, &parsed, av.data() + lead);
    if (source) {
        // The name is cut on a whole character so that its colon always fits.
        std::string label = name ? name : "";
        label.resize(kiv::charset::whole_utf8_prefix(label.c_str(), std::min(label.size(), kNameSize - 2)));
        label += ':';
        atom_setsym(&av[0], gensym(label.c_str()));
    }
    static symbol* const s_error = gensym("error");
    for (object* x : to) {
        if (!begin_delivery(s, x))
            continue;
        atom result;
        object_method_typed(x, s_error, parsed + lead, av.data(), &result);
        end_delivery(s, x);
    }
}

symbol* post_source_name(object* source)
{
    if (!source)
        return nullptr;
    static symbol* const s_postname = gensym("postname");
    if (zgetfn(source, s_postname)) {
        auto* name = static_cast<symbol*>(object_method(source, s_postname));
        if (name && name->name)
            return name;
    }
    return object_classname(source);
}

KIV_EXPORT void object_poststring(object* x, long kind, long flags, const char* text)
{
    kivcore_object_poststring(x, kind, flags, text);
}

}  // extern "C"
