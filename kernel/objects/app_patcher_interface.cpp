#include "objects/app_patcher_interface.h"

#include <atomic>

namespace kiv {
namespace {

std::atomic<PatcherInterface*> g_patcher{nullptr};

}  // namespace

void set_patcher_interface(PatcherInterface* patcher)
{
    g_patcher.store(patcher, std::memory_order_release);
}

PatcherInterface* patcher_interface()
{
    return g_patcher.load(std::memory_order_acquire);
}

}  // namespace kiv

object* interface_jpatcher_get_toppatcher(object* x)
{
    kiv::PatcherInterface* p = kiv::patcher_interface();
    return p ? p->get_toppatcher(x) : nullptr;
}

char interface_jpatcher_get_outletsdisabled(object* patcher)
{
    kiv::PatcherInterface* p = kiv::patcher_interface();
    return p ? p->get_outletsdisabled(patcher) : 0;
}

void interface_jpatcher_set_outletsdisabled(object* patcher, char value)
{
    if (kiv::PatcherInterface* p = kiv::patcher_interface())
        p->set_outletsdisabled(patcher, value);
}

void interface_jpatcher_error_obtrusive_owner(object* patcher, object* owner, const char* text,
                                              object* listener, void* parameter,
                                              const char* linktext, const char* link, long id)
{
    if (kiv::PatcherInterface* p = kiv::patcher_interface())
        p->error_obtrusive_owner(patcher, owner, text, listener, parameter, linktext, link, id);
}
