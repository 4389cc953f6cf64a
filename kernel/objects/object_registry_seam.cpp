#include "objects/object_registry_seam.h"

#include <mutex>

#include "kiv/object.h"
#include "kiv/symbol.h"
#include "objects/method_call.h"
#include "objects/obex_internal.h"

namespace kiv::objects {

namespace {
std::recursive_mutex& registry_mutex()
{
    static std::recursive_mutex m;
    return m;
}
}  // namespace

void registry_lock()
{
    registry_mutex().lock();
}

void registry_unlock()
{
    registry_mutex().unlock();
}

t_atom_long registry_seam_unregister(void*)
{
    return 0;
}

void registry_seam_decrement_registered(void*) {}

void registry_seam_detach_all(void* x)
{
    if (obex_info* info = object_obex_info(x)) {
        info->server_count = 0;
        info->servers = nullptr;
    }
}

bool registry_seam_debug()
{
    return false;
}

}  // namespace kiv::objects

extern "C" {

// The least notification: without a registry there are no attached clients, so only an
// object that receives its own notifications (info bit 0x1) hears them, through its
// "notify" method (object, its registered name, message, sender, data).
KIV_EXPORT t_kiv_err object_notify(void* x, symbol* s, void* data)
{
    using namespace kiv::objects;
    obex_info* info = object_obex_info(x);
    if (!info || !(obex_flags_get(info) & OBEX_FLAG_AUTOSTIMULATE))
        return 0;
    method m = object_obex_notify_get(x);
    if (!m)
        return 0;
    void* words[8] = {info->reg_name, s, x, data, nullptr, nullptr, nullptr, nullptr};
    call_method_words(m, x, words);
    return 0;
}

}
