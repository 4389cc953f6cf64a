// Making, finding, referencing and freeing timebases.
#include "kiv/attr.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "time/itm_internal.h"
#include "time/itm_seams.h"

namespace kiv::time {

namespace {

// Copied into each new timebase as the most regular clocks one regular_tick pass runs; when more
// are due, the pass re-arms the scheduler clock for the rest.
constexpr t_atom_long kEventsPerTick = 300;

bool is_default_name(symbol* s)
{
    return !s || !s->name[0] || s == gensym("<default>");
}

// The timebase of the list that runs on the scheduler, or null.
t_itm* on_scheduler(t_linklist* list, t_scheduler* s)
{
    if (!list)
        return nullptr;
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i) {
        auto x = static_cast<t_itm*>(linklist_getindex(list, i));
        if (x && x->scheduler == s)
            return x;
    }
    return nullptr;
}

// Timebases of one name share a single samename list, and the table holds just one of them as the
// way in. A second timebase of the name therefore takes its list from that entry and leaves the
// table alone.
void join_name(t_itm* x)
{
    t_hashtab* table = globals().timebases;
    void* first = nullptr;
    if (hashtab_lookup(table, x->name, &first) == 0 && first) {
        x->samename = static_cast<t_itm*>(first)->samename;
    } else {
        x->samename = linklist_new_locktype(LINKLIST_LOCK_NONE);
        hashtab_storeflags(table, x->name, x, HASHTAB_FLAG_REFERENCE);
    }
    if (x->samename)
        linklist_append(x->samename, x);
}

// Also holds for a timebase that never joined: its samename is null and the table entry, if there
// is one, is not x, so neither part changes anything.
void leave_name(t_itm* x)
{
    t_hashtab* table = globals().timebases;
    t_linklist* list = x->samename;
    x->samename = nullptr;
    if (list) {
        linklist_chuckobject(list, x);
        if (linklist_getsize(list) == 0) {
            linklist_chuck(list);
            // Forgotten here so that the hand-over below does not read a list that is already
            // gone.
            list = nullptr;
        }
    }
    void* entry = nullptr;
    // The key is touched only when x is the entry. With A in the table and B sharing its name,
    // freeing A stores B under the key, while freeing B leaves A's entry as it is.
    if (table && hashtab_lookup(table, x->name, &entry) == 0 && entry == x) {
        hashtab_chuckkey(table, x->name);
        if (void* next = list ? linklist_getindex(list, 0) : nullptr)
            hashtab_storeflags(table, x->name, next, HASHTAB_FLAG_REFERENCE);
    }
}

// The "owner" of the scheduler carries a plug-in interface whose "plugcontext" is 1.
bool runs_in_plugin(t_scheduler* s)
{
    if (!s || !s->owner || object_isnogood(s->owner))
        return false;
    void* iface = nullptr;
    if (object_obex_lookup(s->owner, gensym("##pluginterface##"), &iface) != 0 || !iface ||
        object_isnogood(iface))
        return false;
    return object_attr_getlong(iface, gensym("plugcontext")) == 1;
}

}  // namespace

// The name goes first, so that lookups stop finding x while it is taken apart, and the clocks are
// released while the lists still exist. Each member is tested because itm_new also frees timebases
// whose parts were not all made.
void itm_free(t_itm* x)
{
    leave_name(x);
    release_clocks(x);
    // Mirrors itm_new, which attaches to a source only when it is not the internal one.
    if (x->source && x->source != globals().internal)
        object_detach_byptr(x, x->source);
    if (x->regular_clock)
        freeobject(x->regular_clock);
    if (x->permanent_clock)
        freeobject(x->permanent_clock);
    if (x->eventlists)
        freeobject(x->eventlists);
    if (x->plugsync)
        sysmem_freeptr(x->plugsync);
    if (x->regular)
        linklist_chuck(x->regular);
    if (x->permanent)
        linklist_chuck(x->permanent);
    x->regular_clock = x->permanent_clock = nullptr;
    x->eventlists = nullptr;
    x->plugsync = nullptr;
    x->regular = x->permanent = nullptr;
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

KIV_EXPORT t_itm* itm_new(symbol* name, t_scheduler* s, symbol* sourcename)
{
    ItmGlobals& g = globals();
    if (!g.itm_class || !name)
        return nullptr;
    if (!s)
        s = scheduler_getglobal();
    auto x = static_cast<t_itm*>(object_alloc(g.itm_class));
    if (!x)
        return nullptr;
    using kiv::objects::as_method;
    x->name = name;
    x->scheduler = s;
    x->regular = linklist_new_locktype(LINKLIST_LOCK_NONE);
    x->permanent = linklist_new_locktype(LINKLIST_LOCK_NONE);
    x->eventlists = hashtab_new(0);
    x->regular_clock = clock_new_withscheduler(x, as_method(&regular_tick), s);
    x->permanent_clock = clock_new_withscheduler(x, as_method(&permanent_tick), s);
    x->plugsync = plugsync_new(x);
    x->events_per_tick = kEventsPerTick;
    x->tempo = kDefaultTempo;
    x->numerator = 4;
    x->denominator = 4;
    // Negative means no target: permanent_tick uses the target only from 0 up and otherwise works
    // from the current position.
    x->permanent_target = -1;
    x->origin_bar = 1;
    x->origin_beat = 1;
    x->last_set_tempo = kDefaultTempo;
    // The parts are checked together, before join_name, so a timebase that fails here was never in
    // the name table.
    if (!x->regular || !x->permanent || !x->eventlists || !x->regular_clock || !x->permanent_clock ||
        !x->plugsync) {
        freeobject(x);
        return nullptr;
    }
    object_obex_storeflags(x, gensym("#S"), s, HASHTAB_FLAG_DATA);
    x->source = sourcename ? itm_clocksource_getnamed(sourcename, 1) : g.internal;
    // Must come before the fallback below. When the named source is not found, x->source is still
    // null here, so the internal name is recorded; after the fallback the missing source's name
    // would be kept instead.
    x->source_name = sourcename && x->source ? sourcename : g.internal_name;
    if (!x->source)
        x->source = g.internal;
    update_rates(x);
    // Joined only once parts, source and rates are set, so itm_getnamed does not find a half-built
    // timebase.
    join_name(x);
    object_register(gensym("nobox"), symbol_unique(), x);
    if (x->source != g.internal)
        object_attach_byptr(x, x->source);
    build_note_values();
    return x;
}

// A timebase is identified by name and scheduler together: asking for a known name on another
// scheduler makes a second one when create is set, and null otherwise. An existing timebase is
// returned with the source it has, whatever sourcename says. The reference count is not raised;
// callers that keep the result use itm_reference.
KIV_EXPORT t_itm* itm_getnamed(symbol* name, t_scheduler* s, symbol* sourcename, t_atom_long create)
{
    ItmGlobals& g = globals();
    if (!g.timebases)
        return nullptr;
    if (!s)
        s = scheduler_getglobal();
    if (is_default_name(name))
        name = is_default_name(sourcename) ? g.internal_name : sourcename;
    void* first = nullptr;
    if (hashtab_lookup(g.timebases, name, &first) == 0 && first) {
        auto x = static_cast<t_itm*>(first);
        if (x->scheduler == s)
            return x;
        if (t_itm* found = on_scheduler(x->samename, s))
            return found;
    }
    return create ? itm_new(name, s, sourcename) : nullptr;
}

KIV_EXPORT t_itm* itm_getfromarg(void* o, symbol* name)
{
    t_scheduler* s = scheduler_fromobject(o);
    if (!runs_in_plugin(s))
        s = scheduler_getglobal();
    // Stays null unless the patcher names a clock source. itm_getnamed uses it as the name when
    // the requested one is a default, and as the source of a timebase it has to make.
    symbol* sourcename = nullptr;
    void* patcher = nullptr;
    if (o && !object_isnogood(o) && object_obex_lookup(o, gensym("#P"), &patcher) == 0 && patcher &&
        !object_isnogood(patcher)) {
        symbol* named = nullptr;
        if (object_obex_lookupsym(patcher, gensym("##defaultclocksourcename##"), &named) == 0 && named)
            sourcename = named;
    }
    return itm_getnamed(name ? name : gensym(""), s, sourcename, 1);
}

KIV_EXPORT void itm_reference(t_itm* x)
{
    if (x)
        ++x->references;
}

// The pointer must not be used after the call that frees. Since the test is for zero or below, a
// single release also frees a timebase whose count is already 0.
KIV_EXPORT void itm_dereference(t_itm* x)
{
    // The global timebase lasts for the whole run, whatever a caller releases too often.
    if (x && --x->references <= 0 && x != globals().global)
        object_free(x);
}

KIV_EXPORT symbol* itm_getname(t_itm* x)
{
    return x ? x->name : nullptr;
}

KIV_EXPORT void itm_dump(t_itm* x)
{
    if (x)
        dump_lists(x);
}

}  // extern "C"
