/*
 * Keeps one process-wide atomic count that threads raise and lower in pairs, either directly or
 * through a shared handle, and that ipc_work_pending reads without a lock.
 */
#include "ipc/pending_work.h"

#include <atomic>

#include "kiv/ipcwrapper.h"

namespace kiv::ipc {
namespace {

std::atomic<long> s_pending{0};

}  // namespace

void work_begin()
{
    s_pending.fetch_add(1, std::memory_order_acq_rel);
}

void work_end()
{
    s_pending.fetch_sub(1, std::memory_order_acq_rel);
}

std::shared_ptr<void> hold_work()
{
    work_begin();
    // The pointer is null, yet the deleter still runs once when the last copy goes.
    return std::shared_ptr<void>(nullptr, [](void*) { work_end(); });
}

}  // namespace kiv::ipc

extern "C" long ipc_work_pending(void)
{
    return kiv::ipc::s_pending.load(std::memory_order_acquire);
}
