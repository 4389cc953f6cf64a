// Resolution, sample rate and the millisecond and sample conversions (tempo 120 and
// 44,100 Hz stand for a source reporting 0 or less).
#include <cmath>

#include "kiv/post.h"
#include "time/itm_internal.h"

using namespace kiv::time;

namespace {

constexpr double kMinResolution = 1;
constexpr double kMaxResolution = 1e9;

}  // namespace

extern "C" {

KIV_EXPORT void itm_setresolution(double res)
{
    // A resolution of 0 or less would make every rate and bar length 0 or negative; one far
    // from any count of ticks per quarter note makes bar and beat lengths that counts of whole
    // bars and beats cannot use.
    if (!(res >= kMinResolution && res <= kMaxResolution)) {
        error("itm_setresolution: %g refused, the resolution must be from %g to %g", res, kMinResolution,
              kMaxResolution);
        return;
    }
    globals().resolution = res;
}

KIV_EXPORT double itm_getresolution(void)
{
    return globals().resolution;
}

KIV_EXPORT double itm_getsr(t_itm* x)
{
    return x ? source_sr(x) : kDefaultSampleRate;
}

KIV_EXPORT double itm_tickstoms(t_itm* x, double ticks)
{
    return ticks / kFixedResolution * (60000.0 / itm_gettempo(x));
}

KIV_EXPORT double itm_mstoticks(t_itm* x, double ms)
{
    return ms * (itm_gettempo(x) / 60000.0) * kFixedResolution;
}

KIV_EXPORT double itm_sampstoms(t_itm* x, double samps)
{
    return samps / (itm_getsr(x) * 0.001);
}

KIV_EXPORT double itm_mstosamps(t_itm* x, double ms)
{
    return itm_getsr(x) * ms * 0.001;
}

}  // extern "C"
