/*
 * Keeps two pieces of state for object creation and teardown: a construction class per thread, so
 * constructors on different threads don't disturb each other, and one started flag shared by the
 * threads, stored with release and read with acquire.
 */
#include "objects/object_sched_seam.h"

#include <atomic>

#include "kiv/systhread.h"

namespace kiv::objects {

namespace {
thread_local kivclass* t_construction_class = nullptr;
std::atomic<bool> g_object_layer_started{true};
}  // namespace

kivclass* construction_class_get()
{
    return t_construction_class;
}

void construction_class_set(kivclass* c)
{
    t_construction_class = c;
}

bool object_layer_started()
{
    return g_object_layer_started.load(std::memory_order_acquire);
}

void object_layer_set_started(bool started)
{
    g_object_layer_started.store(started, std::memory_order_release);
}

}  // namespace kiv::objects
