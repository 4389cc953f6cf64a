// How a class's own attributes give its objects' parameter range: the two range attributes a
// class gets from class_parameter_mappable, the setters that replace its range attributes' own,
// and the exchange of a new parameter range with the owner.
#include <algorithm>
#include <cmath>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/obex.h"
#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "owner/param_owner.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;
using kiv::objects::method_as;

// Connects the range a class's own attributes describe with the range of its objects' parameters.
// class_parameter_mappable sets this up once per class: it adds the hasminmax and minmax
// attributes, writes the default type and range, and keeps the class's functions or replaces the
// setters of its range attributes. After that, minmax reads and writes the owner's range, the
// replaced setters pass owner changes on to the parameter, and
// object_parameter_minmax_set_fromrange offers a new parameter range to the owner. A flag stored
// on the object stops that last exchange from entering itself.
constexpr t_atom_long kMinimumIndex = 6;
constexpr t_atom_long kMaximumIndex = 7;
// Takes either a full item list or a low and high pair, as object_parameter_override_size_set uses
// it.
constexpr t_atom_long kRangeIndex = 39;

struct RangeSyms {
    symbol* getter = gensym("getter");
    symbol* setter = gensym("setter");
    symbol* enumgetter = gensym("enumgetter");
    symbol* enumsetter = gensym("enumsetter");
    symbol* override_minimum = gensym("override_minimum");
    symbol* override_maximum = gensym("override_maximum");
    symbol* override_size = gensym("override_size");
    symbol* override_watch = gensym("override_watch");
    symbol* readonly = gensym("readonly");
    // Key of the flag that is up on an object while object_parameter_minmax_set_fromrange is
    // exchanging a range.
    symbol* setting = gensym("##parameter_minmax_setting##");
};

// A local static, so the symbols are made on the first call and not during static initialization.
const RangeSyms& rs()
{
    static const RangeSyms s;
    return s;
}

const ParamSyms& range_syms()
{
    return param_syms();
}

// Functions are kept in attribute-attributes as one number.
template <typename Fn>
void keep_function(kivclass* c, symbol* attr, symbol* name, Fn fn)
{
    // A missing function leaves no entry, and the places that read one back test for null.
    if (!fn)
        return;
    atom a;
    atom_setlong(&a, reinterpret_cast<t_atom_long>(fn));
    class_attr_addattr_atoms(c, attr->name, name->name, gensym("long"), 0, 1, &a);
}

template <typename Fn>
Fn kept_function(object* x, symbol* attr, symbol* name)
{
    return reinterpret_cast<Fn>(attr_attr_function(x, attr, name));
}

// An override: the owner attribute it names and that attribute's previous setter, read from
// the class like the functions.
struct Override {
    symbol* attr = nullptr;
    method previous = nullptr;
};

Override override_of(object* x, symbol* name)
{
    Override o;
    long ac = 0;
    atom* av = nullptr;
    kivclass* c = x ? object_class(x) : nullptr;
    // Only the pair written by keep_override is accepted; anything else leaves both fields null,
    // which callers read as no override.
    if (c && class_attr_attr_getvalueof(c, range_syms().minmax, name, &ac, &av) == 0 && ac == 2 && av) {
        o.attr = atom_getsym(av);
        o.previous = reinterpret_cast<method>(atom_getlong(av + 1));
    }
    sysmem_freeptr(av);
    return o;
}

// The attribute must exist, since its record is used unchecked; class_parameter_mappable tests
// that with is_attribute before calling.
void keep_override(kivclass* c, symbol* name, symbol* attr, t_kiv_err (*replacement)(object*, void*, t_atom_long, atom*))
{
    auto* a = static_cast<t_attr*>(class_attr_get(c, attr));
    atom entry[2];
    atom_setsym(entry, attr);
    // The setter has to be saved before it is replaced below, or the replacement would find itself
    // as the previous setter and call itself without end.
    atom_setlong(entry + 1, reinterpret_cast<t_atom_long>(a->set));
    class_attr_addattr_atoms(c, range_syms().minmax->name, name->name, gensym("atom"), 0, 2, entry);
    a->set = as_method(replacement);
}

bool is_attribute(kivclass* c, void* name)
{
    return name && class_attr_get(c, static_cast<symbol*>(name));
}

// Some pointer fields of the mappable info carry a flag instead. Only the low byte counts, so 1 is
// true and 0x100 is false.
bool flag_of(void* word)
{
    return (reinterpret_cast<t_atom_long>(word) & 0xFF) != 0;
}

bool has_minmax_on(object* x)
{
    return object_attr_getlong(x, range_syms().hasminmax) != 0;
}

// One number from an owner attribute; false for a symbol.
bool read_number(object* x, symbol* attr, double fallback, double* out)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    *out = fallback;
    // An attribute that cannot be read or is empty counts as a number and leaves the fallback in
    // place.
    if (object_attr_getvalueof(x, attr, &ac, &av) != 0 || ac < 1 || !av) {
        sysmem_freeptr(av);
        return true;
    }
    const bool number = atom_gettype(av) != atomtype_symbol;
    if (number)
        *out = atom_getfloat(av);
    sysmem_freeptr(av);
    return number;
}

t_kiv_err answer_pair(t_atom_long* ac, atom** av, double a, double b)
{
    atom pair[2];
    atom_setfloat(pair, a);
    atom_setfloat(pair + 1, b);
    return answer_atoms(ac, av, 2, pair);
}

t_kiv_err answer_words(t_atom_long* ac, atom** av, const char* a, const char* b)
{
    if (!ac || !av)
        return -1;
    atom pair[2];
    atom_setsym(pair, gensym(a));
    atom_setsym(pair + 1, gensym(b));
    return answer_atoms(ac, av, 2, pair);
}

// Replaces the class's whole set of defaults, so settings given earlier through
// class_parameter_setinfo are lost and have to be made after class_parameter_mappable. Without
// range only the type is written.
void write_defaults(kivclass* c, t_atom_long type, double low, double high, bool range)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    dictionary_appendlong(d, range_syms().parameter_type, type);
    if (range) {
        dictionary_appendfloat(d, range_syms().parameter_mmin, low);
        dictionary_appendfloat(d, range_syms().parameter_mmax, high);
    }
    class_parameter_prototype_replace(c, d);
}

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

char object_parameter_hasminmax_true(object*)
{
    return 1;
}

char object_parameter_hasminmax_false(object*)
{
    return 0;
}

// The default item list for kind 1 in class_parameter_mappable; its items are numbers, where kind
// 2 has the words "off" and "on".
t_kiv_err object_parameter_enum_toggle_zeroone(object*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    atom pair[2];
    atom_setlong(pair, 0);
    atom_setlong(pair + 1, 1);
    return answer_atoms(ac, av, 2, pair);
}

t_kiv_err object_parameter_enum_toggle_offon(object*, t_atom_long* ac, atom** av)
{
    return answer_words(ac, av, "off", "on");
}

t_kiv_err object_parameter_hasminmax_get(object* x, void*, t_atom_long* ac, atom** av)
{
    auto getter = kept_function<t_param_hasminmax_getter>(x, range_syms().hasminmax, rs().getter);
    const char flag = getter ? getter(x) : object_parameter_hasminmax_false(x);
    // The flag goes through unsigned char, so the answer is between 0 and 255 even where char is
    // signed.
    return answer_long(ac, av, static_cast<unsigned char>(flag));
}

t_kiv_err object_parameter_hasminmax_set(object* x, void*, t_atom_long ac, atom* av)
{
    auto setter = kept_function<t_param_hasminmax_setter>(x, range_syms().hasminmax, rs().setter);
    // Without a kept setter the write is ignored and still reported as a success.
    if (!setter || ac <= 0 || !av)
        return 0;
    return setter(x, static_cast<char>(atom_getlong(av) & 0xFF));
}

// The range comes from the first source the class has: a minimum and maximum attribute, a size
// attribute, a kept getter, and last the parameter's own limits.
t_kiv_err object_parameter_minmax_get(object* x, void*, t_atom_long* ac, atom** av)
{
    const Override minimum = override_of(x, rs().override_minimum);
    const Override maximum = override_of(x, rs().override_maximum);
    if (minimum.attr && maximum.attr) {
        // While the owner has its range switched off there is no pair to give, and the error tells
        // callers so.
        if (!has_minmax_on(x))
            return -1;
        double lo = 0;
        double hi = 1;
        // A symbol in either attribute is not a limit, so the whole range is refused. An
        // unreadable attribute counts as 0 for the minimum and 1 for the maximum.
        if (!read_number(x, minimum.attr, 0, &lo) || !read_number(x, maximum.attr, 1, &hi))
            return -1;
        return answer_pair(ac, av, lo, hi);
    }
    if (const Override size = override_of(x, rs().override_size); size.attr) {
        double n = 0;
        read_number(x, size.attr, 0, &n);
        // A size of 8 gives the range 0 to 7.
        return answer_pair(ac, av, 0, n - 1);
    }
    if (auto getter = kept_function<t_param_minmax_getter>(x, range_syms().minmax, rs().getter)) {
        double lo = 0;
        double hi = 0;
        const t_kiv_err err = getter(x, &lo, &hi);
        return err ? err : answer_pair(ac, av, lo, hi);
    }
    const t_param_object* p = param_of(x);
    return p ? answer_pair(ac, av, p->parameter_mmin, p->parameter_mmax) : -1;
}

t_kiv_err object_parameter_minmax_set(object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 2 || !av)
        return -1;
    const Override minimum = override_of(x, rs().override_minimum);
    const Override maximum = override_of(x, rs().override_maximum);
    if (minimum.attr && maximum.attr) {
        if (object_attr_setvalueof(x, minimum.attr, 1, av) == 0)
            object_attr_setvalueof(x, maximum.attr, 1, av + 1);
        return -1;
    }
    // The reverse of the getter, in which only the high end counts because a size starts at 0: a
    // high end of 7 sets the size to 8.
    if (const Override size = override_of(x, rs().override_size); size.attr)
        return object_attr_setfloat(x, size.attr, atom_getfloat(av + 1) + 1);
    if (auto setter = kept_function<t_param_minmax_setter>(x, range_syms().minmax, rs().setter))
        return setter(x, atom_getfloat(av), atom_getfloat(av + 1));
    return -1;
}

// Turns the owner's minmax pair into the form the parameter type needs: a list of items for an
// enum, two whole numbers for an int, two floats for a float. Another type answers -1. The caller
// owns the array that comes back.
t_kiv_err object_parameter_range_from_minmax(object* x, t_atom_long type, t_atom_long* ac, atom** av)
{
    t_atom_long n = 0;
    atom* pair = nullptr;
    if (object_attr_getvalueof(x, range_syms().minmax, &n, &pair) != 0 || n < 2 || !pair) {
        sysmem_freeptr(pair);
        return -1;
    }
    const double lo = atom_getfloat(pair);
    const double hi = atom_getfloat(pair + 1);
    sysmem_freeptr(pair);
    t_kiv_err err = -1;
    if (type == kParamEnum) {
        if (auto getter = kept_function<t_param_items_getter>(x, range_syms().minmax, rs().enumgetter))
            return getter(x, ac, av);
        // Without an item getter the items are the whole numbers from 0 to the high end, so 3
        // gives 0, 1, 2, 3. The limits keep the count between 1 and kMaxItems.
        const long count = static_cast<long>(std::clamp(hi, 0.0, static_cast<double>(kMaxItems - 1))) + 1;
        atom* items = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(sizeof(atom)) * count));
        if (!items)
            return -4;
        for (long i = 0; i < count; ++i)
            atom_setlong(items + i, i);
        err = answer_atoms(ac, av, count, items);
        // answer_atoms has given the caller its own copy, so the working array can go.
        sysmem_freeptr(items);
    } else if (type == kParamInt) {
        atom longs[2];
        // Casting a double beyond the integer's range is undefined, so both ends are first held
        // just inside the 64-bit limits.
        atom_setlong(longs, static_cast<t_atom_long>(std::clamp(lo, -9.2e18, 9.2e18)));
        atom_setlong(longs + 1, static_cast<t_atom_long>(std::clamp(hi, -9.2e18, 9.2e18)));
        err = answer_atoms(ac, av, 2, longs);
    } else if (type == kParamFloat) {
        err = answer_pair(ac, av, lo, hi);
    }
    return err;
}

// Offers a new range to the owner; if the owner does not take it, answers the owner's range in its
// place. low and high are changed where they stand. out_av is either the caller's own av or, for
// an enum the owner refused, a new array that the caller has to free.
t_kiv_err object_parameter_minmax_set_fromrange(object* x, t_atom_long type, atom* low, atom* high, t_atom_long ac,
                                                atom* av, t_atom_long* out_ac, atom** out_av)
{
    *out_ac = ac;
    *out_av = av;
    if (!object_attr_get(x, range_syms().minmax))
        return 0;
    t_atom_long setting = 0;
    // A nested call on the same object ends here with an empty list, so an owner setter that
    // reports its change back cannot start the exchange again.
    if (object_obex_lookuplong(x, rs().setting, &setting) == 0 && setting) {
        *out_ac = 0;
        *out_av = nullptr;
        return 0;
    }
    object_obex_storelong(x, rs().setting, 1);
    bool taken = false;
    // A read-only owner is not asked at all; taken stays false and the owner's range is read
    // below.
    if (!object_attr_attr_getlong(x, range_syms().minmax, rs().readonly)) {
        if (type == kParamEnum) {
            auto setter = kept_function<t_param_items_setter>(x, range_syms().minmax, rs().enumsetter);
            if (setter && setter(x, ac, av) == 0) {
                taken = true;
            } else {
                // When the item setter is missing or refuses, the owner is offered the index range
                // instead: five items become 0 to 4.
                atom pair[2];
                atom_setlong(pair, 0);
                atom_setlong(pair + 1, ac - 1);
                taken = object_attr_setvalueof(x, range_syms().minmax, 2, pair) == 0;
            }
        } else {
            atom pair[2] = {*low, *high};
            taken = object_attr_setvalueof(x, range_syms().minmax, 2, pair) == 0;
        }
    }
    // The owner's range wins over the requested one. If it cannot be read either, the request
    // stands as given.
    if (!taken) {
        t_atom_long n = 0;
        atom* own = nullptr;
        if (object_parameter_range_from_minmax(x, type, &n, &own) == 0 && own) {
            if (type == kParamEnum) {
                *out_ac = n;
                *out_av = own;
                // The array now belongs to the caller, so it is taken out of reach of the release
                // below.
                own = nullptr;
            } else if (n >= 2) {
                *low = own[0];
                *high = own[1];
            }
        }
        sysmem_freeptr(own);
    }
    // The flag has to come down on each path that raised it, or later ranges for this object would
    // be answered as empty.
    object_obex_storelong(x, rs().setting, 0);
    return 0;
}

// Stands in for the setter of the class's minimum attribute: it runs the previous setter, then
// gives the parameter the same value as its minimum. At most one atom is passed on.
t_kiv_err object_parameter_override_minimum_set(object* x, void* attr, t_atom_long ac, atom* av)
{
    const Override o = override_of(x, rs().override_minimum);
    if (!o.previous)
        return -1;
    method_as<t_kiv_err (*)(object*, void*, t_atom_long, atom*)>(o.previous)(x, attr, std::min<t_atom_long>(ac, 1),
                                                                                 av);
    if (ac > 0 && av)
        object_parameter_setinfo(x, kMinimumIndex, 1, av);
    return 0;
}

t_kiv_err object_parameter_override_maximum_set(object* x, void* attr, t_atom_long ac, atom* av)
{
    const Override o = override_of(x, rs().override_maximum);
    if (!o.previous)
        return -1;
    method_as<t_kiv_err (*)(object*, void*, t_atom_long, atom*)>(o.previous)(x, attr, std::min<t_atom_long>(ac, 1),
                                                                                 av);
    // The parameter gets the value as it was sent, not as the previous setter may have stored it.
    // An empty message reaches the previous setter only.
    if (ac > 0 && av)
        object_parameter_setinfo(x, kMaximumIndex, 1, av);
    return 0;
}

// Stands in for the setter of a size attribute. The previous setter gets one float, and the
// parameter's range then follows the new size if the object has a parameter.
t_kiv_err object_parameter_override_size_set(object* x, void* attr, t_atom_long ac, atom* av)
{
    const Override o = override_of(x, rs().override_size);
    if (!o.previous)
        return -1;
    // A message without a value sets a size of 1.
    const double size = ac > 0 && av ? atom_getfloat(av) : 1;
    atom one;
    atom_setfloat(&one, size);
    method_as<t_kiv_err (*)(object*, void*, t_atom_long, atom*)>(o.previous)(x, attr, 1, &one);
    t_param_object* p = param_of(x);
    if (!p)
        return 0;
    if (p->parameter_type == kParamEnum) {
        t_atom_long n = 0;
        atom* items = nullptr;
        auto getter = kept_function<t_param_items_getter>(x, range_syms().minmax, rs().enumgetter);
        // The class's own items are preferred, and are read only after the size was set. Otherwise
        // the items are numbers, so size 4 gives 0, 1, 2, 3.
        if (!getter || getter(x, &n, &items) != 0) {
            n = std::clamp<t_atom_long>(static_cast<t_atom_long>(size), 0, kMaxItems);
            items = n ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(sizeof(atom) * n))) : nullptr;
            for (t_atom_long i = 0; items && i < n; ++i)
                atom_setlong(items + i, i);
        }
        // A size of 0 makes no items, and the parameter then keeps the range it had.
        if (n > 0 && items)
            object_parameter_setinfo(x, kRangeIndex, n, items);
        sysmem_freeptr(items);
        return 0;
    }
    atom pair[2];
    atom_setlong(pair, 0);
    // Both ends belong to the range, so a size of 8 becomes 0 to 7.
    atom_setlong(pair + 1, static_cast<t_atom_long>(size) - 1);
    object_parameter_setinfo(x, kRangeIndex, 2, pair);
    return 0;
}

// Changes info as it goes, filling in default functions and the range flag, so a caller that
// reuses it passes on those changes too.
void class_parameter_mappable(kivclass* c, t_param_mappable_info* info)
{
    if (!c || !info)
        return;
    // A class that is not mappable only gets its switch hidden, which works if
    // class_parameter_init has already added that switch.
    if (!(c->flags & CLASS_FLAG_PARAMETER) || (info->flags & PARAM_MAPPABLE_NOT_MAPPABLE)) {
        if (class_attr_get(c, range_syms().parameter_mappable))
            class_attr_addattr_parse(c, "parameter_mappable", "invisible", gensym("long"), 0, "1");
        return;
    }
    // A second call for the same class ends here, so the setters are not replaced twice.
    if (class_attr_get(c, range_syms().hasminmax) || class_attr_get(c, range_syms().minmax))
        return;
    class_addattr(c, attribute_new(range_syms().hasminmax->name, gensym("char"), 0, as_method(&object_parameter_hasminmax_get),
                                   as_method(&object_parameter_hasminmax_set)));
    class_attr_addattr_parse(c, range_syms().hasminmax->name, "invisible", gensym("long"), 0, "1");
    class_addattr(c, attribute_new(range_syms().minmax->name, gensym("atom"), 0, as_method(&object_parameter_minmax_get),
                                   as_method(&object_parameter_minmax_set)));
    class_attr_addattr_parse(c, range_syms().minmax->name, "invisible", gensym("long"), 0, "1");
    // The low four bits choose the defaults: 1 to 3 an enum, 4 to 6 an int with 0 to 127 for 4, 0
    // to 255 for 5 and no written range for 6. Kinds 3 and 6 turn on the range flag themselves.
    const t_atom_long kind = info->flags & 0xF;
    bool readonly = kind == 1 || kind == 2 || kind == 4 || kind == 5;
    if (kind >= 1 && kind <= 3) {
        write_defaults(c, kParamEnum, 0.0, 1.0, true);
        if (!info->items_get && kind == 1)
            info->items_get = &object_parameter_enum_toggle_zeroone;
        if (!info->items_get && kind == 2)
            info->items_get = &object_parameter_enum_toggle_offon;
        if (kind == 3)
            info->flags |= PARAM_MAPPABLE_RANGE;
        keep_function(c, range_syms().minmax, rs().enumgetter, info->items_get);
        keep_function(c, range_syms().minmax, rs().enumsetter, info->items_set);
    } else if (kind >= 4 && kind <= 6) {
        write_defaults(c, kParamInt, 0.0, kind == 4 ? 127.0 : 255.0, kind != 6);
        if (kind == 6)
            info->flags |= PARAM_MAPPABLE_RANGE;
    }
    if (!info->hasminmax_get)
        info->hasminmax_get = &object_parameter_hasminmax_true;
    keep_function(c, range_syms().hasminmax, rs().getter, info->hasminmax_get);
    keep_function(c, range_syms().hasminmax, rs().setter, info->hasminmax_set);
    // Without the range flag the owner has no source to write to, so minmax becomes read-only
    // whatever the kind.
    if (!(info->flags & PARAM_MAPPABLE_RANGE)) {
        readonly = true;
    } else if (info->source == 1 && is_attribute(c, info->first) && is_attribute(c, info->second)) {
        keep_override(c, rs().override_minimum, static_cast<symbol*>(info->first), &object_parameter_override_minimum_set);
        keep_override(c, rs().override_maximum, static_cast<symbol*>(info->second), &object_parameter_override_maximum_set);
        // From here the caller's flag decides, replacing the value that came from the kind.
        readonly = flag_of(info->third);
    } else if (info->source == 2 && is_attribute(c, info->first)) {
        keep_override(c, rs().override_size, static_cast<symbol*>(info->first), &object_parameter_override_size_set);
        readonly = flag_of(info->second);
    } else if (info->source == 3) {
        keep_function(c, range_syms().minmax, rs().getter, info->first);
        keep_function(c, range_syms().minmax, rs().setter, info->second);
        // A getter alone can report a range but not take one.
        if (!info->second)
            readonly = true;
        if (is_attribute(c, info->third)) {
            atom watch;
            atom_setsym(&watch, static_cast<symbol*>(info->third));
            class_attr_addattr_atoms(c, range_syms().minmax->name, rs().override_watch->name, gensym("symbol"), 0, 1, &watch);
        }
    } else if (info->source != 1 && info->source != 2) {
        readonly = true;
    }
    // This mark is what object_parameter_minmax_set_fromrange checks before it offers the owner a
    // range.
    if (readonly)
        class_attr_addattr_parse(c, range_syms().minmax->name, "readonly", gensym("long"), 0, "1");
}

}  // extern "C"
