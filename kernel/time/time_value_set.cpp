// Setting and reading a time value.
#include <algorithm>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/itmtime.h"
#include "kiv/symbol.h"
#include "time/itm_internal.h"
#include "time/time_value_internal.h"

namespace kiv::time {

namespace {

// Atoms a value may be given (the leading symbol included).
constexpr long kMaxValueAtoms = 64;

bool is_bbu_unit(const symbol* unit)
{
    static symbol* s_bbu = gensym("bbu");
    static symbol* s_long = gensym("bars.beats.units");
    return unit == s_bbu || unit == s_long;
}

// Whether the parsed value lies below the value's minimum.
bool below_minimum(t_timevalue* v, t_itm* x, const t_itm_timevalue& value)
{
    long n = 0;
    atom* atoms = nullptr;
    // A minimum that is absent, empty or cannot be parsed sets no bound.
    if (!v->minimum || atomarray_getatoms(v->minimum, &n, &atoms) != 0 || n <= 0)
        return false;
    t_itm_timevalue minimum{0, 0, v->unit};
    if (itm_parse(x, n, atoms, v->flags, &minimum.ticks, &minimum.ms, &minimum.unit, nullptr, nullptr) != 0)
        return false;
    return itm_compare_times(x, &value, &minimum) < 0;
}

}  // namespace

// Everything is parsed into locals, and the value is written only after all checks, so a rejected
// input leaves it as it was. The locals start from the present unit and bars, beats and units.
bool parse_into(t_timevalue* v, long argc, atom* argv)
{
    t_itm* x = timebase_of(v);
    t_itm_timevalue value{0, 0, v->unit};
    t_itm_bbu bbu{v->bars, v->beats, v->units};
    char from_bbu = 0;
    if (itm_parse(x, argc, argv, v->flags, &value.ticks, &value.ms, &value.unit, &bbu, &from_bbu) != 0)
        return false;
    if (v->flags & TIME_FLAGS_POSITIVE) {
        if (value.ticks < 0 && value.ms < 0)
            return false;
        if (below_minimum(v, x, value))
            return false;
    }
    v->ticks = value.ticks;
    v->ms = value.ms;
    v->unit = value.unit;
    // The fixed flag follows the unit on each successful parse, and the scheduling code picks its
    // clock by it.
    if (itm_isunitfixed(v->unit)) {
        v->flags |= TIME_FLAGS_FIXED;
        if (v->unit == gensym("samples"))
            v->samples = v->ms * (x ? itm_getsr(x) : kDefaultSampleRate) * 0.001;
    } else {
        v->flags &= ~TIME_FLAGS_FIXED;
    }
    // This flag lets timevalue_update_timesignature work out the ticks again from the stored bars,
    // beats and units when the signature changes.
    if (from_bbu) {
        v->flags |= TIME_FLAGS_BBUSOURCE;
        v->bars = bbu.bars;
        v->beats = bbu.beats;
        v->units = bbu.units;
    } else {
        v->flags &= ~TIME_FLAGS_BBUSOURCE;
    }
    return true;
}

// The conversion uses the timebase's signature at the time of the call and differs for positions
// and durations. A value flagged positive is held at 0 or above.
double ticks_of_bbu(const t_timevalue* v, t_itm* x)
{
    double ticks = 0;
    itm_barbeatunitstoticks(x, static_cast<long>(v->bars), static_cast<long>(v->beats), &ticks,
                            (v->flags & TIME_FLAGS_POSITION) ? 1 : 0, static_cast<double>(v->units));
    if ((v->flags & TIME_FLAGS_POSITIVE) && ticks < 0)
        return 0;
    return ticks;
}

// Only permanent values are armed by a change of value. With the check flag set, the owner is
// asked first and can refuse by answering 0.
void schedule_if_permanent(t_timevalue* v)
{
    if (!(v->flags & TIME_FLAGS_PERMANENT))
        return;
    if (v->flags & TIME_FLAGS_CHECKSCHEDULE) {
        static symbol* s_canschedule = gensym("canschedule");
        if (!object_method(v->owner, s_canschedule, v->name))
            return;
    }
    time_schedule(v, nullptr);
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

KIV_EXPORT void time_setvalue(t_timevalue* v, symbol* s, long argc, atom* argv)
{
    if (!v)
        return;
    std::vector<atom> atoms;
    // A symbol other than "list" is itself part of the value, so the message 4n without arguments
    // becomes the single atom 4n.
    if (s && s != gensym("list")) {
        atoms.emplace_back();
        atom_setsym(&atoms.back(), s);
    }
    // At most 63 arguments are taken, which leaves room for the leading symbol. A null argv counts
    // as no arguments, and a negative count as 0.
    const long taken = argv ? std::clamp<long>(argc, 0, kMaxValueAtoms - 1) : 0;
    atoms.insert(atoms.end(), argv, argv + taken);
    // On a failed parse the old value stays, and the steps below work with that one.
    parse_into(v, static_cast<long>(atoms.size()), atoms.data());
    schedule_if_permanent(v);
    if (v->listened)
        object_attr_setfloat(v->owner, v->listened, time_getms(v));
    if (v->name)
        object_attr_touch(v->owner, v->name);
}

KIV_EXPORT void time_setticks(t_timevalue* v, double ticks)
{
    if (v)
        v->ticks = ticks;
}

KIV_EXPORT double time_getticks(t_timevalue* v)
{
    if (!v)
        return 0;
    t_itm* x = timebase_of(v);
    // Bars and beats are converted anew so that the result follows the current signature. Zero
    // ticks are returned as they are, which time_now relies on when it puts 0 here for a moment.
    if (v->ticks == 0 || !is_bbu_unit(v->unit) || !x)
        return v->ticks;
    return ticks_of_bbu(v, x);
}

KIV_EXPORT double time_getms(t_timevalue* v)
{
    if (!v)
        return 0;
    t_itm* x = timebase_of(v);
    if (is_fixed(v)) {
        // Samples are converted at the current rate, and the result is also stored in ms.
        if (v->unit == gensym("samples"))
            v->ms = x ? itm_sampstoms(x, v->samples) : v->samples / (kDefaultSampleRate * 0.001);
        return v->ms;
    }
    // Without a timebase, kFixedResolution ticks count as 500 ms, the length of a beat at tempo
    // 120.
    return x ? itm_tickstoms(x, time_getticks(v)) : time_getticks(v) / kFixedResolution * 500.0;
}

// Returns the flag bit itself, so callers should test for nonzero and not for 1.
KIV_EXPORT t_atom_long time_isfixedunit(t_timevalue* v)
{
    return v ? (v->flags & TIME_FLAGS_FIXED) : 0;
}

}  // extern "C"
