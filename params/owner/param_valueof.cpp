// Values entering and leaving an owner: its "valueof" attribute, the value setters and getters
// in the object, normalised and host-facing domains, and the parameter contexts that keep a
// value written into the owner from coming back.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/eventcontext.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "hub/hub_host.h"
#include "hub/param_hub.h"
#include "owner/param_owner.h"
#include "values/param_atom_fix.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

// These codes fill the low 16 bits of a context word, and kWriteThrough is a separate bit above
// them. They must stay consecutive: param_begin_setting_state adds a state to the first, and the
// setters test them as a range.
constexpr t_atom_long kCodeFromMachinery = 2304;
constexpr t_atom_long kCodeHandedOver = 2305;
constexpr t_atom_long kCodeFromPatch = 2306;
constexpr t_atom_long kCodeHostValue = 2307;
constexpr t_atom_long kCodeOwnerSetting = 2308;

// Relies on the type constants from kParamFloat to kParamEnum being contiguous; types outside the
// range travel as raw atoms.
bool numeric_or_enum(const t_param_object* p)
{
    return p->parameter_type >= kParamFloat && p->parameter_type <= kParamEnum;
}

// Checks the class before casting, so a null or foreign object yields null instead of being read
// as a parameter.
t_param_object* param_ptr(object* param)
{
    kivclass* c = param_object_class();
    return param && c && object_class(param) == c ? reinterpret_cast<t_param_object*>(param) : nullptr;
}

// Runs fn inside a parameter context with the code word.
template <typename Fn>
void within(t_atom_long word, t_param_object* p, Fn&& fn)
{
    // Begin and end must stay paired around fn, since the contexts form a chain and the end call
    // takes no argument to say which one it closes.
    eventcontext_begin(kParameterContextKind, word, 0, p);
    fn();
    eventcontext_end();
}

// Sent on behalf of the parameter with its valueof object as data; without that object nobody is
// notified.
void notify_valueof_changed(t_param_object* p)
{
    if (object* v = param_object_get_valueof(p))
        object_notify(p, param_syms().attr_modified, v);
}

// Tells the host device that a user gesture on the parameter begins.
void host_gesture_begin(t_param_object* p)
{
    static symbol* const s = gensym("begingesture");
    object* device = param_object_get_plugdevice(p);
    if (!device || !param_plugdevice_is_Arvo(device))
        return;
    // The device is messaged directly only on the main thread. Other threads set the parameter's
    // qelem instead, and send nothing if it has none.
    if (systhread_ismainthread())
        object_method(device, s);
    else if (p->gesture_qelem)
        qelem_set(p->gesture_qelem);
}

// The device is the context's data here, so a restore of the whole device is found, whichever
// parameter is asking.
bool end_restore_preset_open(object* device)
{
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
        if (ec->kind == kParameterContextKind && ec->data == device && context_code(ec->variant) == kCodeEndRestorePreset)
            return true;
    return false;
}

// The owner's "valueof" as one float (0 without atoms).
double valueof_float(t_param_object* p)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    double v = 0;
    if (object_attr_getvalueof(p->owner, param_syms().valueof, &ac, &av) == 0 && ac > 0 && av)
        v = atom_getfloat(av);
    // The atoms belong to this function after the query, so they are freed on the failing path
    // too.
    sysmem_freeptr(av);
    return v;
}

// Maps the host range onto 0 to 1: with a range of 0 to 10, host 2.5 gives 0.25. An empty range
// answers 0 rather than dividing by zero. Nothing is clamped.
double position_of(const t_param_object* p, double host)
{
    const double lo = param_object_parameter_do_mmin_get(p);
    const double hi = param_object_parameter_do_mmax_get(p);
    return hi == lo ? 0 : (host - lo) / (hi - lo);
}

// A stored hand-over: the atoms are kept and, with the write-through bit, written into the
// owner without the hub hearing of it.
t_kiv_err hand_over(t_param_object* p, object* owner, t_atom_long word, t_atom_long ac, atom* av)
{
    // Before initialization nothing is stored or written, yet the call reports success.
    if (!p->initialized)
        return 0;
    // A file parameter keeps a single symbol: further atoms are cut off, and a first atom of
    // another type is ignored.
    if (p->parameter_type == kParamFile) {
        if (atom_gettype(av) != atomtype_symbol)
            return 0;
        ac = 1;
    }
    param_object_parameter_setblobval(p, ac, av);
    // Outside any context the word is -1, whose bits are all set, so the test passes and the owner
    // is written.
    if (!(word & kWriteThrough)) {
        notify_valueof_changed(p);
        return 0;
    }
    // param_object_set_automation_value skips the hub while this count is not 0. It is a counter,
    // so overlapping hand-overs do not lift each other's suppression, and each add needs its
    // subtraction after the owner's write.
    __atomic_add_fetch(&p->hub_update_suppress, 1, __ATOMIC_ACQ_REL);
    const t_kiv_err err = object_setvalueof_ext(owner, ac, av, p);
    __atomic_sub_fetch(&p->hub_update_suppress, 1, __ATOMIC_ACQ_REL);
    notify_valueof_changed(p);
    return err;
}

}  // namespace

// Returns the full word, so callers can test the write-through bit, and context_code strips it.
// Contexts of other parameters are passed over, even when they are nested deeper.
t_atom_long innermost_context(const t_param_object* x)
{
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
        if (ec->kind == kParameterContextKind && ec->data == x)
            return ec->variant;
    return -1;
}

// Read from the class's attribute: an object's own copy may hold what its saved box entry put
// there, and a number from a file is never called.
void* attr_attr_function(object* x, symbol* attr, symbol* name)
{
    long ac = 0;
    atom* av = nullptr;
    kivclass* c = x ? object_class(x) : nullptr;
    if (!c || class_attr_attr_getvalueof(c, attr, name, &ac, &av) != 0 || !av)
        return nullptr;
    // Only the first atom counts. It may hold the function as an object pointer or as an integer
    // address; other types leave null.
    void* fn = nullptr;
    if (ac > 0 && atom_gettype(av) == atomtype_object)
        fn = atom_getobj(av);
    else if (ac > 0 && atom_gettype(av) == atomtype_long)
        fn = reinterpret_cast<void*>(atom_getlong(av));
    sysmem_freeptr(av);
    return fn;
}

// Stores the clipped and stepped value, cancels a running ramp, passes the value to the arvoval
// setter, then informs the hub unless updates are suppressed.
void param_object_set_automation_value(t_param_object* x, double host_value)
{
    const double v = param_object_clip_and_step(x, host_value);
    // A host thread may be setting or ramping the same value.
    critical_enter(x->tick_lock);
    x->parameter_automation_value = v;
    // Without clearing both fields, a ramp still under way would move on from the value just set.
    x->automation_ramp.increment = 0;
    x->automation_ramp.remaining = 0;
    critical_exit(x->tick_lock);
    param_object_parameter_arvoval_setter(x, v);
    // Read after the setter has run and outside the lock, so hub calls never happen while
    // tick_lock is held.
    if (std::atomic_ref<int32_t>(x->hub_update_suppress).load() == 0)
        if (t_param_hub* hub = as_hub(param_object_get_hub(x))) {
            param_hub_update_values_for_param(hub, x);
            param_hub_parameter_value_written(hub, x);
        }
}

void param_object_parameter_setblobval(t_param_object* x, t_atom_long ac, atom* av)
{
    if (!param_object_keeps_stored_value(x))
        return;
    // The new array is built before the lock and the old one freed after it, so blob_lock covers
    // only the pointer swap, and a reader holding the lock sees one whole array.
    t_atomarray* fresh = param_object_owned_atomarray(x, static_cast<long>(ac), av);
    systhread_mutex_lock(x->blob_lock);
    t_atomarray* old = x->blob_value;
    x->blob_value = fresh;
    systhread_mutex_unlock(x->blob_lock);
    if (old)
        object_free(old);
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

// Answers 0 only inside a context without the write-through bit. An object that is not a parameter
// counts as outside and gives 1.
t_atom_long param_get_notify_state(object* param)
{
    const t_param_object* p = param_ptr(param);
    const t_atom_long word = p ? innermost_context(p) : -1;
    return word < 0 || (word & kWriteThrough) ? 1 : 0;
}

// States -1 and 0 give 2304, states 1 to 4 give 2305 to 2308, and other states fall back to 2306.
// State 3 with write_through gives 2307 plus bit 28. Each call needs a matching
// param_end_setting_state.
void param_begin_setting_state(object* param, t_atom_long state, t_atom_long write_through)
{
    t_atom_long code = kCodeFromPatch;
    if (state == -1 || state == 0)
        code = kCodeFromMachinery;
    else if (state >= 1 && state <= 4)
        code = kCodeFromMachinery + state;
    eventcontext_begin(kParameterContextKind, code | (write_through ? kWriteThrough : 0), 0, param);
}

// Closes the innermost context whatever object is passed, so calls must nest strictly.
void param_end_setting_state(object*)
{
    eventcontext_end();
}

// Types that are neither numeric nor enum pass the owner's atoms on as they are. The others answer
// one float, taken from the owner or, inside a context without write-through, from the parameter.
t_kiv_err object_valueof_get(object* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return 0;
    t_param_object* p = param_of(x);
    if (!p || !numeric_or_enum(p))
        return object_getvalueof_ext(x, ac, av, p);
    double v = 0;
    const t_atom_long word = innermost_context(p);
    // Here the owner has not been given the new value, so the one the parameter recorded is
    // answered instead.
    if (word >= 0 && !(word & kWriteThrough)) {
        v = p->previous_automation_value;
    } else {
        t_atom_long n = 0;
        atom* own = nullptr;
        if (object_getvalueof_ext(x, &n, &own, p) == 0 && n > 0 && own) {
            const long kind = atom_gettype(own);
            // An owner whose value is not a number (an array box's is the array) reads as the
            // value the parameter last took.
            v = kind == atomtype_long || kind == atomtype_float ? atom_getfloat(own)
                                                                : object_parameter_value_get(x, 1, 2, nullptr);
        }
        sysmem_freeptr(own);
        // Int and enum values are floored, not truncated: 2.7 gives 2, and -2.5 gives -3.
        if (p->parameter_type != kParamFloat)
            v = std::floor(v);
    }
    return answer_float(ac, av, v);
}

// The context code decides what a write means. With no context it is a fresh value, which is
// clamped and sent through the automation value; the contexts opened on that way make the writes
// that come back recognizable, so they end here instead of looping. Types that are neither numeric
// nor enum go to hand_over, except under kCodeOwnerSetting.
t_kiv_err object_valueof_set(object* x, void*, t_atom_long ac, atom* av)
{
    t_param_object* p = param_of(x);
    if (ac <= 0 || !av || !p)
        return 0;
    const t_atom_long word = innermost_context(p);
    const t_atom_long code = context_code(word);
    // This code is open while the owner itself is being written below, so a write arriving now is
    // its echo.
    if (code == kCodeOwnerSetting)
        return 0;
    if (numeric_or_enum(p)) {
        if (code == kCodeHostValue) {
            // Recorded before the owner is written, because object_valueof_get answers with it
            // when the context has no write-through.
            p->previous_automation_value = atom_getfloat(av);
            if (word & kWriteThrough) {
                atom one;
                atom_setfloat(&one, p->previous_automation_value);
                within(kCodeOwnerSetting | kWriteThrough, p, [&] { object_setvalueof_ext(x, 1, &one, p); });
            }
            param_object_parameter_setblobval(p, ac, av);
            return 0;
        }
        // Set around the automation update below; a numeric write arriving under it would start
        // the same update again.
        if (code == kCodeFromPatch)
            return 0;
        if (code != kCodeHandedOver) {
            // A fresh value reaches the owner; a nested one does so only if the surrounding
            // context allowed it.
            const t_atom_long inherited = word < 0 ? kWriteThrough : (word & kWriteThrough);
            const double lo = param_object_parameter_do_mmin_get(p);
            const double hi = param_object_parameter_do_mmax_get(p);
            // The bounds are ordered first because a range may run downwards, and std::clamp needs
            // low before high: with a range from 10 to 0, a value of 12 becomes 10.
            const double v = std::clamp(static_cast<double>(atom_getfloat(av)), std::min(lo, hi), std::max(lo, hi));
            // The value is in the object's domain, while the automation value is host-facing,
            // hence real2linear.
            within(kCodeFromPatch | inherited, p,
                   [&] { param_object_set_automation_value(p, param_object_real2linear(p, v)); });
            param_object_parameter_setblobval(p, ac, av);
            notify_valueof_changed(p);
            return 0;
        }
    }
    return hand_over(p, x, word, ac, av);
}

// Modes 0 and 3 set from the position, 1 and 4 from the value, and 2 only reads. After a numeric
// set, both outputs are refilled with what the parameter really took, which clipping and stepping
// may have changed.
t_kiv_err object_parameter_value_set(object* x, t_atom_long mode, double* position, double* value, char notify)
{
    t_param_object* p = param_of(x);
    if (!p || !object_attr_get(x, param_syms().valueof))
        return 0;
    const t_atom_long code = context_code(innermost_context(p));
    t_atom_long opened = code;
    // Refused before a context is opened, so this return has nothing to close.
    if (code == kCodeHostValue)
        return -1;
    // Only a call from outside the known codes counts as a user gesture; a nested call keeps the
    // code it found, so the outer rules still apply.
    if (code < kCodeFromMachinery || code > kCodeOwnerSetting) {
        host_gesture_begin(p);
        opened = kCodeFromMachinery;
    }
    // Modes 3 and 4 leave the owner unwritten. Mode 2 keeps the bit, so that reading valueof asks
    // the owner and not the recorded value.
    const t_atom_long word = opened | (mode == 3 || mode == 4 ? 0 : kWriteThrough);
    t_kiv_err result = 0;
    eventcontext_begin(kParameterContextKind, word, 0, p);
    p->notify_flag = notify;
    // Copied before the outputs are written, since both pointers serve as input and output.
    double position_in = position ? *position : 0;
    double value_in = value ? *value : 0;
    if (numeric_or_enum(p)) {
        if (mode == 2) {
            const double v = valueof_float(p);
            if (value)
                *value = v;
            if (position)
                *position = param_object_real2distance(p, v);
        } else if (mode <= 4) {
            const bool by_value = mode == 1 || mode == 4;
            const double object_value = by_value ? value_in : param_object_distance2real(p, position_in);
            // While the owner is being set, nothing is stored: the missing one of position and
            // value is converted for the caller, and -1 reports that no set took place.
            if (opened == kCodeOwnerSetting) {
                if (by_value && position)
                    *position = param_object_real2distance(p, object_value);
                else if (!by_value && value)
                    *value = object_value;
                result = -1;
            } else {
                param_object_set_automation_value(p, param_object_real2linear(p, object_value));
                if (value)
                    *value = valueof_float(p);
                // Taken from the host-facing value after the set, so it is linear in the host
                // range, unlike real2distance in the read mode.
                if (position)
                    *position = position_of(p, p->parameter_arvoval);
                if (p->parameter_invisible != kAutomatedAndStored && p->notify_flag)
                    object_attr_touch(p, gensym("parameter_arvoval"));
            }
        }
    } else {
        // These types have no position, so it reads as 0, and the position modes fail with -1. A
        // value is written as a single float atom.
        if (mode == 1 || mode == 4) {
            if (opened != kCodeOwnerSetting && value) {
                atom a;
                atom_setfloat(&a, value_in);
                object_attr_setvalueof(x, param_syms().valueof, 1, &a);
            }
        } else if (mode == 2) {
            if (value)
                *value = valueof_float(p);
        } else {
            result = -1;
        }
        if (position)
            *position = 0;
    }
    eventcontext_end();
    return result;
}

// Source 1 reads the automation value; other sources read the arvoval, through the valueof object
// if there is one. Form 0 gives the position from 0 to 1, form 2 the value in the object's domain,
// and other forms the host value as it is.
double object_parameter_value_get(object* x, t_atom_long source, t_atom_long form, double* out)
{
    t_param_object* p = param_of(x);
    if (!p)
        return 0;
    double host = p->parameter_arvoval;
    if (source == 1) {
        host = p->parameter_automation_value;
        // Automation can rest between two steps of an int parameter, so it is rounded here: 2.6
        // reads as 3.
        if (p->parameter_type == kParamInt)
            host = round_half_away(host);
    } else if (object* v = param_object_get_valueof(p)) {
        host = object_attr_getfloat(v, gensym("parameter_arvoval"));
    }
    const double lo = param_object_parameter_do_mmin_get(p);
    const double hi = param_object_parameter_do_mmax_get(p);
    double result = host;
    // Clamped before the conversion, with the bounds ordered for a range that runs downwards.
    if (form == 2)
        result = param_object_linear2real(p, std::clamp(host, std::min(lo, hi), std::max(lo, hi)));
    else if (form == 0)
        result = position_of(p, host);
    if (out)
        *out = result;
    return result;
}

t_kiv_err object_parameter_value_getvalueof(object* x, t_atom_long* ac, atom** av)
{
    return object_attr_getvalueof(x, param_syms().valueof, ac, av);
}

// Numeric and enum types take only the first atom and go through the value setter in mode 1; other
// types, and an empty list, go to the attribute with all their atoms.
t_kiv_err object_parameter_value_setvalueof(object* x, t_atom_long ac, atom* av, char notify)
{
    t_param_object* p = param_of(x);
    if (!p)
        return 0;
    p->notify_flag = notify;
    if (numeric_or_enum(p) && ac > 0 && av) {
        double value = atom_getfloat(av);
        double position = 0;
        return object_parameter_value_set(x, 1, &position, &value, notify);
    }
    return object_attr_setvalueof(x, param_syms().valueof, ac, av);
}

// Sets the value without the write-through bit. Because a context is already open when
// object_parameter_value_set runs, that call starts no host gesture.
t_kiv_err object_parameter_value_setvalueof_nonotify(object* x, t_atom_long ac, atom* av, char notify)
{
    t_param_object* p = param_of(x);
    if (!p)
        return 0;
    const t_atom_long code = context_code(innermost_context(p));
    // Codes 2305 to 2308 are kept so that their rules still hold; anything else becomes 2304. The
    // word is built from the bare code, so an outer write-through bit is dropped.
    const t_atom_long word = code >= kCodeHandedOver && code <= kCodeOwnerSetting ? code : kCodeFromMachinery;
    t_kiv_err result = 0;
    within(word, p, [&] {
        p->notify_flag = notify;
        if (numeric_or_enum(p) && ac > 0 && av) {
            double value = atom_getfloat(av);
            double position = 0;
            result = object_parameter_value_set(x, 4, &position, &value, notify);
        } else {
            result = object_attr_setvalueof(x, param_syms().valueof, ac, av);
        }
    });
    return result;
}

// Copies the owner's current atoms into the valueof object's initial value, then touches the
// owner's twin, so that listeners to it learn of the change. Needs parameter mode, otherwise -1.
t_kiv_err object_parameter_current_to_initial(object* x)
{
    static symbol* const s_initial = gensym("parameter_initial");
    static symbol* const s_twin = gensym("_parameter_initial");
    t_param_object* p = param_in_mode(x);
    object* v = p ? param_object_get_valueof(p) : nullptr;
    if (!v)
        return -1;
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(x, param_syms().valueof, &ac, &av);
    object_attr_setvalueof(v, s_initial, ac, av);
    sysmem_freeptr(av);
    object_attr_touch(x, s_twin);
    return 0;
}

// For an owner whose own value has already changed: reads it back and sends it through the
// parameter.
t_kiv_err object_parameter_value_changed(object* x, char notify)
{
    t_param_object* p = param_of(x);
    if (!p)
        return 0;
    object* device = param_object_get_plugdevice(p);
    // Under such a device a file parameter only announces the change; its value is neither read
    // nor set again.
    if (p->parameter_type == kParamFile && device && param_plugdevice_is_Arvo(device)) {
        p->notify_flag = notify;
        notify_valueof_changed(p);
        return 0;
    }
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, param_syms().valueof, &ac, &av) != 0 || ac <= 0 || !av) {
        sysmem_freeptr(av);
        return 0;
    }
    // No gesture is begun here before initialization or while the device is finishing a preset
    // restore, since neither is a user's action.
    if (p->initialized && device && !end_restore_preset_open(device))
        host_gesture_begin(p);
    p->notify_flag = notify;
    if (numeric_or_enum(p)) {
        double value = atom_getfloat(av);
        double position = 0;
        object_parameter_value_set(x, 1, &position, &value, notify);
    } else {
        object_attr_setvalueof(x, param_syms().valueof, ac, av);
    }
    sysmem_freeptr(av);
    return 0;
}

// The value is read before the setter opens its context without write-through; read inside it,
// valueof would answer with the recorded value and not the owner's new one.
t_kiv_err object_parameter_value_changed_nonotify(object* x, char notify)
{
    t_param_object* p = param_of(x);
    if (!p)
        return 0;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, param_syms().valueof, &ac, &av) == 0 && ac > 0 && av) {
        object* device = param_object_get_plugdevice(p);
        if (p->initialized && device && !end_restore_preset_open(device))
            host_gesture_begin(p);
        object_parameter_value_setvalueof_nonotify(x, ac, av, notify);
    }
    sysmem_freeptr(av);
    return 0;
}

}  // extern "C"
