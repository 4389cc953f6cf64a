// Parameter mode of an owner: preparing a new object, switching the mode on and off, and the
// saved settings a switch-on applies.
#include <string>

#include "accessors/attr_param.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "owner/param_owner.h"
#include "param/param_internal.h"
#include "param/param_setters.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

// Prepares an owner for parameter mode and switches the mode. Initialising leaves a small
// dictionary of settings in the owner's storage; the first switch-on creates the parameter object,
// merges that dictionary with the saved and default settings, applies the result and then frees
// it. Switching off detaches the owner and removes its "valueof" attribute but keeps the parameter
// object, so a later switch-on resumes with the same settings instead of reading them again.
// Initialising therefore has to come before the first switch-on to have an effect.
const ParamSyms& syms()
{
    return param_syms();
}

symbol* initinfo_key()
{
    static symbol* const s = gensym("_parameter_initinfo");
    return s;
}

symbol* prototype_key()
{
    static symbol* const s = gensym("##parameter_prototype##");
    return s;
}

bool class_is_automatic(object* x)
{
    kivclass* c = object_class(x);
    return c && (c->flags & CLASS_FLAG_PARAMETER);
}

// Null comes back for a null dictionary, a missing key or an entry that is not a dictionary, so
// lookups can be chained without checks between them.
t_dictionary* nested(t_dictionary* d, symbol* key)
{
    object* value = nullptr;
    if (!d || !dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &value) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(value);
}

// The box dictionary being read, or null.
t_dictionary* box_dictionary_read()
{
    void* d = syms().dictionary_binding->binding;
    return d && !object_isnogood(d) ? static_cast<t_dictionary*>(d) : nullptr;
}

// The class defaults of the owner's parameter settings, or null.
t_dictionary* class_defaults(object* x)
{
    kivclass* c = object_class(x);
    return c ? nested(dictionary_prototypefromclass(c), prototype_key()) : nullptr;
}

// The first atom of an entry as a long; false without one.
bool entry_long(t_dictionary* d, symbol* key, t_atom_long* out)
{
    long ac = 0;
    atom* av = nullptr;
    if (!d || dictionary_getatoms(d, key, &ac, &av) != 0 || ac < 1 || !av)
        return false;
    *out = atom_getlong(av);
    return true;
}

// The attribute is both cleared and hidden, so the owner does not show a setting that is off.
void switch_mapping_off(object* x)
{
    object_attr_setlong(x, syms().parameter_mappable, 0);
    object_attr_setinvisible(x, syms().parameter_mappable, 1);
}

// Sets the parameter's attribute from the entry and removes it; false without the entry.
bool apply_and_remove(t_param_object* p, t_dictionary* d, symbol* key)
{
    if (!dictionary_hasentry(d, key))
        return false;
    dictionary_getattribute(d, key, key, &p->ob);
    dictionary_deleteentry(d, key);
    return true;
}

// The owner's range attributes give the parameter's range (and an Enum's items).
void take_owner_range(object* x, t_param_object* p, bool type_given)
{
    static symbol* const s_enumgetter = gensym("enumgetter");
    if (!object_attr_get(x, syms().minmax))
        return;
    // Without a type from the settings, a matching event context marks the owner as having a
    // range, which lets the check below pass. The first match ends the search.
    if (!type_given) {
        for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
            if (ec->kind == 16 && ec->variant == 4096) {
                object_attr_setlong(x, syms().hasminmax, 1);
                break;
            }
    }
    if (!object_attr_get(x, syms().hasminmax) || object_attr_getlong(x, syms().hasminmax) == 0)
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    // Exactly two atoms are taken as minimum and maximum. They replace a range applied from the
    // settings earlier, because apply_settings calls this afterwards.
    if (object_attr_getvalueof(x, syms().minmax, &ac, &av) == 0 && ac == 2 && av) {
        p->parameter_mmin = p->parameter_lmin = atom_getfloat(av);
        p->parameter_mmax = p->parameter_lmax = atom_getfloat(av + 1);
    }
    // The atoms were allocated for this caller, so they are freed here whether they were used or
    // not.
    sysmem_freeptr(av);
    if (p->parameter_type != kParamEnum)
        return;
    auto getter = reinterpret_cast<t_param_enum_getter>(attr_attr_function(x, syms().minmax, s_enumgetter));
    t_atom_long n = 0;
    atom* items = nullptr;
    // The items are set on the parameter only when the owner's getter exists, succeeds and returns
    // at least one.
    if (getter && getter(x, &n, &items) == 0 && n > 0)
        object_attr_setvalueof(p, syms().parameter_enum, n, items);
    sysmem_freeptr(items);
}

// The saved value, clipped and taken back through the exponent curve, becomes the host-facing
// and automation value; the rest of the saved settings are applied.
void apply_saved(t_param_object* p, t_dictionary* saved)
{
    static symbol* const s_longname = gensym("parameter_longname");
    static symbol* const s_linknames = gensym("parameter_linknames");
    static symbol* const s_initial_enable = gensym("parameter_initial_enable");
    double host = 0;
    long ac = 0;
    atom* av = nullptr;
    // A missing value or a symbol leaves host at 0. Otherwise the value is clipped to the range
    // before the curve is undone, so the range and exponent must already be in place.
    if (dictionary_getatoms(saved, syms().parameter_kivval, &ac, &av) == 0 && ac > 0 && av &&
        atom_gettype(av) != atomtype_symbol) {
        const double lo = param_object_parameter_do_mmin_get(p);
        const double hi = param_object_parameter_do_mmax_get(p);
        const double v = atom_getfloat(av);
        host = param_object_real2linear(p, v < lo ? lo : v > hi ? hi : v);
    }
    // Removed even when it was not usable, so the loop over the remaining keys does not apply it
    // as an attribute.
    dictionary_deleteentry(saved, syms().parameter_kivval);
    p->parameter_arvoval = p->parameter_automation_value = p->previous_automation_value = host;
    symbol* longname = nullptr;
    // The long name is put straight into the field, and its entry is deleted so that the final
    // loop does not set it a second time.
    if (dictionary_getsym(saved, s_longname, &longname) == 0 && longname)
        p->parameter_longname = longname;
    dictionary_deleteentry(saved, s_longname);
    apply_and_remove(p, saved, s_linknames);
    apply_and_remove(p, saved, s_initial_enable);
    long count = 0;
    symbol** keys = nullptr;
    // What is left has no special handling: each key names the attribute it is applied to.
    if (dictionary_getkeys_ordered(saved, &count, &keys) == 0 && keys) {
        for (long i = 0; i < count; ++i)
            dictionary_getattribute(saved, keys[i], keys[i], &p->ob);
        dictionary_freekeys(saved, count, keys);
    }
}

// The settings a first switch-on applies: saved ones, the class's defaults and the prepared
// ones; true when they give a type.
bool apply_settings(object* x, t_param_object* p)
{
    // The returned dictionary has been taken out of the owner's storage, so it belongs to this
    // function, which frees it at the end. The class defaults are copied into it or cloned,
    // because the class's own dictionary must stay as it is.
    t_dictionary* settings = object_parameter_process_obex(x);
    if (t_dictionary* defaults = class_defaults(x)) {
        if (settings)
            dictionary_copyunique(settings, defaults);
        else
            settings = dictionary_clone(defaults);
    }
    // Read before the empty dictionary is made. An owner with prepared settings alone thus gets
    // its type and range from them but skips apply_saved and starts at 0.
    const bool had_settings = settings != nullptr;
    if (!settings)
        settings = dictionary_new();
    void* prepared = nullptr;
    if (object_obex_lookup(x, initinfo_key(), &prepared) == 0 && prepared) {
        auto* info = static_cast<t_dictionary*>(prepared);
        dictionary_copyunique(settings, info);
        t_atom_long fixed = 1;
        t_atom_long type = 0;
        // With a prepared type_enable of 0 or 3 the prepared type replaces a saved one. The value
        // 2, which object_parameter_init_flags gives automatic classes, leaves a saved type in
        // force.
        if (entry_long(info, syms().parameter_type_enable, &fixed) && (fixed == 0 || fixed == 3) &&
            entry_long(info, syms().parameter_type, &type)) {
            dictionary_appendlong(settings, syms().parameter_type_enable, fixed);
            dictionary_appendlong(settings, syms().parameter_type, type);
        }
        // The dictionary leaves the owner's storage before it is freed, so the key does not keep a
        // dead pointer and the settings are used once.
        object_obex_chuck(x, initinfo_key());
        object_free(info);
    }
    // Type, range and exponent go first because apply_saved needs them to convert the saved value.
    // Each entry is removed when applied, so it is not set again later.
    apply_and_remove(p, settings, syms().parameter_type_enable);
    const bool type_given = apply_and_remove(p, settings, syms().parameter_type);
    apply_and_remove(p, settings, syms().parameter_mmin);
    apply_and_remove(p, settings, syms().parameter_mmax);
    apply_and_remove(p, settings, gensym("parameter_exponent"));
    take_owner_range(x, p, type_given);
    if (had_settings)
        apply_saved(p, settings);
    else
        p->parameter_arvoval = p->parameter_automation_value = 0;
    object_free(settings);
    return type_given;
}

// Owners without a "notify" method are not attached to their parameter or its attribute.
bool listens(object* x)
{
    static symbol* const s_notify = gensym("notify");
    return zgetfn(x, s_notify) != nullptr;
}

// The owner's "valueof" attribute, made when it has none; null when it cannot be found.
object* make_valueof(object* x, t_param_object* p)
{
    static symbol* const s_override = gensym("parameter_attr_override");
    // An existing attribute is returned as it is, without attaching to it or touching the cached
    // pointer.
    if (auto* v = static_cast<object*>(object_attr_get(x, syms().valueof)))
        return v;
    t_attr_param* v = attr_param_new(x, "valueof", gensym("float64"), 0, kiv::objects::as_method(&object_valueof_get),
                                     kiv::objects::as_method(&object_valueof_set));
    if (!v || object_addattr(x, v) != 0)
        return nullptr;
    if (listens(x))
        object_attach_byptr(x, v);
    object_attr_setlong(v, syms().parameter_type_enable, p->parameter_type_enable);
    object_attr_setlong(v, gensym("parameter_initial_editable"), 1);
    p->valueof_attr = reinterpret_cast<object*>(v);
    p->valueof_attr_cached = 1;
    // The owner may alter or replace the new attribute here, so the result is looked up again by
    // name at the end.
    if (zgetfn(x, s_override))
        object_method(x, s_override, v);
    object_parameter_enable_dummy_attrs(x);
    return static_cast<object*>(object_attr_get(x, syms().valueof));
}

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

// With type -1 no type is recorded. For a class that is not automatic nothing is prepared at all,
// so this has a lasting effect on automatic classes only.
t_kiv_err object_parameter_alloc(object* x)
{
    object_parameter_init_flags(x, -1, 0);
    return 0;
}

t_kiv_err object_parameter_init(object* x, t_atom_long type)
{
    return object_parameter_init_flags(x, type, 0);
}

t_kiv_err object_parameter_init_flags(object* x, t_atom_long type, t_atom_long flags)
{
    if (!x || !object_obex_get(x))
        return -1;
    // An owner that already has its parameter is left alone; prepared settings would come too late
    // for it.
    if (param_of(x))
        return 0;
    // The "valueof" entry is deleted from the saved attributes when the box dictionary has them,
    // otherwise from the box dictionary itself.
    if (t_dictionary* read = box_dictionary_read()) {
        t_dictionary* saved = nested(read, syms().saved_object_attributes);
        dictionary_deleteentry(saved ? saved : read, syms().valueof);
    }
    const bool automatic = class_is_automatic(x);
    t_dictionary* d = dictionary_new();
    if (!d)
        return -1;
    if (type != -1)
        dictionary_appendlong(d, syms().parameter_type, type);
    bool mapping_off = false;
    // Flag bit 1 gives type_enable 0, and mapping goes off for a blob. Without the flag an
    // automatic class gets 2, with mapping off only when its class default is 3. Other classes get
    // 3 with mapping off, and only for a blob; with another type nothing is kept.
    if (flags & 1) {
        dictionary_appendlong(d, syms().parameter_type_enable, 0);
        mapping_off = type == kParamBlob;
    } else if (!automatic && type != kParamBlob) {
        object_free(d);
        return 0;
    } else {
        dictionary_appendlong(d, syms().parameter_type_enable, automatic ? 2 : 3);
        t_atom_long prototype_enable = 0;
        mapping_off = !automatic ||
                      (entry_long(class_defaults(x), syms().parameter_type_enable, &prototype_enable) &&
                       prototype_enable == 3);
    }
    if (mapping_off)
        switch_mapping_off(x);
    void* old = nullptr;
    // Settings from an earlier call are taken out and freed before the new ones are stored, so the
    // last call wins.
    if (object_obex_lookup(x, initinfo_key(), &old) == 0 && old) {
        object_obex_chuck(x, initinfo_key());
        object_free(old);
    }
    object_obex_store(x, initinfo_key(), reinterpret_cast<object*>(d));
    return 0;
}

t_kiv_err object_parameter_enable_get(object* x, void*, t_atom_long* ac, atom** av)
{
    const t_param_object* p = param_of(x);
    return answer_long(ac, av, p ? p->enabled : 0);
}

t_kiv_err object_parameter_enable_set(object* x, void*, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return 0;
    const bool on = atom_getlong(av) != 0;
    t_param_object* p = param_of(x);
    bool type_given = true;
    if (!p) {
        // Switching off an owner that has no parameter does not create one.
        if (!on)
            return 0;
        parameter_init();
        p = param_object_new(x);
        if (!p) {
            kivclass* c = object_class(x);
            object_error(x, "%s: could not create parameter object", c && c->name ? c->name->name : "");
            return 0;
        }
        if (listens(x))
            object_attach_byptr(x, p);
        p->enabled = 1;
        // The parameter has to be in the owner's storage before the settings are applied. If
        // storing fails it is still held here alone, so it is freed.
        if (object_obex_store(x, syms().parameter, p) != 0) {
            object_free(p);
            return -1;
        }
        type_given = apply_settings(x, p);
        if (!type_given) {
            // Without a given type, an automatic class with a range gets a float and other owners
            // get a blob. The range flag is read after apply_settings, which may have raised it.
            const bool ranged = object_attr_get(x, syms().hasminmax) && object_attr_getlong(x, syms().hasminmax) != 0;
            p->parameter_type = class_is_automatic(x) && ranged ? kParamFloat : kParamBlob;
        }
    }
    p->enabled = on ? 1 : 0;
    if (!on) {
        // The mark tells a later switch-on that the owner was detached and must be attached again;
        // a newly made parameter was already attached above.
        p->parameter_bogus = kSwitchedOff;
        object_parameter_free(x);
        return 0;
    }
    if (!make_valueof(x, p))
        return -1;
    if (p->parameter_bogus == kSwitchedOff) {
        if (listens(x))
            object_attach_byptr(x, p);
        p->parameter_bogus = kActive;
    }
    // Runs at each switch-on until the parameter counts as initialized. The type is written once
    // more through the attribute, because the code above may have put it straight into the field.
    if (!p->initialized) {
        // A name given to the owner before its parameter existed (saved with the box).
        symbol* given = nullptr;
        if (p->parameter_longname == gensym("") &&
            object_obex_lookupsym(x, gensym("##parameter_longname##"), &given) == 0 && given)
            p->parameter_longname = given;
        object_attr_setlong(p, syms().parameter_type, p->parameter_type);
        if (object* v = param_object_get_valueof(p)) {
            object_attr_setvalueof(v, gensym("parameter_scriptname"), 0, nullptr);
            object_attr_setsym(v, gensym("parameter_longname"), p->parameter_longname);
        }
        param_object_loadfn(p);
    }
    return 0;
}

// Owners count as mappable until something is stored. The value is set back to 1 after a failed
// lookup, whatever the lookup left in it.
t_kiv_err object_parameter_mappable_get(object* x, void*, t_atom_long* ac, atom** av)
{
    t_atom_long v = 1;
    if (object_obex_lookuplong(x, syms().parameter_mappable, &v) != 0)
        v = 1;
    return answer_long(ac, av, v);
}

// A call without an argument stores 1.
t_kiv_err object_parameter_mappable_set(object* x, void*, t_atom_long ac, atom* av)
{
    return object_obex_storelong(x, syms().parameter_mappable, ac > 0 && av ? atom_getlong(av) : 1);
}

// Answers -1 when no box dictionary is being read or it has no saved entry, otherwise 0 or 1.
t_atom_long object_parameter_getenable_savestate(void)
{
    t_dictionary* saved = nested(box_dictionary_read(), syms().saved_object_attributes);
    t_atom_long v = 0;
    if (!saved || dictionary_getlong(saved, syms().parameter_enable, &v) != 0)
        return -1;
    return v ? 1 : 0;
}

// The parameter object itself survives and stays in the owner's storage; only its links go. The
// attribute is looked up first, the cached pointers are cleared next, and the attribute is deleted
// last, so the parameter does not keep a pointer to it.
t_kiv_err object_parameter_free(object* x)
{
    object_parameter_disable_dummy_attrs(x);
    t_param_object* p = param_of(x);
    if (p)
        object_detach_byptr(x, p);
    auto* v = static_cast<object*>(object_attr_get(x, syms().valueof));
    if (p) {
        p->hub = nullptr;
        p->hub_attached = 0;
        p->plug_device = nullptr;
        p->plug_device_cached = 0;
        p->valueof_attr = nullptr;
        p->valueof_attr_cached = 0;
    }
    if (v) {
        object_detach_byptr(x, v);
        object_deleteattr(x, syms().valueof);
    }
    return 0;
}

t_kiv_err object_parameter_dictionary_process(object* x, t_dictionary* d)
{
    long count = 0;
    symbol** keys = nullptr;
    // Entries whose key starts with "_parameter_" are removed before the rest are applied as
    // attributes. The key array is released by its own call, with the count it came with.
    if (d && dictionary_getkeys_ordered(d, &count, &keys) == 0 && keys) {
        for (long i = 0; i < count; ++i)
            if (std::string(keys[i]->name).rfind("_parameter_", 0) == 0)
                dictionary_deleteentry(d, keys[i]);
        dictionary_freekeys(d, count, keys);
    }
    attr_dictionary_process(x, d);
    return 0;
}

t_dictionary* object_parameter_process_obex(object* x)
{
    static symbol* const s_saved = gensym("saved_attribute_attributes");
    static symbol* const s_speedlim = gensym("parameter_speedlim");
    void* held = nullptr;
    // The owner's own storage is asked first, then that of its box.
    if (object_obex_lookup(x, s_saved, &held) != 0 || !held) {
        void* box = nullptr;
        if (object_obex_lookup(x, syms().box_key, &box) != 0 || !box || object_obex_lookup(box, s_saved, &held) != 0)
            held = nullptr;
    }
    auto* saved = static_cast<t_dictionary*>(held);
    t_dictionary* settings = saved ? nested(saved, syms().valueof) : nullptr;
    if (!settings)
        return nullptr;
    long ac = 0;
    atom* av = nullptr;
    // A speed limit saved as the integer 0 becomes 1.0; a limit saved as a float is left alone,
    // even at 0.
    if (dictionary_getatoms(settings, s_speedlim, &ac, &av) == 0 && ac == 1 && atom_gettype(av) == atomtype_long &&
        atom_getlong(av) == 0)
        atom_setfloat(av, 1.0);
    // Taken out of the saved dictionary without being freed, so the caller owns it. Left inside,
    // it would be freed by apply_settings while the saved dictionary still pointed to it.
    dictionary_chuckentry(saved, syms().valueof);
    return settings;
}

}  // extern "C"
