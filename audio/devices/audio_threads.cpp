// The engine's audio worker threads: how many to run, and real-time scheduling matched to the
// device's buffer period. This system has no operating-system workgroups: a device never has
// one, so no thread joins one.
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "devices/device_layer.h"
#include "kiv/audiodevices.h"
#include "kiv/sysparallel.h"
#include "kiv/systimer.h"

namespace kiv::audio {
namespace {

// The kernel's scheduling attributes (no C library wrapper exists for sched_setattr).
struct SchedAttr {
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;
    uint64_t sched_deadline;
    uint64_t sched_period;
};

// An operating-system workgroup of a device's IO thread; this system has none.
struct AudioWorkgroup {
    bool present = false;
    long max_parallel_threads = 0;
};

AudioWorkgroup device_workgroup(juce::AudioIODevice*)
{
    return {};
}

// What "audiothreadjoin" hands out and "audiothreadleave" takes back.
struct WorkgroupJoinHandle {
    AudioWorkgroup workgroup;
    bool joined = false;
};

}  // namespace

t_atom_long jaudiowrapper_audiothreadcount(t_jaudiowrapper* x)
{
    if (x && x->device) {
        const AudioWorkgroup group = device_workgroup(x->device);
        if (group.present && group.max_parallel_threads > 0)
            return group.max_parallel_threads;
    }
    return sysparallel_physical_processorcount();
}

void* jaudiowrapper_audiothreadjoin(t_jaudiowrapper* x)
{
    if (!x || !x->device)
        return nullptr;
    const t_audiothread_constraints c = jaudiowrapper_threadconstraints(x->device->getCurrentSampleRate(),
                                                                        x->device->getCurrentBufferSizeSamples());
    audiothread_setrealtime(&c);
    const AudioWorkgroup group = device_workgroup(x->device);
    if (!group.present)
        return nullptr;
    return new WorkgroupJoinHandle{group, false};
}

void jaudiowrapper_audiothreadleave(t_jaudiowrapper* x, void* handle)
{
    if (!x || !handle || !x->device)
        return;
    delete static_cast<WorkgroupJoinHandle*>(handle);
}

}  // namespace kiv::audio

extern "C" {

t_audiothread_constraints jaudiowrapper_threadconstraints(double samplerate, long vectorsize)
{
    if (!(samplerate > 0.0))
        return {};
    const t_atom_ulong period = milliseconds_to_nanoseconds(double(vectorsize) * 1000.0 / samplerate);
    return {period, period / 2, period};
}

t_kiv_err audiothread_setrealtime(const t_audiothread_constraints* c)
{
    if (!c || !c->period)
        return -1;
    kiv::audio::SchedAttr attr{};
    attr.size = sizeof attr;
    attr.sched_policy = SCHED_DEADLINE;
    attr.sched_runtime = c->computation;
    attr.sched_deadline = c->constraint;
    attr.sched_period = c->period;
    if (::syscall(SYS_sched_setattr, 0, &attr, 0) == 0)
        return 0;
    const int deadline_error = errno;
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
    const int fifo_error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (fifo_error == 0)
        return 0;
    kivlogger_log(nullptr, 3, "audio thread: no real-time scheduling (deadline: %s; first in, first out: %s)",
                  std::strerror(deadline_error), std::strerror(fifo_error));
    return -1;
}

}  // extern "C"
