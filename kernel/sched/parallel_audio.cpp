// The audio engine hooks of parallel tasks and the hosting rule.
#include "sched/parallel_audio.h"

#include <atomic>

#include "kiv/core.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysparallel.h"

namespace kiv::sched {
namespace {

std::atomic<bool> g_plugin_host{false};

void* engine()
{
    return gensym("dsp")->binding;
}

}  // namespace

long audio_thread_count()
{
    long n = 0;
    if (void* dsp = engine())
        n = static_cast<long>(reinterpret_cast<t_atom_long>(object_method(dsp, gensym("audiothreadcount"))));
    if (n <= 0)
        n = sysparallel_physical_processorcount();
    return n;
}

void* audio_thread_join()
{
    void* dsp = engine();
    return dsp ? object_method(dsp, gensym("audiothreadjoin")) : nullptr;
}

void audio_thread_leave(void* token)
{
    if (void* dsp = engine())
        object_method(dsp, gensym("audiothreadleave"), token);
}

void parallel_set_plugin_host(bool on)
{
    g_plugin_host.store(on, std::memory_order_release);
}

bool parallel_tasks_own_pools()
{
    // A runtime application (target flag 2) never counts as hosted.
    return !g_plugin_host.load(std::memory_order_acquire) || (kiv_target_flags_get() & 2) != 0;
}

}  // namespace kiv::sched
