// What a cord asks of the object feeding it (signal probes, channel counts), the dash phase of
// a probed signal cord, the event probe over the outlet's message cache, and pulsation.
#include <cstdio>
#include <utility>

#include "classes/method_call.h"
#include "cords/cord_state.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jnotify.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/objectnew.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {
namespace {

// Lets a cord question the object that feeds it by building a method name from the outlet's type
// and calling that method with the outlet's ordinal. Signal probing runs from startprobe through
// repeated getprobevalue and showprobe calls to endprobe and exitprobe, with the dash phase kept
// in the cord's state for the painter. Event probing instead reads the message cache of the
// outlet. Everything is bound to the cord class by name in register_probe_methods.
constexpr long kReadOnly = 0x202;

// The method of the object feeding the cord named by the outlet's type and the suffix, with
// the owner and the outlet's ordinal; null when the cord has no source or nothing answers.
struct Source {
    object* owner = nullptr;
    t_atom_long ordinal = 0;
    method fn = nullptr;
};

Source source_method(t_jpatchline* x, const char* format, const char* name)
{
    Source src;
    if (!x || !x->box1 || !x->outlet)
        return src;
    void* owner = nullptr;
    symbol* type = outlet_gets2(x->outlet, &owner, &src.ordinal);
    if (!owner || !type)
        return src;
    char selector[256];
    // With type signal, the format %s_%s and startprobe give signal_startprobe. A name too long
    // for the buffer is cut, but still terminated.
    std::snprintf(selector, sizeof selector, format, type->name, name);
    src.owner = static_cast<object*>(owner);
    src.fn = my_object_getmethod(owner, gensym(selector));
    return src;
}

using OrdinalFn = t_atom_long (*)(object*, t_atom_long);

t_atom_long probe_message(t_jpatchline* x, const char* name)
{
    const Source s = source_method(x, "%s_%s", name);
    return s.fn ? reinterpret_cast<OrdinalFn>(reinterpret_cast<void (*)()>(s.fn))(s.owner, s.ordinal) : 0;
}

void startprobe(t_jpatchline* x, t_atom_long* result)
{
    // Set even when the source has no such method, so endprobe still sends its counterpart; result
    // is then left as the caller set it.
    x->probeactive = 1;
    const Source s = source_method(x, "%s_%s", "startprobe");
    if (s.fn && result)
        *result = reinterpret_cast<OrdinalFn>(reinterpret_cast<void (*)()>(s.fn))(s.owner, s.ordinal);
}

void endprobe(t_jpatchline* x)
{
    // A second call, or one without a start, sends nothing to the source.
    if (!x->probeactive)
        return;
    probe_message(x, "endprobe");
    x->probeactive = 0;
}

using ProbeValueFn = void (*)(object*, t_atom_long, t_atom_long, t_atom_long*, double*, void**);

void getprobevalue(t_jpatchline* x, void*, double* value, void** context)
{
    const Source s = source_method(x, "%s%s", "_probevalue");
    // Starts as a failure, so a missing method or one that does not set the status yields 0 rather
    // than a stale value.
    t_atom_long status = -1;
    double v = 0;
    if (s.fn)
        reinterpret_cast<ProbeValueFn>(reinterpret_cast<void (*)()>(s.fn))(s.owner, -1, s.ordinal, &status, &v, context);
    if (value)
        *value = status == 0 ? v : 0;
}

void showprobe(t_jpatchline* x, t_atom_long* repaint, const double* value)
{
    if (!jpatchline_issignaltype(x))
        return;
    // A reference into the cord's state, so the step below is what the painter reads next. It
    // wraps from 31 to 0, and a value of zero leaves the dashes where they are.
    t_atom_long& phase = cord_state(x).probePhase;
    if (value && *value != 0) {
        phase = (phase + 1) & 31;
        if (repaint)
            *repaint = 1;
    } else if (phase == 0 && repaint) {
        *repaint = 1;
    }
}

void exitprobe(t_jpatchline* x, t_atom_long* repaint)
{
    if (!jpatchline_issignaltype(x))
        return;
    // Back to phase 0, the even dashes of a cord that is not probed.
    cord_state(x).probePhase = 0;
    if (repaint)
        *repaint = 1;
}

using ChannelsFn = void (*)(object*, t_atom_long, t_atom_long*);

// The result is read as well as written. A count of 0 leads to a second question,
// multichanneloutputs, and if that also gives 0 the answer is 1. Without a source the caller's
// value stays.
void getchannels(t_jpatchline* x, symbol* name, t_atom_long* result)
{
    if (!result || !name)
        return;
    const Source s = source_method(x, "%s_%s", name->name);
    if (!s.owner)
        return;
    if (s.fn)
        reinterpret_cast<ChannelsFn>(reinterpret_cast<void (*)()>(s.fn))(s.owner, s.ordinal, result);
    if (*result == 0)
        if (method outputs = my_object_getmethod(s.owner, gensym("multichanneloutputs")))
            *result = reinterpret_cast<OrdinalFn>(reinterpret_cast<void (*)()>(outputs))(s.owner, s.ordinal);
    if (*result == 0)
        *result = 1;
}

t_kiv_err get_channels(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = kiv::patcher::answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    // Preset to 1, so a cord with no source reports one channel.
    t_atom_long n = 1;
    getchannels(x, gensym("probechannels"), &n);
    atom_setlong(a, n);
    return 0;
}

void eventprobe_start(t_jpatchline* x)
{
    if (x->outlet)
        outlet_set_eventprobe(x->outlet, &x->ob);
}

void eventprobe_stop(t_jpatchline* x)
{
    if (x->outlet)
        outlet_clear_eventprobe(x->outlet, &x->ob);
}

// Sent from the outlet, on whatever thread sends: only defers a notification to the views.
void setdata(t_jpatchline* x)
{
    jpatcher_linenotify(x->patcher, x, gensym("watchpoint_gotmessage"));
}

t_atom_long eventprobe_getdata(t_jpatchline* x, symbol** s, t_atom_long* ac, atom** av)
{
    if (!s || !ac || !av)
        return 0;
    if (x->outlet) {
        t_atom_long serial = 0;
        symbol* sel = nullptr;
        t_atom_long n = *ac;
        atom* room = *av;
        const t_atom_long r = outlet_cache_getdata(x->outlet, &sel, &n, &room, &serial);
        // Only a message newer than the cord's mark is handed out; an older one is answered as if
        // there were none.
        if (serial > 0 && static_cast<t_atom_ulong>(serial) > x->outletcachemark) {
            *s = sel;
            *ac = n;
            *av = room;
            return r;
        }
        // The cache may have put its own buffer in place of the caller's. A rejected answer frees
        // that one only, never the caller's, whose pointer is nulled below, so the caller must
        // keep its own copy.
        if (room != *av)
            sysmem_freeptr(room);
    }
    *s = nullptr;
    *ac = 0;
    *av = nullptr;
    return 0;
}

// The cache belongs to the outlet and not to this cord, so clearing it affects whoever else reads
// that outlet.
void eventprobe_cleardata(t_jpatchline* x)
{
    if (x->outlet)
        outlet_cache_clear(x->outlet);
}

void pulsate(t_jpatchline* x, t_atom_long on)
{
    // Stored before the notification, so a view that reads the flag on receiving it finds the new
    // value.
    x->pulsing = on != 0;
    jpatcher_linenotify(x->patcher, x, gensym("pulsate"));
}

}  // namespace

void register_probe_methods(kivclass* c)
{
    using kiv::objects::as_method;
    const std::pair<const char*, method> methods[] = {
        {"startprobe", as_method(&startprobe)},
        {"getprobevalue", as_method(&getprobevalue)},
        {"endprobe", as_method(&endprobe)},
        {"showprobe", as_method(&showprobe)},
        {"exitprobe", as_method(&exitprobe)},
        {"getchannels", as_method(&getchannels)},
        {"eventprobe_start", as_method(&eventprobe_start)},
        {"eventprobe_stop", as_method(&eventprobe_stop)},
        {"setdata", as_method(&setdata)},
        {"eventprobe_getdata", as_method(&eventprobe_getdata)},
        {"eventprobe_cleardata", as_method(&eventprobe_cleardata)},
        {"pulsate", as_method(&pulsate)},
    };
    // The arguments are not type-checked for these methods, so callers have to match the C
    // signatures above exactly.
    for (const auto& [name, fn] : methods)
        class_replacemethod(c, fn, name, atomtype_cant, 0);
    // Has a getter and no setter; the count is asked of the source at each read.
    if (void* a = attribute_new("channels", gensym("long"), kReadOnly, as_method(&get_channels), nullptr))
        class_addattr(c, a);
}

}  // namespace kiv::patcherview
