// What an event's value becomes: the default mapping of continuous sources (steps, exponent,
// output range) and the trigger behaviours of switch-like sources (keys, notes).
#include <cmath>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "map/map_internal.h"

namespace kiv::params {
namespace {

enum Trigger : uint32_t { kToggle = 0, kMomentary = 1, kCycle = 2, kRetrigger = 3 };

// Reads the parameter's present value. The atoms handed back are freed on success and failure
// alike, so the value is taken out first.
bool current_value(const MapRecord& r, double* out)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    const bool ok = parameter_api_getvalue(r.patcher, r.dstname, &ac, &av) == 0 && ac > 0 && av;
    if (ok)
        *out = atom_getfloat(av);
    if (av)
        sysmem_freeptr(av);
    return ok;
}

bool near_zero(double v)
{
    return std::fabs(v) <= kEpsilon;
}

// Away from the nearer end; from the middle, to min.
t_kiv_err toggle(const MapRecord& r, double current, double* out)
{
    *out = std::fabs(current - r.min) < std::fabs(current - r.raz) ? r.raz : r.min;
    return 0;
}

// Steps by one from min towards raz, then starts again at min. With min 0 and raz 3 the values run
// 0, 1, 2, 3, 0; with min 3 and raz 0 they run 3, 2, 1, 0, 3.
t_kiv_err cycle(const MapRecord& r, double current, double* out)
{
    t_parameter_api_info info{};
    if (parameter_api_getinfo(r.patcher, r.dstname, &info) != 0)
        return -1;
    if (info.type == 0)  // Float: as Toggle
        return toggle(r, current, out);
    if (info.type != 1 && info.type != 2)
        return -1;  // nothing to count through
    if (near_zero(r.min - r.raz))
        *out = current;
    else if (r.raz > r.min)
        *out = current + 1 > r.raz ? r.min : current + 1;
    else
        *out = current - 1 < r.raz ? r.min : current - 1;
    return 0;
}

}  // namespace

// Rounds to steps, applies the exponent, then spreads the result over the bounds. With 4 steps,
// scale 2 and bounds 0 to 100, an x of 0.6 rounds to 0.5, becomes 0.25 and gives 25.
double default_mapping(const MapRecord& r, double x)
{
    double v = near_zero(x) ? 0.0 : x;
    // A single step acts as a switch: anything above zero gives the full value.
    if (r.steps == 1 && v > 0) {
        v = 1;
    } else if (r.steps > 1 && v != 0) {
        const double q = 1.0 / static_cast<double>(r.steps);
        v = q * std::round(v / q);
    }
    // Zero skips the logarithm, so a zero input gives min whatever the scale is.
    if (v != 0 && std::fabs(r.scale - 1.0) > kEpsilon)
        v = std::exp(std::log(v) * r.scale);
    return r.min + (r.raz - r.min) * v;
}

t_kiv_err default_trigger(const MapRecord& r, double x, double* out)
{
    const bool release = near_zero(x);
    double current = 0;
    if (r.trigger == kMomentary) {
        *out = release ? r.min : r.raz;
        return 0;
    }
    // Apart from momentary, a release is declined, so one press acts once. An unreadable current
    // value is declined as well, since these triggers start from it.
    if (release || r.trigger > kRetrigger || !current_value(r, &current))
        return -1;
    switch (r.trigger) {
    case kToggle:
        return toggle(r, current, out);
    case kCycle:
        return cycle(r, current, out);
    // Retrigger gives the current value again.
    default:
        *out = current;
        return 0;
    }
}

t_kiv_err midi_custommap(const MapRecord& r, const SourceEvent& e, double x, double* out)
{
    const char* name = e.srcname ? e.srcname->name : "";
    // Controllers and bends are positions and run through the continuous mapping; other names, and
    // a missing one, are treated as triggers.
    if (std::strstr(name, ".ctrl.") || std::strstr(name, ".ctrl14.") || !std::strncmp(name, "bend.", 5)) {
        *out = default_mapping(r, x);
        return 0;
    }
    return default_trigger(r, x, out);
}

t_kiv_err key_custommap(const MapRecord& r, const SourceEvent&, double x, double* out)
{
    return default_trigger(r, x, out);
}

}  // namespace kiv::params
