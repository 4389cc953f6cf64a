// The type of a parameter and the attributes that follow it: range, enumeration items,
// modulation mode, visibility and unit style, and which attributes the owner offers for it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/sysmem.h"
#include "kiv/params.h"
#include "param/param_internal.h"
#include "param/param_setters.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

constexpr t_atom_long kItemsContext = 2304;

bool numeric_type(const t_param_object* x)
{
    return x->parameter_type == kParamFloat || x->parameter_type == kParamInt;
}

bool file_like(const t_param_object* x)
{
    return x->parameter_type == kParamBlob || x->parameter_type == kParamFile;
}

// Disables or enables the attribute on the valueof object and its "_" twin on the owner, both
// only when the twin's state differs.
void set_pair_disabled(t_param_object* x, const char* name, bool disabled)
{
    if (!x->owner)
        return;
    symbol* twin = gensym((std::string("_") + name).c_str());
    if ((object_attr_getdisabled(x->owner, twin) != 0) == disabled)
        return;
    if (object* v = param_object_get_valueof(x))
        object_attr_setdisabled(v, gensym(name), disabled);
    object_attr_setdisabled(x->owner, twin, disabled);
}

// Unit text serves the numeric types in whatever style, but an Enum only in the custom style.
bool units_disabled(const t_param_object* x)
{
    return file_like(x) || (x->parameter_type == kParamEnum && x->parameter_unitstyle != kUnitCustom);
}

bool modrange_disabled(const t_param_object* x)
{
    return !numeric_type(x) || x->parameter_modmode != kModAbsolute;
}

// The rows are worked out from the current type, modulation mode and unit style, so these fields
// must be settled first. An Enum with the native style gets units, modmode and modrange disabled
// and enum_icons enabled; a file-like type gets every row disabled.
void apply_disabled_table(t_param_object* x)
{
    const bool blob = file_like(x);
    const struct {
        const char* name;
        bool disabled;
    } rows[] = {
        {"parameter_range", blob},
        {"parameter_exponent", blob},
        {"parameter_steps", blob},
        {"parameter_speedlim", blob},
        {"parameter_defer", blob},
        {"parameter_unitstyle", blob},
        {"parameter_units", units_disabled(x)},
        {"parameter_info", blob},
        {"parameter_modmode", blob || x->parameter_type == kParamEnum},
        {"parameter_modrange", modrange_disabled(x)},
        {"parameter_enum_icons", x->parameter_type != kParamEnum},
    };
    for (const auto& r : rows)
        set_pair_disabled(x, r.name, r.disabled);
}

// Offers the enumerated items flagged in the text on the valueof object and the owner's twin,
// and tells the owner's clients of the twin.
void set_enabled_items(t_param_object* x, const char* name, const char* flags)
{
    std::vector<atom> av;
    // Each 0 or 1 becomes one long at the position of its item and other characters are skipped,
    // so "1 0 0 0 1" gives five atoms that enable items 0 and 4.
    for (const char* c = flags; *c; ++c) {
        if (*c == '0' || *c == '1') {
            atom a;
            atom_setlong(&a, *c - '0');
            av.push_back(a);
        }
    }
    const auto n = static_cast<t_atom_long>(av.size());
    if (object* v = param_object_get_valueof(x); v && object_attr_get(v, gensym(name)))
        object_attr_setenumenabled(v, gensym(name), n, av.data());
    symbol* twin = gensym((std::string("_") + name).c_str());
    // The owner is not tested here; the type setter leads to this call only when there is one.
    if (void* attr = object_attr_get(x->owner, twin)) {
        object_attr_setenumenabled(x->owner, twin, n, av.data());
        object_notify(x->owner, param_syms().attr_modified, attr);
    }
}

// The place of a digit is the item's value in that attribute. The strings set before the switch
// serve Blob and File: no modulation mode, visibility items 1 and 2, and the last unit style.
void apply_enabled_items(t_param_object* x)
{
    const char* modmodes = "0 0 0 0 0";
    const char* visibilities = "0 1 1";
    const char* unitstyles = "0 0 0 0 0 0 0 0 0 0 1";
    switch (x->parameter_type) {
    case kParamFloat:
        modmodes = "1 1 1 1 1";
        visibilities = "1 1 1";
        unitstyles = "1 1 1 1 1 1 1 1 1 1 1";
        break;
    case kParamInt:
        modmodes = "1 0 0 0 1";
        visibilities = "1 1 1";
        unitstyles = "1 1 1 1 1 1 1 1 1 1 1";
        break;
    case kParamEnum:
        modmodes = "1 0 0 0 0";
        visibilities = "1 1 1";
        unitstyles = "0 0 0 0 0 0 0 0 0 1 1";
        break;
    default:
        break;
    }
    set_enabled_items(x, "parameter_modmode", modmodes);
    set_enabled_items(x, "parameter_invisible", visibilities);
    set_enabled_items(x, "parameter_unitstyle", unitstyles);
}

// Takes over items, which must come from sysmem_newptr, and frees the previous list. Anything
// still needed from the old list has to be read before this call.
void store_items(t_param_object* x, long n, atom* items)
{
    sysmem_freeptr(x->enum_items);
    x->enum_items = items;
    x->enum_count = n;
}

// The long items 0..n-1.
void set_counted_items(t_param_object* x, long n)
{
    std::vector<atom> av(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i)
        atom_setlong(&av[static_cast<std::size_t>(i)], i);
    param_object_parameter_enum_set(x, nullptr, n, av.data());
}

// Brings the host-facing value into the new bounds; a registered parameter's owner follows.
void clip_host_value(t_param_object* x)
{
    const double fitted = param_object_clip_and_step(x, x->parameter_arvoval);
    if (fitted == x->parameter_arvoval)
        return;
    // Before registration the field is written directly; param_object_loadfn fits the value once
    // more when it registers the parameter.
    if (x->owner && x->initialized)
        param_object_parameter_arvoval_setter(x, fitted);
    else
        x->parameter_arvoval = fitted;
}

// Stores one bound of the range as the bound of host values too; the automation value and the
// host-facing value are brought inside it.
void store_bound(t_param_object* x, double v, bool maximum)
{
    (maximum ? x->parameter_mmax : x->parameter_mmin) = v;
    (maximum ? x->parameter_lmax : x->parameter_lmin) = v;
    const double a = x->parameter_automation_value;
    // An automation value of 0.8 drops to 0.5 under a new maximum of 0.5, and a new minimum of 0.2
    // then leaves it there. The previous value is set to the same, so the clipping leaves no
    // difference between the two.
    x->parameter_automation_value = maximum ? std::min(a, v) : std::max(a, v);
    x->previous_automation_value = x->parameter_automation_value;
    clip_host_value(x);
}

// Reads the owner's overriding range: two atoms, or nothing.
bool owner_minmax(t_param_object* x, atom out[2])
{
    if (!x->owner || !object_attr_get(x->owner, param_syms().minmax))
        return false;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x->owner, param_syms().minmax, &ac, &av) != 0 || !av)
        return false;
    // A range of another length is ignored. The atoms are copied out before the array is freed, so
    // the caller has nothing to release.
    const bool two = ac == 2;
    if (two) {
        out[0] = av[0];
        out[1] = av[1];
    }
    sysmem_freeptr(av);
    return two;
}

}  // namespace

// Later steps rely on the order: the type is stored, then its bounds, then the host value goes
// through its setter, and visibility and the owner's attributes follow. A number outside the known
// types is clamped to kParamFloat or kParamFile.
t_kiv_err param_object_parameter_type_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    const int32_t previous = x->parameter_type;
    x->parameter_type = static_cast<int32_t>(std::clamp<t_atom_long>(atom_getlong(av), kParamFloat, kParamFile));
    // An Enum needs at least two items. The nested pass finds two and runs to the end; previous is
    // by then already kParamEnum, so that pass does not write the range back.
    if (x->parameter_type == kParamEnum && x->enum_count < 2) {
        // The item setter applies the type again.
        set_counted_items(x, 2);
        return 0;
    }
    if (x->parameter_type == kParamEnum) {
        x->parameter_lmin = 0;
        // Item positions are the values: five items give 0 to 4.
        x->parameter_lmax = static_cast<double>(x->enum_count - 1);
        if (x->parameter_unitstyle <= 8)
            x->parameter_unitstyle = kUnitNative;
    } else if (numeric_type(x)) {
        x->parameter_lmin = x->parameter_mmin;
        x->parameter_lmax = x->parameter_mmax;
    }
    if (x->parameter_type <= kParamEnum && x->owner && x->initialized)
        param_object_parameter_arvoval_setter(x, x->parameter_arvoval);
    // Sent through the setter because the new type may allow fewer states: a Blob that had
    // kAutomatedAndStored ends with kStoredOnly.
    atom visibility;
    atom_setlong(&visibility, x->parameter_invisible);
    param_object_parameter_invisible_set(x, nullptr, 1, &visibility);
    if (x->owner) {
        // An Int offers None and Absolute only: modulation it had stays on as Absolute. The
        // mode changes before the table so that the modulation range follows it.
        if (previous != kParamInt && x->parameter_type == kParamInt && x->parameter_modmode != kModNone)
            x->parameter_modmode = kModAbsolute;
        object_attr_setdisabled(x->owner, param_syms().parameter_mappable, file_like(x));
        apply_disabled_table(x);
        apply_enabled_items(x);
    }
    // After a real change the range is read in the form of the new type and written back, which
    // fits the bounds and the owner to it. A Float range of 0.5 to 1.5 turned Int is read as 0 and
    // 1, unless the owner overrides it. For Blob and File the getter fails with a count of 0.
    if (previous != x->parameter_type) {
        t_atom_long n = 0;
        atom* range = nullptr;
        if (param_object_parameter_range_get(x, nullptr, &n, &range) == 0 && n > 0)
            param_object_parameter_range_set(x, nullptr, n, range);
        sysmem_freeptr(range);
    }
    return 0;
}

// A symbol keeps the stored minimum but still goes through store_bound. An Int's minimum is raised
// if it lies more than kIntSpan below the maximum stored at that moment, so the maximum must be
// current.
t_kiv_err param_object_parameter_mmin_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    double v = is_symbol(av) ? x->parameter_mmin : atom_getfloat(av);
    if (x->parameter_type == kParamEnum)
        v = 0;
    else if (x->parameter_type == kParamInt)
        v = std::max(v, x->parameter_mmax - kIntSpan);
    store_bound(x, v, false);
    return 0;
}

t_kiv_err param_object_parameter_mmax_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    double v = is_symbol(av) ? x->parameter_mmax : atom_getfloat(av);
    if (x->parameter_type == kParamInt)
        v = std::min(v, x->parameter_mmin + kIntSpan);
    store_bound(x, v, true);
    // An Enum without items gets them from the maximum: 3 gives four items, for 0 to 3. A maximum
    // of 0 or less asks for one, which the type setter then raises to two. The test against
    // kMaxItems comes before the cast, so a huge value is not converted.
    if (x->parameter_type == kParamEnum && x->enum_count == 0)
        set_counted_items(x, v <= 0 ? 1 : v >= kMaxItems ? kMaxItems : static_cast<long>(v) + 1);
    return 0;
}

t_kiv_err param_object_parameter_mmin_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    if (x->parameter_type == kParamEnum)
        return answer_long(ac, av, 0);
    return answer_float(ac, av, x->parameter_mmin);
}

t_kiv_err param_object_parameter_mmax_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    if (x->parameter_type == kParamEnum)
        return answer_long(ac, av, x->enum_count - 1);
    return answer_float(ac, av, x->parameter_mmax);
}

t_kiv_err param_object_parameter_enum_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    // Null atoms or a count below zero give an empty list, and a list longer than kMaxItems is
    // cut. An Enum left with fewer than two items gets two counted ones when the type is applied
    // below.
    const long n = av ? static_cast<long>(std::clamp<t_atom_long>(ac, 0, kMaxItems)) : 0;
    atom* items = n ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(sizeof(atom)) * n)) : nullptr;
    if (n && !items)
        return -4;
    // The copy is complete before store_items frees the old list, so av may point into that list.
    for (long i = 0; i < n; ++i) {
        atom_setsym(items + i, item_symbol(av + i));
    }
    store_items(x, n, items);
    // The bounds and the owner's attributes depend on the item count, and the type setter works
    // them out anew.
    in_parameter_context(kItemsContext, x, [x] {
        object_attr_setlong(x, param_syms().parameter_type, x->parameter_type);
    });
    return 0;
}

t_kiv_err param_object_parameter_enum_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    return answer_atoms(ac, av, x->enum_count, x->enum_items);
}

t_kiv_err param_object_parameter_range_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    if (file_like(x)) {
        if (ac)
            *ac = 0;
        return -1;
    }
    if (x->parameter_type == kParamEnum)
        return answer_atoms(ac, av, x->enum_count, x->enum_items);
    atom pair[2];
    double lo = x->parameter_mmin;
    double hi = x->parameter_mmax;
    if (atom own[2]; owner_minmax(x, own)) {
        lo = atom_getfloat(own);
        hi = atom_getfloat(own + 1);
    }
    if (x->parameter_type == kParamInt) {
        // Bounds stored as doubles may lie beyond the integers: they are held at the edge.
        constexpr double kEdge = 9.2e18;
        // 9.2e18 lies just below 2^63, about 9.223e18, so the cast fits a 64-bit integer: a bound
        // of 1e300 answers 9200000000000000000. Fractions are cut, 1.9 to 1.
        atom_setlong(pair, static_cast<t_atom_long>(std::clamp(lo, -kEdge, kEdge)));
        atom_setlong(pair + 1, static_cast<t_atom_long>(std::clamp(hi, -kEdge, kEdge)));
    } else {
        atom_setfloat(pair, lo);
        atom_setfloat(pair + 1, hi);
    }
    return answer_atoms(ac, av, 2, pair);
}

t_kiv_err param_object_parameter_range_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 2 || !av)
        return 0;
    if (x->parameter_type == kParamEnum) {
        // An owner with range attributes takes the items, or gives its own.
        t_atom_long n = ac;
        atom* items = av;
        if (x->owner)
            object_parameter_minmax_set_fromrange(x->owner, kParamEnum, av, av + 1, ac, av, &n, &items);
        const t_kiv_err err = n > 0 && items ? param_object_parameter_enum_set(x, nullptr, n, items) : 0;
        // A list other than the caller's came from the owner and is freed here; av stays the
        // caller's.
        if (items != av)
            sysmem_freeptr(items);
        return err;
    }
    if (!numeric_type(x) || is_symbol(av) || is_symbol(av + 1))
        return 0;
    atom bounds[2];
    if (x->parameter_type == kParamInt) {
        const t_atom_long a = atom_getlong(av);
        const t_atom_long b = atom_getlong(av + 1);
        // An Int pair is sorted, so 10 2 becomes 2 to 10, unlike a Float pair, which keeps the
        // order given.
        const t_atom_long low = std::min(a, b);
        const t_atom_long high = std::max(a, b);
        atom_setlong(bounds, low);
        // Near the top of the integers the pair is narrower than the span already.
        const bool near_top = low > std::numeric_limits<t_atom_long>::max() - kIntSpan;
        // The sum is evaluated only when near_top is false, so it cannot overflow.
        atom_setlong(bounds + 1, near_top ? high : std::min(high, low + kIntSpan));
    } else {
        atom_setfloat(bounds, atom_getfloat(av));
        atom_setfloat(bounds + 1, atom_getfloat(av + 1));
    }
    if (x->owner) {
        // An owner with range attributes takes the pair, or forces its own.
        t_atom_long n = 2;
        atom* taken = bounds;
        object_parameter_minmax_set_fromrange(x->owner, x->parameter_type, bounds, bounds + 1, 2, bounds, &n, &taken);
        if (n < 2 || !taken)
            return 0;
        if (x->parameter_type == kParamInt) {
            const t_atom_long a = atom_getlong(bounds);
            const t_atom_long b = atom_getlong(bounds + 1);
            atom_setlong(bounds, std::min(a, b));
            atom_setlong(bounds + 1, std::max(a, b));
        }
    }
    // Both bounds are stored before either setter runs, so that each sees the new pair.
    x->parameter_mmin = atom_getfloat(bounds);
    // With the former maximum still in place, the minimum setter could raise a new Int minimum to
    // that maximum less kIntSpan.
    x->parameter_mmax = atom_getfloat(bounds + 1);
    object_attr_setvalueof(x, param_syms().parameter_mmin, 1, bounds);
    object_attr_setvalueof(x, param_syms().parameter_mmax, 1, bounds + 1);
    return 0;
}

t_kiv_err param_object_parameter_modmode_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    const t_atom_long v = atom_getlong(av);
    if (x->parameter_type == kParamFloat)
        x->parameter_modmode = static_cast<int32_t>(std::clamp<t_atom_long>(v, kModNone, kModAbsolute));
    else if (x->parameter_type == kParamInt)
        x->parameter_modmode = v > kModAdditive ? kModAbsolute : kModNone;
    else
        x->parameter_modmode = kModNone;
    set_pair_disabled(x, "parameter_modrange", x->parameter_modmode != kModAbsolute);
    // The clip modulation value restarts at 1 for kModUnipolar and at 0 otherwise, and the former
    // ramp's increment is dropped so that it does not carry on into the new mode.
    x->parameter_clipmodulation_value = x->parameter_modmode == kModUnipolar ? 1.0 : 0.0;
    x->clipmodulation_ramp.increment = 0;
    return 0;
}

// The field can hold a mode that the present type does not offer, as the type setter leaves it
// alone for Enum and file-like types. It is hidden here rather than cleared, so a Float turned
// Blob and back to Float answers its old mode.
t_kiv_err param_object_parameter_modmode_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    t_atom_long mode = kModNone;
    if (x->parameter_type == kParamFloat)
        mode = x->parameter_modmode;
    else if (x->parameter_type == kParamInt && x->parameter_modmode == kModAbsolute)
        mode = kModAbsolute;
    return answer_long(ac, av, mode);
}

t_kiv_err param_object_parameter_invisible_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    // Compared and clamped as a full integer before the cast to char: 256 becomes kHidden, where a
    // bare cast would give 0.
    const t_atom_long v = atom_getlong(av);
    if (file_like(x))
        x->parameter_invisible = v < kHidden ? kStoredOnly : kHidden;
    else
        x->parameter_invisible = static_cast<char>(std::clamp<t_atom_long>(v, kAutomatedAndStored, kHidden));
    return 0;
}

t_kiv_err param_object_parameter_invisible_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    t_atom_long v = x->parameter_invisible;
    if (file_like(x))
        v = v < kHidden ? kStoredOnly : kHidden;
    return answer_long(ac, av, v);
}

// An Enum has two styles here: asking for 3 gives kUnitCustom, although the type setter moves a
// style of 8 or less to kUnitNative.
t_kiv_err param_object_parameter_unitstyle_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    const t_atom_long v = atom_getlong(av);
    if (x->parameter_type == kParamEnum)
        x->parameter_unitstyle = v < kUnitNative ? kUnitCustom : kUnitNative;
    else
        x->parameter_unitstyle = static_cast<int32_t>(std::clamp<t_atom_long>(v, 0, kUnitNative));
    set_pair_disabled(x, "parameter_units", units_disabled(x));
    return 0;
}

}  // namespace kiv::params
