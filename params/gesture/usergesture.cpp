// The calling thread's open user gesture and its subscribers.
#include "kiv/usergesture.h"

#include <algorithm>
#include <memory>
#include <vector>

struct _usergesture {
    t_atom_ulong id;
    struct Subscriber {
        t_usergesture_fn callback;
        void* data;
        bool operator==(const Subscriber&) const = default;
    };
    std::vector<Subscriber> subscribers;
};

namespace {

thread_local std::unique_ptr<t_usergesture> t_open;

}  // namespace

extern "C" {

t_usergesture* usergesture_begin(t_atom_ulong id)
{
    t_open = std::make_unique<t_usergesture>();
    t_open->id = id;
    return t_open.get();
}

void usergesture_end(void)
{
    // The record leaves the slot before any callback runs: a callback that ends, begins or
    // subscribes meets a new state of the thread, never the list being walked.
    std::unique_ptr<t_usergesture> ending = std::move(t_open);
    if (!ending)
        return;
    for (const auto& s : ending->subscribers)
        s.callback(s.data);
}

t_atom_long usergesture_isopen(t_atom_ulong id)
{
    return t_open && t_open->id == id ? 1 : 0;
}

t_atom_long usergesture_add_arvo_undo_subscriber(t_usergesture_fn callback, void* data)
{
    if (!t_open || !callback)
        return 0;
    const _usergesture::Subscriber s{callback, data};
    auto& list = t_open->subscribers;
    if (std::find(list.begin(), list.end(), s) != list.end())
        return 0;
    list.push_back(s);
    return 1;
}

}  // extern "C"
