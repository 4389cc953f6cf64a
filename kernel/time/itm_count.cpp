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

bool split_ticks(double n, double beat, double t, SplitTicks* out)
{
    const double bar = n * beat;
    if (!(n > 0) || !(beat > 0) || !std::isfinite(bar) || !(bar > 0))
        return false;
    if (!std::isfinite(t))
        t = 0;  // never converted to whole numbers
    const double bars = std::floor(t / bar);
    // In range already, unless the lengths are so far from t that precision is lost.
    const double within = std::clamp(t - bars * bar, 0.0, bar);
    const double b = std::clamp(std::floor(within / beat), 0.0, n - 1);
    *out = SplitTicks{bars, b, std::max(within - b * beat, 0.0)};
    return true;
}

t_atom_long bar_from_one(double whole_bars, t_atom_long first)
{
    const double bar = whole_bars + static_cast<double>(first);
    // Counted in doubles: a huge position saturates instead of overflowing.
    return whole_count(first >= 1 && bar <= 0 ? bar - 1 : bar);
}

BarBeatUnits count_from_origin(const t_itm* x, double ticks)
{
    const double n = static_cast<double>(x->numerator);
    const double beat = beat_length(x);
    SplitTicks at{};
    if (!split_ticks(n, beat, ticks - x->origin_ticks, &at))
        return BarBeatUnits{x->origin_bar, x->origin_beat, x->origin_units};  // lengths too small or too large
    double u = at.units + x->origin_units;
    double bars = at.bars;
    double beats = at.beat + static_cast<double>(x->origin_beat);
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
    return BarBeatUnits{bar_from_one(bars, x->origin_bar), whole_count(beats), u};
}

}  // namespace kiv::time
