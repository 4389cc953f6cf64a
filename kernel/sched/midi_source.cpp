// The MIDI layer's packet source, installed when the layer is made.
#include <atomic>

#include "sched/midi_seam.h"

namespace kiv::sched {
namespace {
std::atomic<const t_sysmidi_source*> g_source{nullptr};
}  // namespace

const t_sysmidi_source* midi_source()
{
    return g_source.load(std::memory_order_acquire);
}

}  // namespace kiv::sched

extern "C" KIV_EXPORT void sched_set_midi_source(const t_sysmidi_source* source)
{
    kiv::sched::g_source.store(source, std::memory_order_release);
}
