// Counting a tick position in bars, beats and units from the timebase's origin.
#include "time/itm_count.h"

#include <algorithm>
#include <cmath>

#include "time/itm_internal.h"

namespace kiv::time {

double beat_length(const t_itm* x)
{
    return globals().resolution * 4.0 / static_cast<double>(x->denominator);
}

double bar_length(const t_itm* x)
{
    return static_cast<double>(x->numerator) * beat_length(x);
}

double whole_mod(double a, double b)
{
    const double ia = std::trunc(a);
    const double ib = std::trunc(b);
    if (ib == 0.0 || !std::isfinite(ia) || !std::isfinite(ib))
        return 0.0;
    return std::fmod(ia, ib);
}

t_atom_long whole_count(double v)
{
    // Beyond 2^53 a double holds no exact whole number; NaN counts as 0.
    constexpr double kLimit = 9007199254740992.0;
    if (!(v == v))
        return 0;
    return static_cast<t_atom_long>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

BarBeatUnits count_from_origin(const t_itm* x, double ticks)
{
    const double n = static_cast<double>(x->numerator);
    const double beat = beat_length(x);
    const double bar = bar_length(x);
    if (!(beat > 0) || !std::isfinite(bar))
        return BarBeatUnits{x->origin_bar, x->origin_beat, x->origin_units};  // lengths too small or too large
    double t = ticks - x->origin_ticks;
    if (!std::isfinite(t))
        t = 0;  // never converted to whole numbers
    const double whole_bars = std::trunc(t / bar);
    const double r = whole_mod(std::fabs(t), beat);
    double b = 0;
    double u = 0;
    if (t >= 0) {
        b = (t - bar * whole_bars) / beat;
        u = r;
    } else {
        b = n - (std::fabs(t) - bar * std::fabs(whole_bars)) / beat;
        u = r != 0 ? beat - r : 0;
    }
    // In range already, unless the lengths are so far from t that precision is lost.
    b = std::clamp(b, 0.0, n);
    u += x->origin_units + (t - std::trunc(t));
    // Counted in doubles: a huge position or origin saturates instead of overflowing.
    double bars = whole_bars;
    double beats = std::trunc(b) + static_cast<double>(x->origin_beat);
    if (u >= beat) {
        u -= beat;
        beats += 1;
    }
    if (beats > n) {
        // Whole bars at once: the loop of single steps would be the same count.
        const double extra = std::trunc((beats - 1) / n);
        beats -= extra * n;
        bars += extra;
    }
    bars += static_cast<double>(x->origin_bar);
    return BarBeatUnits{whole_count(bars), whole_count(beats), u};
}

}  // namespace kiv::time
