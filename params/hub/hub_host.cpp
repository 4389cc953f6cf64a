// The host interface of a hub: per-index queries, automation values and the tick, and the
// records written to the host's automation output.
#include "hub/hub_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "classes/method_call.h"
#include "hub/hub_restore.h"
#include "hub/param_hub.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jaccess.h"
#include "kiv/jdevicefile.h"
#include "kiv/jpatcher.h"
#include "kiv/params.h"
#include "kiv/param_owner.h"
#include "kiv/post.h"
#include "kiv/sched.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "kiv/text.h"
#include "tick/param_tick.h"
#include "values/param_values.h"

namespace kiv::params {

namespace {

using kiv::objects::as_method;

// Names of the messages and attributes used towards the host and the boxes, resolved once at first
// use.
struct HostSyms {
    symbol* automationoutput = gensym("automationoutput");
    symbol* audiobuffer = gensym("audiobuffer");
    symbol* server_getschedtime = gensym("server_getschedtime");
    symbol* write = gensym("write");
    symbol* offset = gensym("offset");
    symbol* min = gensym("min");
    symbol* raz = gensym("raz");
    symbol* units = gensym("units");
    symbol* parameter_valuemodified = gensym("parameter_valuemodified");
};

const HostSyms& host_syms()
{
    static const HostSyms s;
    return s;
}

// The automatable parameter at the index; the caller holds the lock.
t_param_object* entry(t_param_hub* x, t_atom_long index)
{
    const HubData* d = x->state->current;
    // The index is checked against both the count and the list size, so a difference between the
    // two cannot lead past the end. A listed object that is no longer valid gives null.
    if (!d || index < 0 || index >= d->automatable_count || index >= static_cast<t_atom_long>(d->automatable.size()))
        return nullptr;
    t_param_object* p = d->automatable[static_cast<size_t>(index)];
    return p && !object_isnogood(p) ? p : nullptr;
}


// The automatable parameter of the long name; the caller holds the lock.
t_param_object* named_entry(t_param_hub* x, symbol* name)
{
    if (const HubData* d = x->state->current)
        for (t_param_object* p : d->automatable)
            if (p && p->parameter_longname == name)
                return p;
    return nullptr;
}

LockedEntry locked_named(t_param_hub* x, symbol* name)
{
    // Gathering comes before the lock is taken here: a swap frees old parameters only after giving
    // up its own lock, and an outer hold on the recursive lock would defeat that.
    param_hub_gather_once(x);
    std::unique_lock<std::recursive_mutex> guard(x->state->lock);
    t_param_object* p = named_entry(x, name);
    // The lock moves into the result and lasts as long as the caller keeps it. Taking just .p from
    // a temporary releases it at the end of that statement.
    return {std::move(guard), p};
}

// A parameter still in one of the hub's sets: not freed, since the hub lets a parameter go
// from every list before it is freed.
bool listed(t_param_hub* x, const t_param_object* p)
{
    std::lock_guard<std::recursive_mutex> guard(x->state->lock);
    // Both sets are searched, since one gathered but not yet swapped in also counts. Only pointers
    // are compared, so p may be asked about after it has been freed.
    for (const HubData* d : {&x->state->a, &x->state->b})
        if (std::find(d->params.begin(), d->params.end(), p) != d->params.end())
            return true;
    return false;
}

// Off the main thread a host's values and ticks wait for the main thread: running the patch
// there would hold what the main thread may wait for while it deletes a box, and the main
// thread frees parameters and boxes. One entry per parameter sent to by index and one per
// name; a later value replaces it and moves to the end, so the values still applied keep the
// order they were sent in (a parameter set by name and by index ends at the last one).
t_kiv_err queue_host_value(t_param_hub* x, HostValue v)
{
    HubState& s = *x->state;
    {
        // This lock is released before host_lock is taken, so the two are not held together.
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        const t_param_object* p = v.name ? named_entry(x, v.name) : entry(x, v.index);
        // An unknown name is an error for the sender, while an unknown index is ignored and
        // reported as 0.
        if (!p)
            return v.name ? -1 : 0;
        // The parameter is remembered rather than its index, because a swap before the drain may
        // renumber it.
        v.target = p;
        v.target_name = p->parameter_longname;
    }
    std::lock_guard<std::mutex> guard(s.host_lock);
    std::erase_if(s.host_values,
                  [&v](const HostValue& q) {
                      // A named value replaces one with the same name. A value by index replaces
                      // one of the same kind for the same parameter, so automation and modulation
                      // wait side by side. Sending A=1, B=2, A=3 leaves B=2, A=3.
                      return v.name ? q.name == v.name : !q.name && q.target == v.target && q.kind == v.kind;
                  });
    s.host_values.push_back(v);
    if (s.host_qelem)
        qelem_set(s.host_qelem);
    return 0;
}

void queue_host_tick(t_param_hub* x)
{
    HubState& s = *x->state;
    std::lock_guard<std::mutex> guard(s.host_lock);
    // A flag and not a count: ten ticks before the main thread gets here become one.
    s.host_tick = true;
    if (s.host_qelem)
        qelem_set(s.host_qelem);
}

// The index the parameter a value was sent for has now; -1 when it is no longer automatable.
t_atom_long current_index(t_param_hub* x, const HostValue& v)
{
    std::lock_guard<std::recursive_mutex> guard(x->state->lock);
    if (const HubData* d = x->state->current)
        for (size_t i = 0; i < d->automatable.size(); ++i)
            if (d->automatable[i] == v.target && v.target->parameter_longname == v.target_name)
                return entry(x, static_cast<t_atom_long>(i)) ? static_cast<t_atom_long>(i) : -1;
    return -1;
}

// Declared early because host_drain calls it, while its definition needs helpers that come further
// down.
t_kiv_err set_host_value(t_param_hub* x, HostValueKind kind, t_atom_long index, t_atom_long flag, double value,
                         double time, double duration, t_atom_long extra);

void host_drain(t_param_hub* x)
{
    HubState& s = *x->state;
    std::vector<HostValue> values;
    bool tick = false;
    {
        std::lock_guard<std::mutex> guard(s.host_lock);
        // The waiting values are taken out at once and applied without the lock, so applying one
        // can queue others without a deadlock. Those wait for the next run.
        values.swap(s.host_values);
        tick = std::exchange(s.host_tick, false);
    }
    for (const HostValue& v : values) {
        if (v.name)
            param_hub_setparamvaluebyname(x, v.name, v.value);
        else if (const t_atom_long index = current_index(x, v); index >= 0)
            set_host_value(x, v.kind, index, v.flag, v.value, v.time, v.duration, v.extra);
    }
    // The tick comes last, so it also covers parameters that the values above left pending.
    if (tick)
        param_hub_tick(x);
}

// One entry per parameter, at its hub slot.
void add_pending(t_param_hub* x, t_param_object* p)
{
    std::lock_guard<std::recursive_mutex> guard(x->state->lock);
    std::vector<t_param_object*>& buffer = x->state->pending[x->state->pending_active];
    // The buffer is brought up to one place per gathered parameter before the slot is used.
    if (buffer.size() < x->state->pending_capacity)
        buffer.resize(x->state->pending_capacity, nullptr);
    // A slot outside the buffer is ignored, and so is a parameter already waiting there. Several
    // values before a tick thus cost one entry, and the tick uses the latest ramp state.
    if (p->hub_slot >= 0 && p->hub_slot < static_cast<t_atom_long>(buffer.size()) && !buffer[static_cast<size_t>(p->hub_slot)])
        buffer[static_cast<size_t>(p->hub_slot)] = p;
}

bool ramping(const t_param_object* p)
{
    // A ramp still moving has a nonzero increment. One of the three is enough to keep the
    // parameter ticking.
    return p->automation_ramp.increment != 0 || p->clipmodulation_ramp.increment != 0 ||
           p->parammodulation_ramp.increment != 0;
}

bool in_host_device(t_param_hub* x)
{
    // Stays null without a patcher, which makes the answer false.
    object* device = nullptr;
    if (x->patcher)
        jpatcher_get_plugdevice(reinterpret_cast<t_jpatcher*>(x->patcher), &device);
    return device && param_plugdevice_is_Arvo(device);
}

void gesture(t_param_hub* x, float value)
{
    // A gesture travels as an ordinary automation record, with kGestureIndex where the parameter's
    // index would be and 1 or 0 for its start or end.
    if (x->plug_interface && in_host_device(x))
        param_hub_write_param_automation(x, kGestureIndex, value);
}

}  // namespace

LockedEntry locked_entry(t_param_hub* x, t_atom_long index)
{
    // Unlike locked_named this does not gather, so before the first gather an index finds nothing.
    // The caller must keep the result alive for as long as it reads p.
    std::unique_lock<std::recursive_mutex> guard(x->state->lock);
    t_param_object* p = entry(x, index);
    return {std::move(guard), p};
}

t_kiv_err param_hub_getparamcount(t_param_hub* x, t_atom_long* count)
{
    // The one query by index or count here that gathers first, so a host should ask for the count
    // before it uses indexes.
    param_hub_gather_once(x);
    std::lock_guard<std::recursive_mutex> guard(x->state->lock);
    if (count)
        *count = x->state->current ? std::max<t_atom_long>(x->state->current->automatable_count, 0) : 0;
    return 0;
}

t_kiv_err param_hub_getparamname(t_param_hub* x, t_atom_long index, const char** out)
{
    auto [guard, p] = locked_entry(x, index);
    // Gives the symbol's own text, not a copy. A wrong index writes null and returns -1.
    if (out)
        *out = p ? p->parameter_longname->name : nullptr;
    return p ? 0 : -1;
}

t_kiv_err param_hub_getparamtype(t_param_hub* x, t_atom_long index, int32_t* out)
{
    auto [guard, p] = locked_entry(x, index);
    if (out)
        *out = p ? p->parameter_type : -1;
    return p ? 0 : -1;
}

t_kiv_err param_hub_getparammodmode(t_param_hub* x, t_atom_long index, int32_t* out)
{
    auto [guard, p] = locked_entry(x, index);
    int32_t mode = 0;
    // A float parameter reports its mode as it is. An integer one reports only kModAbsolute and
    // shows other modes as 0, as do the remaining types.
    if (p && p->parameter_type == kParamFloat)
        mode = p->parameter_modmode;
    else if (p && p->parameter_type == kParamInt)
        mode = p->parameter_modmode == kModAbsolute ? kModAbsolute : 0;
    if (out)
        *out = mode;
    return p ? 0 : -1;
}

t_kiv_err param_hub_getparamvalue(t_param_hub* x, t_atom_long index, float* out)
{
    auto [guard, p] = locked_entry(x, index);
    // This is the automation value, not the real one. A parameter without an owner gives 0 but
    // still returns success.
    if (out)
        *out = p && p->owner ? static_cast<float>(p->parameter_automation_value) : 0.0f;
    return p ? 0 : -1;
}

t_kiv_err param_hub_getparamshortname(t_param_hub* x, t_atom_long index, const char** out)
{
    auto [guard, p] = locked_entry(x, index);
    if (out)
        *out = p ? p->parameter_shortname->name : nullptr;
    return p ? 0 : -1;
}

t_kiv_err param_hub_getparamboxclass(t_param_hub* x, t_atom_long index, symbol** out)
{
    auto [guard, p] = locked_entry(x, index);
    // Needs the box as well as the parameter, so a parameter without a box returns -1 too.
    auto* box = p && p->owner ? reinterpret_cast<object*>(box_of(p->owner)) : nullptr;
    if (out)
        *out = box ? jbox_get_kivclass(box) : nullptr;
    return box ? 0 : -1;
}

t_kiv_err param_hub_getparamvaluerange(t_param_hub* x, t_atom_long index, float* low, float* high)
{
    auto [guard, p] = locked_entry(x, index);
    // The limits come from the getter functions here, while param_hub_getparammodrange reads its
    // fields directly. A wrong index sets both to 0.
    if (low)
        *low = p ? static_cast<float>(param_object_parameter_do_mmin_get(p)) : 0.0f;
    if (high)
        *high = p ? static_cast<float>(param_object_parameter_do_mmax_get(p)) : 0.0f;
    return p ? 0 : -1;
}

t_kiv_err param_hub_getparammodrange(t_param_hub* x, t_atom_long index, float* low, float* high)
{
    auto [guard, p] = locked_entry(x, index);
    if (low)
        *low = p ? static_cast<float>(p->parameter_modmin) : 0.0f;
    if (high)
        *high = p ? static_cast<float>(p->parameter_modmax) : 0.0f;
    return p ? 0 : -1;
}

t_kiv_err param_hub_getparamdefault(t_param_hub* x, t_atom_long index, float* value, int32_t* enabled)
{
    auto [guard, p] = locked_entry(x, index);
    // A wrong index leaves value and enabled untouched, unlike the getters that write a neutral
    // result.
    if (!p)
        return -1;
    const bool plugin = (kiv_target_flags_get() & KIV_TARGET_PLUGIN) != 0;
    // The stored initial value counts only in a plug-in target, when it is enabled and holds at
    // least one atom. Otherwise the parameter's current value serves as the default.
    const bool initial = plugin && p->parameter_initial_enable && p->initial_value && atomarray_getsize(p->initial_value) > 0;
    double source = p->parameter_arvoval;
    if (initial) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(p->initial_value, &ac, &av);
        source = atom_getfloat(av);
    }
    // Outside a plug-in the default is reported as enabled, whatever the parameter's own setting.
    if (enabled)
        *enabled = plugin ? p->parameter_initial_enable : 1;
    // The source is a real value, and the host gets it converted to the linear scale.
    if (value)
        *value = static_cast<float>(param_object_real2linear(p, source));
    return 0;
}

t_kiv_err param_hub_getparamcurrentvalue(t_param_hub* x, t_atom_long index, double* out)
{
    auto [guard, p] = locked_entry(x, index);
    if (out)
        *out = p ? param_object_real2linear(p, p->parameter_arvoval) : 0.0;
    return p ? 0 : -1;
}

t_kiv_err param_hub_getparamvaluestring(t_param_hub* x, t_atom_long index, char* out, double value)
{
    // Emptied first, so a call that fails after this leaves a valid empty text.
    if (out)
        out[0] = 0;
    auto [guard, p] = locked_entry(x, index);
    if (!p || !out)
        return -1;
    const std::string text = param_object_parameter_string(p, value);
    // The buffer must have room for kHostTextSize characters. Longer text is cut, and the closing
    // zero is still written.
    std::snprintf(out, kHostTextSize, "%s", text.c_str());
    return 0;
}

t_kiv_err param_hub_paramautomationstate(t_param_hub* x, t_atom_long index, t_atom_long bits, t_atom_long flag)
{
    if (auto [guard, p] = locked_entry(x, index); p) {
        const auto b = static_cast<int32_t>(bits);
        // The flag chooses between setting and clearing the given bits: state 6 with bits 2 and no
        // flag becomes 4. A wrong index changes nothing and returns 0.
        p->parameter_automation_state = flag ? (p->parameter_automation_state | b) : (p->parameter_automation_state & ~b);
    }
    return 0;
}

t_kiv_err param_hub_assignment_changed(t_param_hub* x, t_atom_long index, t_atom_long kind, const char* text)
{
    auto [guard, p] = locked_entry(x, index);
    // A null text clears the assignment. Kind 1 goes to the midi text, 2 to the key text and 3 to
    // the macro text; other kinds change nothing.
    symbol* s = text ? gensym(text) : param_syms().empty;
    if (p && kind == 1)
        p->parameter_assignment_text_midi = s;
    else if (p && kind == 2)
        p->parameter_assignment_text_key = s;
    else if (p && kind == 3)
        p->parameter_assignment_text_macro = s;
    return 0;
}

t_kiv_err param_hub_setparamvaluebyname(t_param_hub* x, symbol* name, double value)
{
    // Off the main thread the value is queued under its name, and the index is -1 because the name
    // identifies it. host_drain later calls this method again on the main thread.
    if (!systhread_ismainthread())
        return queue_host_value(x, HostValue{HostValueKind::automation, -1, name, 1, value, 0, 0, 0});
    // On the main thread boxes and parameters go only between calls: none is held while the
    // value runs through the patch.
    t_param_object* p = locked_named(x, name).p;
    if (!p || !p->owner)
        return -1;
    return object_parameter_value_set(p->owner, 1, nullptr, &value, 1);
}

t_kiv_err param_hub_getparamvaluebyname(t_param_hub* x, symbol* name, double* out)
{
    // Here the lock is held until the value has been read, since this getter may run on a host
    // thread.
    auto [guard, p] = locked_named(x, name);
    if (!p || !p->owner)
        return -1;
    object_parameter_value_get(p->owner, 0, 2, out);
    return 0;
}

t_kiv_err param_hub_getparamrect(t_param_hub* x, t_atom_long index, t_rect* rect)
{
    auto [guard, p] = locked_entry(x, index);
    auto* box = p && p->owner ? reinterpret_cast<object*>(box_of(p->owner)) : nullptr;
    // Without a box the rectangle is left as the caller passed it, and the result is still 0.
    if (!box || !rect)
        return 0;
    if (jbox_get_presentation_rect(box, rect) != 0)
        return -1;
    // Walks outwards through the enclosing patchers, adding the position and offset of each outer
    // box. A box at x 10 inside one at x 100 with offset -5 ends at 105.
    for (object* patcher = jbox_get_patcher(box); patcher;) {
        object* outer = jpatcher_get_box(patcher);
        t_rect r{};
        // The walk ends at the outermost patcher or at a box without a presentation rectangle, and
        // the sum so far is kept.
        if (!outer || jbox_get_presentation_rect(outer, &r) != 0)
            break;
        double offset[2] = {0, 0};
        object_attr_getdouble_array(outer, host_syms().offset, 2, offset);
        rect->x += r.x + offset[0];
        rect->y += r.y + offset[1];
        patcher = jbox_get_patcher(outer);
    }
    return 0;
}

t_kiv_err param_hub_getparaminfobyname(t_param_hub* x, symbol* name, t_atom_long* ac, atom** av)
{
    auto [guard, found] = locked_named(x, name);
    if (!found || !found->owner || !ac || !av)
        return 0;
    // The helper works on a long, so the caller's count goes through a local. It is written back
    // only once six atoms are known to be there.
    long count = static_cast<long>(*ac);
    char allocated = 0;
    if (atom_alloc_array(6, &count, av, &allocated) != 0 || !*av || count < 6)
        return 0;
    *ac = 6;
    // Three pairs of label and value follow. Missing units are given as the empty symbol, so the
    // reader finds a symbol in that place.
    atom_setsym(*av, host_syms().min);
    atom_setfloat(*av + 1, found->parameter_mmin);
    atom_setsym(*av + 2, host_syms().raz);
    atom_setfloat(*av + 3, found->parameter_mmax);
    atom_setsym(*av + 4, host_syms().units);
    atom_setsym(*av + 5, found->parameter_units ? found->parameter_units : param_syms().empty);
    return 0;
}

namespace {

// Member pointers to the value and ramp of one kind, plus its listener message. They let
// set_host_value serve three kinds with one body.
struct KindParts {
    double t_param_object::*value;
    t_param_rampstate t_param_object::*ramp;
    symbol* listeners;
};

KindParts kind_parts(HostValueKind kind)
{
    static symbol* const automate = gensym("param_automate");
    static symbol* const clipmodulate = gensym("param_clipmodulate");
    static symbol* const parammodulate = gensym("param_parammodulate");
    switch (kind) {
    case HostValueKind::clip_modulation:
        return {&t_param_object::parameter_clipmodulation_value, &t_param_object::clipmodulation_ramp, clipmodulate};
    case HostValueKind::param_modulation:
        return {&t_param_object::parameter_parammodulation_value, &t_param_object::parammodulation_ramp, parammodulate};
    case HostValueKind::automation:
        // Automation leaves the switch and uses the final return, which also serves as the result
        // for a value outside the listed kinds.
        break;
    }
    return {&t_param_object::parameter_automation_value, &t_param_object::automation_ramp, automate};
}

// A host's value on the main thread: recorded during a restore (automation only, clipped and
// stepped), else ramped from the current value, ticked at once when it is due now, passed to
// the parameter's automation listeners and left for the next tick.
t_kiv_err set_host_value(t_param_hub* x, HostValueKind kind, t_atom_long index, t_atom_long flag, double value,
                         double time, double duration, t_atom_long extra)
{
    if (!systhread_ismainthread())
        return queue_host_value(x, HostValue{kind, index, nullptr, flag, value, time, duration, extra});
    // The lock ends with this statement. On the main thread the pointer holds until the patch
    // runs, which is why it is checked again after the tick.
    t_param_object* p = locked_entry(x, index).p;
    if (!p)
        return 0;
    const bool automation = kind == HostValueKind::automation;
    // Only automation is clipped and stepped; modulation values pass as they came.
    const double v = automation ? param_object_clip_and_step(p, value) : value;
    if (automation) {
        atom a;
        atom_setfloat(&a, v);
        if (param_hub_record_restore(x, p->parameter_longname, 1, &a))
            return 0;
    } else if (param_hub_restoring(x)) {
        // Modulation has no place in a restore, so its values are dropped while one is running.
        return 0;
    }
    const KindParts parts = kind_parts(kind);
    // Marked before the tick below, so the parameter is also visited by the next param_hub_tick,
    // where a ramp goes on.
    add_pending(x, p);
    critical_enter(p->tick_lock);
    t_param_rampstate& ramp = p->*parts.ramp;
    // The lock on the parameter keeps the ramp from changing between being set here and being read
    // by a tick.
    param_utils_set_rampstate(&ramp, p->*parts.value, v, time, duration);
    double now = 0;
    object_getftime(p, &now);
    // Only a value with no ramp left and a time not yet past is applied here. With now at 480,
    // time 500 qualifies and 470 does not; the rest wait for param_hub_tick.
    if (ramp.remaining == 0 && time >= now) {
        auto* o = reinterpret_cast<object*>(p);
        // Begin and end must stay paired around the tick. The current notify state is passed back
        // in, so only the setting state takes its value from the flag.
        if (automation)
            param_begin_setting_state(o, flag != 0 ? 1 : 0, param_get_notify_state(o));
        param_object_tick(p, 0, time);
        if (automation)
            param_end_setting_state(o);
    }
    critical_exit(p->tick_lock);
    // The tick ran the patch, which may have let the parameter go.
    if (listed(x, p)) {
        // The record lives on the stack, so listeners may read it only during the call.
        HostValueRecord record{time, index, v, duration, extra};
        object_method(p, parts.listeners, &record);
    }
    return 0;
}

}  // namespace

t_kiv_err param_hub_set_automation_value_imp(t_param_hub* x, t_atom_long index, t_atom_long flag, double value,
                                             double time, double duration, t_atom_long extra)
{
    return set_host_value(x, HostValueKind::automation, index, flag, value, time, duration, extra);
}

t_kiv_err param_hub_setautomationvalue(t_param_hub* x, t_atom_long index, double value, double time, double duration,
                                       t_atom_long extra)
{
    return param_hub_set_automation_value_imp(x, index, 1, value, time, duration, extra);
}

t_kiv_err param_hub_setclipmodulationvalue(t_param_hub* x, t_atom_long index, double value, double time,
                                           double duration, t_atom_long extra)
{
    // The flag is 0 because it is read only for automation.
    return set_host_value(x, HostValueKind::clip_modulation, index, 0, value, time, duration, extra);
}

t_kiv_err param_hub_setparammodulationvalue(t_param_hub* x, t_atom_long index, double value, double time,
                                            double duration, t_atom_long extra)
{
    return set_host_value(x, HostValueKind::param_modulation, index, 0, value, time, duration, extra);
}

t_kiv_err param_hub_tick(t_param_hub* x)
{
    // Off the main thread the tick is only noted, and host_drain runs it after the waiting values.
    if (!systhread_ismainthread()) {
        queue_host_tick(x);
        return 0;
    }
    HubState& s = *x->state;
    int ticking = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (!s.current || s.current->automatable_count <= 0)
            return 0;
        const std::vector<t_param_object*>& old = s.pending[s.pending_active];
        // With nothing pending the buffers are not switched and no time is read.
        if (std::none_of(old.begin(), old.end(), [](t_param_object* p) { return p != nullptr; }))
            return 0;
        ticking = s.pending_active;
        // From here on new marks go to the other buffer. If 0 was active, this run empties 0 while
        // values set by the patch land in 1 for the next tick.
        s.pending_active = 1 - s.pending_active;
    }
    bool timed = false;
    double t = 0;
    for (size_t i = 0;; ++i) {
        // Each entry is taken under the lock: a value run through the patch may gather, which
        // refills the buffers, or let parameters go, which clears their entries.
        t_param_object* p = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(s.lock);
            std::vector<t_param_object*>& old = s.pending[ticking];
            // The size is checked on each pass, since a gather in between may have resized the
            // buffer.
            if (i >= old.size())
                break;
            p = std::exchange(old[i], nullptr);
        }
        if (!p || object_isnogood(p))
            continue;
        // The time is read once, from the first valid parameter, so the others in this run are
        // ticked at the same moment.
        if (!timed) {
            object_getftime(p, &t);
            timed = true;
        }
        auto* o = reinterpret_cast<object*>(p);
        param_begin_setting_state(o, 1, param_get_notify_state(o));
        critical_enter(p->tick_lock);
        param_object_tick(p, 0, t);
        critical_exit(p->tick_lock);
        // The tick may have let the parameter go, so its ramps and name are read only while it is
        // still listed.
        if (listed(x, p)) {
            // A ramp that has not finished puts its parameter back for the next tick; a finished
            // one drops out.
            if (ramping(p))
                add_pending(x, p);
            object_notify(x, host_syms().parameter_valuemodified, p->parameter_longname);
        }
        param_end_setting_state(o);
    }
    return 0;
}

size_t param_hub_pending_count(t_param_hub* x)
{
    std::lock_guard<std::recursive_mutex> guard(x->state->lock);
    // Counts only the buffer that takes new marks, so entries a running tick has yet to visit are
    // not included.
    const auto& buffer = x->state->pending[x->state->pending_active];
    return static_cast<size_t>(std::count_if(buffer.begin(), buffer.end(), [](t_param_object* p) { return p != nullptr; }));
}

t_kiv_err param_hub_write_param_automation(t_param_hub* x, int64_t index, float value)
{
    if (!x->plug_interface)
        return -1;
    auto* output = static_cast<object*>(object_method(x->plug_interface, host_syms().automationoutput));
    if (!output)
        return -1;
    auto* buffer = static_cast<object*>(object_method(x->plug_interface, host_syms().audiobuffer));
    AutomationRecord record;
    // The whole record is zeroed first, so its time is 0 when there is no audio buffer to ask.
    std::memset(&record, 0, sizeof record);
    if (buffer)
        object_method(buffer, host_syms().server_getschedtime, &record.time);
    record.index = index;
    record.value = value;
    // A zero answer means the output had no room: the record is lost and the caller gets -1.
    if (!object_method(output, host_syms().write, reinterpret_cast<void*>(1), reinterpret_cast<void*>(1), &record)) {
        cpost("create_param_automation: parambuffer is full!\n");
        return -1;
    }
    return 0;
}

void param_hub_parameter_value_written(t_param_hub* x, t_param_object* p)
{
    t_atom_long index = -1;
    {
        // Index and set are read under the lock that param_hub_swap_data holds while renumbering,
        // so the index fits the set it is checked against.
        std::lock_guard<std::mutex> record(x->state->record_lock);
        const HubData* d = x->state->current;
        // Nothing is written without a host interface, while a table is being applied, or for a
        // hidden or unnumbered parameter.
        if (!d || !x->plug_interface || x->state->applying_table || p->parameter_index < 0 ||
            p->parameter_invisible == kHidden || p->parameter_index >= static_cast<t_atom_long>(d->automatable.size()))
            return;
        index = p->parameter_index;
    }
    // Written after the lock is released, using the copied index, so the calls to the host do not
    // block a swap.
    param_hub_write_param_automation(x, index, static_cast<float>(p->parameter_automation_value));
}

void param_hub_begingesture(t_param_hub* x)
{
    gesture(x, 1.0f);
}

void param_hub_endgesture(t_param_hub* x)
{
    gesture(x, 0.0f);
}

namespace {

// Each automatable parameter's "parameter_automation_state" from the device of the first: an
// integer answer, else 0. A parameter the device's answer let go ends the walk.
void gather_automation_state(t_param_hub* x)
{
    static symbol* const s_state = gensym("getparameterstate");
    // Copied because the device's answers may lead to a new gather, which would replace the list
    // during the walk.
    const std::vector<t_param_object*> automatable =
        x->state->current ? x->state->current->automatable : std::vector<t_param_object*>{};
    object* device = !automatable.empty() && automatable.front() ? param_object_get_plugdevice(automatable.front()) : nullptr;
    if (!device)
        return;
    for (t_param_object* p : automatable) {
        if (!p || !listed(x, p))
            continue;
        atom arg;
        atom answer;
        atom_setlong(&arg, p->parameter_index);
        atom_setlong(&answer, 0);
        object_method_typed(device, s_state, 1, &arg, &answer);
        // Checked once more, since the parameter is written next and the device's code has just
        // run.
        if (!listed(x, p))
            return;
        // An answer of another type, such as a float or a symbol, is stored as 0.
        p->parameter_automation_state =
            atom_gettype(&answer) == atomtype_long ? static_cast<int32_t>(atom_getlong(&answer)) : 0;
    }
}

}  // namespace

void param_hub_gather_automation_state_later(t_param_hub* x)
{
    // Setting the queue element again before it runs does not add a second run, so several swaps
    // in a row lead to one query. Without a device there is nothing to ask.
    if (x->plug_device && x->state->states_qelem)
        qelem_set(x->state->states_qelem);
}

void param_hub_host_init(t_param_hub* x)
{
    // The hub itself is the argument handed to both functions, so param_hub_host_free must run
    // before the hub and its state are gone.
    x->state->host_qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&host_drain));
    x->state->states_qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&gather_automation_state));
}

void param_hub_host_free(t_param_hub* x)
{
    // The pointers are cleared after freeing, because the queueing code tests them before it sets
    // an element.
    for (t_qelem** q : {&x->state->host_qelem, &x->state->states_qelem}) {
        if (*q)
            qelem_free(*q);
        *q = nullptr;
    }
}

void param_hub_host_addmethods(kivclass* c)
{
    // The text and focus methods are added from here too, so one call gives the class these three
    // groups.
    param_hub_host_texts_addmethods(c);
    param_hub_focus_addmethods(c);
    hub_add_methods(c, {
        {as_method(&param_hub_getparamcount), "getparamcount"},
        {as_method(&param_hub_getparamname), "getparamname"},
        {as_method(&param_hub_getparamshortname), "getparamshortname"},
        {as_method(&param_hub_getparamboxclass), "getparamboxclass"},
        {as_method(&param_hub_getparamvaluerange), "getparamvaluerange"},
        {as_method(&param_hub_getparammodrange), "getparammodrange"},
        {as_method(&param_hub_getparamdefault), "getparamdefault"},
        {as_method(&param_hub_getparamcurrentvalue), "getparamcurrentvalue"},
        {as_method(&param_hub_getparamvaluestring), "getparamvaluestring"},
        {as_method(&param_hub_paramautomationstate), "paramautomationstate"},
        {as_method(&param_hub_assignment_changed), "assignment_changed"},
        {as_method(&param_hub_setparamvaluebyname), "setparamvaluebyname"},
        {as_method(&param_hub_getparamvaluebyname), "getparamvaluebyname"},
        {as_method(&param_hub_getparamtype), "getparamtype"},
        {as_method(&param_hub_getparammodmode), "getparammodmode"},
        {as_method(&param_hub_getparamvalue), "getparamvalue"},
        {as_method(&param_hub_getparamrect), "getparamrect"},
        {as_method(&param_hub_getparaminfobyname), "getparaminfobyname"},
        {as_method(&param_hub_setautomationvalue), "setautomationvalue"},
        {as_method(&param_hub_setclipmodulationvalue), "setclipmodulationvalue"},
        {as_method(&param_hub_setparammodulationvalue), "setparammodulationvalue"},
        {as_method(&param_hub_tick), "tick"},
        {as_method(&param_hub_begingesture), "begingesture"},
        {as_method(&param_hub_endgesture), "endgesture"},
    });
}

}  // namespace kiv::params
