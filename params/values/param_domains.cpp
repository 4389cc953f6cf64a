// The value domains of a parameter: object value, host-facing value and normalised position,
// the exponent curve between them, the steps grid, and linear ramps.
#include <algorithm>
#include <cmath>

#include "values/param_values.h"

namespace kiv::params {
namespace {

// low may be larger than high, as in an inverted range; span is then negative and the conversions
// still work.
struct Bounds {
    double low;
    double high;
    double span() const { return high - low; }
    // Clipped into the bounds, whichever of the two is larger; NaN becomes low.
    double clip(double v) const
    {
        if (std::isnan(v))
            return low;
        return std::clamp(v, std::min(low, high), std::max(low, high));
    }
};

Bounds bounds_of(const t_param_object* x)
{
    return {param_object_parameter_do_mmin_get(x), param_object_parameter_do_mmax_get(x)};
}

// An exponent of 0 or below would make the curve meaningless: such a parameter is linear.
double exponent_of(const t_param_object* x)
{
    const double e = x->parameter_exponent;
    return std::isfinite(e) && e > 0 ? e : 1.0;
}

// low + span * ((v - low) / span) ^ power; low itself for an empty range.
double curve(const Bounds& b, double v, double power)
{
    // An empty range would mean a division by zero below.
    if (b.span() == 0)
        return b.low;
    if (power == 1.0)
        return v;
    // In 0 to 100 with power 2, 50 gives the ratio 0.5, then 0.25, and so 25. The clamp keeps the
    // ratio from going negative, where a fractional power has no real result.
    const double ratio = std::clamp((v - b.low) / b.span(), 0.0, 1.0);
    return b.low + b.span() * std::pow(ratio, power);
}

}  // namespace

// The half is added in the direction of the sign before truncating: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double v)
{
    return std::trunc(v + (v < 0 ? -0.5 : 0.5));
}

double param_object_parameter_do_mmin_get(const t_param_object* x)
{
    return x->parameter_type == kParamEnum ? 0.0 : x->parameter_mmin;
}

double param_object_parameter_do_mmax_get(const t_param_object* x)
{
    // Enum values are indices, so four entries end at 3, and an enum without entries ends at -1.
    return x->parameter_type == kParamEnum ? static_cast<double>(x->enum_count - 1) : x->parameter_mmax;
}

double param_object_clip_and_step(const t_param_object* x, double v)
{
    const Bounds b = bounds_of(x);
    switch (x->parameter_type) {
    case kParamEnum:
        // The upper limit is held at 0 or above because an empty enum has -1 there, and std::clamp
        // needs its limits in order.
        return std::clamp(std::isnan(v) ? 0.0 : v, 0.0, std::max(0.0, b.high));
    case kParamFloat:
    case kParamInt: {
        v = b.clip(v);
        if (x->parameter_steps > 1 && b.span() != 0) {
            // Five steps in 0 to 100 lie 25 apart: 40 / 25 = 1.6 rounds to 2 and gives 50. The
            // second clip catches rounding that lands just past a bound.
            const double step = b.span() / static_cast<double>(x->parameter_steps - 1);
            v = b.clip(b.low + step * round_half_away((v - b.low) / step));
        }
        return v;
    }
    default:
        return v;
    }
}

// The inverse of param_object_linear2real: the same curve with the reciprocal power, so an
// exponent of 2 that took 50 to 25 is undone by 0.5.
double param_object_real2linear(const t_param_object* x, double object_value)
{
    const Bounds b = bounds_of(x);
    return curve(b, b.clip(object_value), 1.0 / exponent_of(x));
}

double param_object_linear2real(const t_param_object* x, double host_value)
{
    const Bounds b = bounds_of(x);
    return curve(b, b.clip(host_value), exponent_of(x));
}

// The position is spread evenly over the host-facing range and then bent by the curve. In 0 to 10
// with exponent 2, position 0.5 gives 5 and then 2.5, which types other than float round to 3.
double param_object_distance2real(const t_param_object* x, double position)
{
    const Bounds b = bounds_of(x);
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    const double v = param_object_linear2real(x, b.clip(b.low + p * b.span()));
    return x->parameter_type == kParamFloat ? v : round_half_away(v);
}

double param_object_real2distance(const t_param_object* x, double value)
{
    const Bounds b = bounds_of(x);
    if (b.span() == 0)
        return 0.0;
    return (param_object_real2linear(x, value) - b.low) / b.span();
}

void param_utils_set_rampstate(t_param_rampstate* ramp, double from, double to, double now, double duration)
{
    // A duration of 0 puts the whole distance into the increment, so going from 2 to 10 gives 8,
    // which the next update adds in one go.
    ramp->increment = from == to ? 0.0 : (to - from) / (duration == 0 ? 1.0 : duration);
    ramp->remaining = duration;
    ramp->last_time = now;
}

void param_utils_update_value_from_rampstate(double* value, t_param_rampstate* ramp, double now)
{
    const double elapsed = now - ramp->last_time;
    // Time past the end of the ramp is cut off. From 0 to 100 over 10 the increment is 10: an
    // update at 4 adds 40 and leaves 6, and one at 12 uses only those 6 and adds 60.
    const double step = elapsed > 0 ? std::min(elapsed, ramp->remaining) : 0.0;
    *value += step != 0 ? ramp->increment * step : ramp->increment;
    ramp->remaining -= step;
    ramp->last_time = now;
    // A zero increment marks the ramp as finished, which is what the tick tests before it moves a
    // value.
    if (ramp->remaining <= 0)
        ramp->increment = 0;
}

}  // namespace kiv::params
