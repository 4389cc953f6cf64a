/*
 * Forwards a container's message to object_notify after offering it to an optional observer, whose
 * atomic pointer is loaded once so that the null test and the call agree.
 */
#include "data/notify_seam.h"

#include <atomic>

#include "kiv/object.h"

namespace kiv::data {

namespace {
std::atomic<notify_observer> g_observer{nullptr};
}

void set_notify_observer(notify_observer observer)
{
    g_observer.store(observer, std::memory_order_release);
}

void container_notify(void* server, symbol* message, void* data)
{
    if (notify_observer f = g_observer.load(std::memory_order_acquire))
        f(server, message, data);
    object_notify(server, message, data);
}

}  // namespace kiv::data
