// Attribute filters: "attr_filter_clip" scales and limits numbers, "attr_filter_proc" hands
// the atoms to a procedure; and the functions that install them on an attribute.
#include <cmath>
#include <cstddef>
#include <limits>

#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/symbol.h"
#include "attrs/attr_internal.h"
#include "classes/method_call.h"

using namespace kiv::objects;

namespace {

// A double cut toward zero as a long: NaN gives 0, values beyond the range saturate.
t_atom_long truncate_to_long(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<t_atom_long>::min());
    // With a 64-bit t_atom_long the largest value has no exact double and rounds up to 2^63, which
    // is already out of range. The test must therefore be >=, as casting that value would be
    // undefined.
    constexpr double hi = static_cast<double>(std::numeric_limits<t_atom_long>::max());
    if (v <= lo)
        return std::numeric_limits<t_atom_long>::min();
    if (v >= hi)
        return std::numeric_limits<t_atom_long>::max();
    return static_cast<t_atom_long>(v);
}

// Scales first and limits afterwards, so min and max apply to the scaled value: 0.75 with scale 2
// and limits 0 to 1 becomes 1.5, then 1. The maximum is tested last and wins if min lies above it.
// NaN fails both comparisons and passes through.
double clip_value(const t_attr_filter_clip* f, double v)
{
    if (f->usescale)
        v *= f->scale;
    if (f->usemin && f->min > v)
        v = f->min;
    if (f->usemax && v > f->raz)
        v = f->raz;
    return v;
}

// Rewrites the atoms in place according to the filter's type. For integer types the result is cut
// toward zero: 7 with scale 0.5 and no limits gives 3.5, stored as 3. Atoms of other types are
// left as they are, which still counts as success.
void* clip_filter(t_attr_filter_clip* f, symbol*, t_atom_long ac, atom* av, void*, void*)
{
    if (!f)
        return reinterpret_cast<void*>(-2);
    const AttrSymbols& s = attr_syms();
    const bool integer = f->type == s.s_char || f->type == s.s_long || f->type == s.int32 || f->type == s.atom_long;
    const bool floating = f->type == s.float32 || f->type == s.float64;
    if ((!integer && !floating) || !av)
        return nullptr;
    for (t_atom_long i = 0; i < ac; ++i) {
        const double v = clip_value(f, atom_getfloat(av + i));
        if (integer)
            atom_setlong(av + i, truncate_to_long(v));
        else
            atom_setfloat(av + i, v);
    }
    return nullptr;
}

void* filter_clone(void* f)
{
    return object_clone_generic(f);
}

void filter_free(void*) {}

// Reached when filter_by_name creates the object through its class; the exported function does the
// work, so both ways give the same defaults.
void* clip_construct()
{
    return attr_filter_clip_new();
}

void* proc_construct(method proc)
{
    return attr_filter_proc_new(proc);
}

// Passes the atoms to the procedure, which may change them in place, with the owner first and the
// attribute second. Its result becomes the filter's answer. Without an owner, attribute or
// procedure nothing is called and the answer is -2.
void* proc_filter(t_attr_filter_proc* f, symbol*, t_atom_long ac, atom* av, void* owner, void* attr)
{
    if (!f || !owner || !attr || !f->proc)
        return reinterpret_cast<void*>(-2);
    return reinterpret_cast<void*>(method_as<attr_filter_proc_fn>(f->proc)(owner, attr, ac, av));
}

// A null procedure is accepted and leaves the filter installed but without effect, since
// proc_filter then returns before touching the atoms.
void* proc_setproc(t_attr_filter_proc* f, method proc)
{
    if (f)
        f->proc = proc;
    return nullptr;
}

void* proc_getproc(t_attr_filter_proc* f)
{
    return f ? reinterpret_cast<void*>(f->proc) : nullptr;
}

// A new filter of the "nobox" class by name, or null.
void* filter_by_name(const char* classname, void* arg)
{
    kivclass* c = class_findbyname(attr_syms().nobox, gensym(classname));
    // Checked before the object is created, so a class that is not registered or has no
    // constructor gives null here.
    if (!c || !c->constructor || !c->constructor->method)
        return nullptr;
    return object_new_imp(attr_syms().nobox, gensym(classname), arg, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
}

// This and the two helpers below set a filter's fields through its attributes. The names must
// match those in the table of attr_make_filter_clip_class.
void set_float(void* f, const char* name, double v)
{
    atom a;
    atom_setfloat(&a, v);
    object_attr_setvalueof(f, gensym(name), 1, &a);
}

void set_long(void* f, const char* name, t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    object_attr_setvalueof(f, gensym(name), 1, &a);
}

void set_sym(void* f, const char* name, symbol* v)
{
    atom a;
    atom_setsym(&a, v);
    object_attr_setvalueof(f, gensym(name), 1, &a);
}

// Makes a clipping filter set up for the attribute and installs it with the selector.
t_kiv_err add_clip(void* attr, symbol* install, bool scaled, double scale, double min, double max,
                   t_atom_long usemin, t_atom_long usemax)
{
    if (!attr)
        return -1;
    void* f = filter_by_name("attr_filter_clip", nullptr);
    if (!f)
        return -1;
    // The attribute's own type replaces the constructor's float64, so clip_filter knows whether to
    // write longs or floats.
    set_sym(f, "type", static_cast<symbol*>(object_method(attr, attr_syms().gettype)));
    // Without scaling, the constructor's scale of 1.0 and usescale of 0 stay in force.
    if (scaled)
        set_float(f, "scale", scale);
    set_float(f, "min", min);
    set_float(f, "raz", max);
    set_long(f, "usemin", usemin);
    set_long(f, "usemax", usemax);
    if (scaled)
        set_long(f, "usescale", 1);
    // The selector is "filterget" or "filterset", whose methods answer 0 once the attribute has
    // taken the filter. After any other answer it still belongs to this function and must be
    // freed.
    if (reinterpret_cast<t_kiv_err>(object_method(attr, install, f)) != 0) {
        freeobject(f);
        return -1;
    }
    return 0;
}

// The procedure travels as the constructor's argument, so the filter is complete before it is
// installed.
t_kiv_err add_proc(void* attr, symbol* install, method proc)
{
    if (!attr)
        return -1;
    void* f = filter_by_name("attr_filter_proc", reinterpret_cast<void*>(proc));
    if (!f)
        return -1;
    if (reinterpret_cast<t_kiv_err>(object_method(attr, install, f)) != 0) {
        freeobject(f);
        return -1;
    }
    return 0;
}

}  // namespace

namespace kiv::objects {

// Builds the clip class and describes its fields as offset attributes, which is what lets add_clip
// set them by name.
kivclass* attr_make_filter_clip_class()
{
    kivclass* c = attr_build_class("attr_filter_clip", as_method(&clip_construct), as_method(&filter_free),
                                   sizeof(t_attr_filter_clip), false,
                                   {
                                       {as_method(&clip_filter), "filter"},
                                       {as_method(&filter_clone), "object_clone"},
                                   });
    if (!c)
        return nullptr;
    const AttrSymbols& s = attr_syms();
    struct Field {
        const char* name;
        symbol* type;
        std::size_t offset;
    };
    // Each type must fit the structure's field at that offset, because values are written there in
    // that type's layout.
    const Field fields[] = {
        {"type", s.s_symbol, offsetof(t_attr_filter_clip, type)},
        {"scale", s.float64, offsetof(t_attr_filter_clip, scale)},
        {"min", s.float64, offsetof(t_attr_filter_clip, min)},
        {"raz", s.float64, offsetof(t_attr_filter_clip, raz)},
        {"usescale", s.s_char, offsetof(t_attr_filter_clip, usescale)},
        {"usemin", s.s_char, offsetof(t_attr_filter_clip, usemin)},
        {"usemax", s.s_char, offsetof(t_attr_filter_clip, usemax)},
    };
    for (const Field& f : fields) {
        void* a = attr_offset_new(f.name, f.type, 0, nullptr, nullptr, static_cast<t_atom_long>(f.offset));
        // The class owns the attribute only if the call succeeds, so a rejected one is freed. The
        // class is still returned without that field.
        if (a && class_addattr(c, a) != 0)
            freeobject(a);
    }
    return c;
}

kivclass* attr_make_filter_proc_class()
{
    return attr_build_class("attr_filter_proc", as_method(&proc_construct), as_method(&filter_free),
                            sizeof(t_attr_filter_proc), false,
                            {
                                {as_method(&proc_filter), "filter"},
                                {as_method(&filter_clone), "object_clone"},
                                {as_method(&proc_setproc), "setproc"},
                                {as_method(&proc_getproc), "getproc"},
                            });
}

}  // namespace kiv::objects

extern "C" {

// A filter made directly limits to 0 through 1 without scaling, until its attributes are changed.
KIV_EXPORT void* attr_filter_clip_new(void)
{
    kivclass* c = attr_class_filter_clip();
    if (!c)
        return nullptr;
    auto f = static_cast<t_attr_filter_clip*>(object_alloc(c));
    if (!f)
        return nullptr;
    f->type = attr_syms().float64;
    f->scale = 1.0;
    f->min = 0.0;
    f->raz = 1.0;
    f->usescale = 0;
    f->usemin = 1;
    f->usemax = 1;
    return f;
}

KIV_EXPORT void* attr_filter_proc_new(method proc)
{
    kivclass* c = attr_class_filter_proc();
    if (!c)
        return nullptr;
    auto f = static_cast<t_attr_filter_proc*>(object_alloc(c));
    if (f)
        f->proc = proc;
    return f;
}

KIV_EXPORT t_kiv_err attr_addfilterset_clip(void* attr, double min, double max, t_atom_long usemin,
                                            t_atom_long usemax)
{
    // The scale of 1.0 is only a filler: with scaled false it is never written to the filter.
    return add_clip(attr, attr_syms().filterset, false, 1.0, min, max, usemin, usemax);
}

KIV_EXPORT t_kiv_err attr_addfilterset_clip_scale(void* attr, double scale, double min, double max,
                                                  t_atom_long usemin, t_atom_long usemax)
{
    return add_clip(attr, attr_syms().filterset, true, scale, min, max, usemin, usemax);
}

KIV_EXPORT t_kiv_err attr_addfilterget_clip(void* attr, double min, double max, t_atom_long usemin,
                                            t_atom_long usemax)
{
    return add_clip(attr, attr_syms().filterget, false, 1.0, min, max, usemin, usemax);
}

KIV_EXPORT t_kiv_err attr_addfilterget_clip_scale(void* attr, double scale, double min, double max,
                                                  t_atom_long usemin, t_atom_long usemax)
{
    return add_clip(attr, attr_syms().filterget, true, scale, min, max, usemin, usemax);
}

// Installs a set filter only: values are limited on the way in and read back as stored.
KIV_EXPORT t_kiv_err attr_addfilter_clip(void* attr, double min, double max, t_atom_long usemin,
                                         t_atom_long usemax)
{
    return attr_addfilterset_clip(attr, min, max, usemin, usemax);
}

// Scales on the way in and undoes it on the way out. With scale 100 and limits 0 to 100, setting
// 0.5 stores 50 and reading gives 0.5 again; setting 2 gives 200, is limited to 100 and reads back
// as 1.
KIV_EXPORT t_kiv_err attr_addfilter_clip_scale(void* attr, double scale, double min, double max,
                                               t_atom_long usemin, t_atom_long usemax)
{
    // The get filter divides by the scale: 0 would turn every read into NaN.
    if (scale == 0.0 || attr_addfilterset_clip_scale(attr, scale, min, max, usemin, usemax) != 0)
        return -1;
    // Both use flags are 0, so reading only rescales; the zero limits have no effect.
    return attr_addfilterget_clip_scale(attr, 1.0 / scale, 0, 0, 0, 0);
}

// The procedure sees a copy of the incoming atoms before the setter does, so its changes are what
// gets stored.
KIV_EXPORT t_kiv_err attr_addfilterset_proc(void* attr, method proc)
{
    return add_proc(attr, attr_syms().filterset, proc);
}

// The procedure runs on the atoms the getter delivered, so it changes what the reader sees and not
// the stored value, provided the getter hands out copies.
KIV_EXPORT t_kiv_err attr_addfilterget_proc(void* attr, method proc)
{
    return add_proc(attr, attr_syms().filterget, proc);
}

}  // extern "C"
