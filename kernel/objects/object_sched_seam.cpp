#include "objects/object_sched_seam.h"

#include <atomic>

#include "kiv/systhread.h"

namespace kiv::objects {

namespace {
thread_local kivclass* t_construction_class = nullptr;
std::atomic<bool> g_object_layer_started{true};
}  // namespace

void* sched_seam_fromobject(void*)
{
    return nullptr;
}

void* sched_seam_global()
{
    return nullptr;
}

void sched_seam_lock(void*)
{
    critical_enter(nullptr);
}

void sched_seam_unlock(void*)
{
    critical_exit(nullptr);
}

void sched_seam_purgeclocks(void*, void*) {}

void sched_seam_free_if_owned(void*, void*) {}

void queue_seam_purge_object(void*) {}

void eventcontext_seam_clear_object(void*) {}

void parameter_seam_alloc(void*) {}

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
