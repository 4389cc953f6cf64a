// The host sync record: a timebase's position, signature and rates for readers outside.
#include "kiv/sysmem.h"
#include "time/itm_count.h"
#include "time/itm_internal.h"

namespace kiv::time {

namespace {

void plugsync_update(t_plugsync* r)
{
    t_itm* x = r ? r->timebase : nullptr;
    if (!x)
        return;
    const double res = globals().resolution;
    r->reserved[1] = 0;
    r->reserved[2] = 0;
    // Cleared while position and signature are being rewritten, and set again once they are
    // complete.
    r->valid = 0;
    r->state = source_state(x);
    r->numerator = x->numerator;
    r->denominator = x->denominator;
    // Length of one beat in quarter notes: 0.5 for a denominator of 8.
    r->beat_length = static_cast<float>(4.0 / static_cast<double>(x->denominator));
    const double p = itm_getticks(x);
    const BarBeatUnits at = count_from_origin(x, p);
    r->beat = at.beats;
    r->bar = at.bars;
    r->units_fraction = at.units / res;
    // Ticks divided by ticks per quarter give quarter notes: 720 at a resolution of 480 is 1.5.
    r->position = p / res;
    r->valid = PLUGSYNC_VALID;
    const double tempo = source_tempo(x);
    // At 44100 samples per second and tempo 120 this is 22050.
    r->samples_per_quarter = 60.0 * source_sr(x) / tempo;
    r->tempo = tempo;
}

}  // namespace

void plugsync_init(t_plugsync* r, t_itm* x)
{
    *r = t_plugsync{};
    r->numerator = 4;
    r->denominator = 4;
    r->beat_length = 1.0f;
    r->update = &plugsync_update;
    r->timebase = x;
}

// Null when memory runs out, which itm_new treats as a failed build.
t_plugsync* plugsync_new(t_itm* x)
{
    auto r = reinterpret_cast<t_plugsync*>(sysmem_newptrclear(sizeof(t_plugsync)));
    if (r)
        plugsync_init(r, x);
    return r;
}

}  // namespace kiv::time
