// Time values and their owners' interface objects: making, finding and freeing.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/itmtime.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "time/itm_internal.h"
#include "time/time_value_internal.h"

namespace kiv::time {

namespace {

// Both stay null until timevalue_class_init has made the two classes; until then make_interface
// and time_new return null.
kivclass* s_time_class = nullptr;
kivclass* s_interface_class = nullptr;

// Atoms of a minimum beyond this count are dropped.
constexpr long kMinimumAtoms = 64;

symbol* key_time()
{
    static symbol* s = gensym("time");
    return s;
}

// The table only refers to its values, so they outlive it. make_interface may free an interface
// whose table was never made, hence the null tests.
void interface_free(TimeInterface* i)
{
    if (i->table)
        hashtab_chuck(i->table);
    i->table = nullptr;
    if (i->timebase)
        itm_dereference(i->timebase);
    i->timebase = nullptr;
}

void timevalue_free(t_timevalue* v)
{
    // Tells a call_task still on the stack that its value is gone.
    if (v->alive)
        *v->alive = false;
    // The interface may have been freed before the value, in which case there is no table or
    // timebase left to clean up.
    if (TimeInterface* i = interface_of(v->owner)) {
        void* entry = nullptr;
        // Another value may since have been stored under the same name; its entry must stay, so
        // the key is removed only while it leads to this value.
        if (v->name && hashtab_lookup(i->table, v->name, &entry) == 0 && entry == v)
            hashtab_chuckkey(i->table, v->name);
        // The global timebase is left out because the step below detaches from it in any case.
        if (v->listening && i->timebase && i->timebase != itm_getglobal())
            object_detach_byptr(v, i->timebase);
    }
    if (t_itm* global = itm_getglobal())
        object_detach_byptr(v, global);
    // time_new also frees values that have no clocks or only one of them.
    if (v->clock)
        freeobject(v->clock);
    if (v->tbclock)
        freeobject(v->tbclock);
    if (v->minimum)
        freeobject(v->minimum);
    v->clock = nullptr;
    v->tbclock = nullptr;
    v->minimum = nullptr;
}

void* get_owner_method(t_timevalue* v)
{
    return v->callback_owner;
}

// Calls from the timebase clock: task(owner, 0, value).
void tick_from_timebase(void*, void*, void* value)
{
    time_tick(static_cast<t_timevalue*>(value));
}

// The clocks of a value without its own callback: they call the owner's task as before, and
// still end a limited run that waited for them.
void owner_clock_tick(t_timevalue* v)
{
    clock_run(v, TaskCall::owner_clock);
}

void owner_timebase_tick(void*, void*, void* value)
{
    clock_run(static_cast<t_timevalue*>(value), TaskCall::owner_timebase);
}

t_kiv_err get_minimum(t_timevalue* v, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    long n = 0;
    atom* stored = nullptr;
    if (v->minimum)
        atomarray_getatoms(v->minimum, &n, &stored);
    // With no minimum stored, the attribute reads as a single 0.
    if (!stored || n <= 0) {
        if (atom_alloc(ac, av, nullptr) != 0)
            return -4;
        atom_setfloat(*av, 0);
        return 0;
    }
    char alloc = 0;
    // An array too short for the whole minimum is an error; it is not filled in part.
    if (atom_alloc_array(n, ac, av, &alloc) != 0 || *ac < n)
        return -4;
    for (long k = 0; k < n; ++k)
        (*av)[k] = stored[k];
    *ac = n;
    return 0;
}

t_kiv_err set_minimum(t_timevalue* v, void*, t_atom_long ac, atom* av)
{
    // Only values made with the positive flag can have a minimum.
    if (!(v->flags & TIME_FLAGS_POSITIVE))
        return -1;
    if (ac < 1 || !av)
        return 0;
    const long n = static_cast<long>(ac < kMinimumAtoms ? ac : kMinimumAtoms);
    t_itm* x = timebase_of(v);
    double ticks = 0;
    double ms = 0;
    symbol* unit = v->unit;
    // Atoms that do not parse leave the old minimum in place, without an error. A minimum given
    // without a unit starts from the value's current one.
    if (itm_parse(x, n, av, v->flags, &ticks, &ms, &unit, nullptr, nullptr) != 0)
        return 0;
    // Fixed units are judged by their milliseconds, the others by their ticks. A minimum of "0
    // ticks" is therefore not positive and removes the stored one.
    const bool positive = itm_isunitfixed(unit) ? ms > 0 : ticks > 0;
    if (!positive) {
        if (v->minimum)
            freeobject(v->minimum);
        v->minimum = nullptr;
        return 0;
    }
    if (!v->minimum)
        v->minimum = atomarray_new(0, nullptr);
    if (!v->minimum || atomarray_setatoms(v->minimum, n, av) != 0)
        return -1;
    // The current value is tested against the new minimum.
    long count = 0;
    atom* atoms = nullptr;
    // The current value is written out as atoms in its own unit and set again from them. The atoms
    // are allocated by itm_format and belong to this function, which frees them.
    if (itm_format(x, v->flags, v->unit, &count, &atoms, v->ms, time_getticks(v)) == 0 && atoms) {
        time_setvalue(v, nullptr, count, atoms);
        sysmem_freeptr(atoms);
    }
    return 0;
}

TimeInterface* make_interface(void* owner, symbol* name)
{
    if (!s_interface_class)
        return nullptr;
    auto i = static_cast<TimeInterface*>(object_alloc(s_interface_class));
    if (!i)
        return nullptr;
    i->table = hashtab_new(0);
    i->timebase = itm_getfromarg(owner, name ? name : gensym(""));
    if (i->timebase)
        itm_reference(i->timebase);
    // Tested after the timebase is referenced, so that freeobject gives the reference back through
    // interface_free.
    if (!i->table) {
        freeobject(i);
        return nullptr;
    }
    // Values belong to their owners, so removing an entry or the whole table must not free them.
    hashtab_flags(i->table, HASHTAB_FLAG_REFERENCE);
    return i;
}

}  // namespace

TimeInterface* interface_of(void* owner)
{
    // The class is compared because an owner could keep some other object under the same key.
    void* found = nullptr;
    if (!owner || object_isnogood(owner) || object_obex_lookup(owner, key_time(), &found) != 0 || !found ||
        object_isnogood(found) || object_class(found) != s_interface_class)
        return nullptr;
    return static_cast<TimeInterface*>(found);
}

t_itm* timebase_of(const t_timevalue* v)
{
    TimeInterface* i = interface_of(v->owner);
    return i ? i->timebase : nullptr;
}

bool call_task(t_timevalue* v, TaskCall how)
{
    using kiv::objects::method_as;
    if (!v->task)
        return true;
    // The flag lives on this stack frame, and timevalue_free clears it through v->alive, so after
    // the task it can be read without touching v. The outer pointer is kept because a task may run
    // the same value again.
    bool alive = true;
    bool* outer = v->alive;
    v->alive = &alive;
    switch (how) {
    case TaskCall::value:
        method_as<void (*)(void*, t_atom_long, void*)>(v->task)(v->callback_owner,
                                                                 static_cast<t_atom_long>(v->defer), v);
        break;
    case TaskCall::owner_clock:
        method_as<void (*)(void*)>(v->task)(v->owner);
        break;
    case TaskCall::owner_timebase:
        method_as<t_itmclock_task>(v->task)(v->owner, nullptr, v);
        break;
    }
    // v->alive led only to the innermost flag, so the news is handed outwards here. If a nested
    // run frees the value, the inner call sets the outer flag to false and both calls return
    // false.
    if (!alive) {
        if (outer)
            *outer = false;
        return false;
    }
    v->alive = outer;
    return true;
}

void timevalue_class_init()
{
    using kiv::objects::as_method;
    // Later calls do nothing once the classes exist.
    if (s_time_class)
        return;
    kivclass* ic = class_new("itm_interface", nullptr, as_method(&interface_free), sizeof(TimeInterface),
                             nullptr, 0);
    kivclass* c = class_new("time", nullptr, as_method(&timevalue_free), sizeof(t_timevalue), nullptr, 0);
    if (!ic || !c)
        return;
    class_register(gensym("nobox"), ic);
    class_addattr(c, attribute_new("positiveminimum", gensym("atom"), 0, as_method(&get_minimum),
                                   as_method(&set_minimum)));
    class_addmethod(c, as_method(&get_owner_method), "getowner", atomtype_cant, 0);
    class_addmethod(c, as_method(&timevalue_notify), "notify", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    // Set last, so neither class is used before both are made and registered.
    s_interface_class = ic;
    s_time_class = c;
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

KIV_EXPORT void* itm_interface_new(void* owner, symbol* name)
{
    return make_interface(owner, name);
}

KIV_EXPORT t_timevalue* time_new(void* owner, symbol* attrname, method task, t_atom_long flags)
{
    if (!owner || object_isnogood(owner) || !s_time_class)
        return nullptr;
    TimeInterface* iface = interface_of(owner);
    // The first value of an owner creates its interface, with the timebase found for the empty
    // name. If it cannot be stored on the owner it is freed here, as nothing else holds it.
    if (!iface) {
        iface = make_interface(owner, gensym(""));
        if (!iface || object_obex_store(owner, key_time(), iface) != 0) {
            if (iface)
                freeobject(iface);
            return nullptr;
        }
    }
    auto v = static_cast<t_timevalue*>(object_alloc(s_time_class));
    if (!v)
        return nullptr;
    // A value without an attribute name works too, but time_getnamed cannot find it.
    if (attrname)
        hashtab_storeflags(iface->table, attrname, v, HASHTAB_FLAG_REFERENCE);
    if (t_itm* global = itm_getglobal())
        object_attach_byptr(v, global);
    object_obex_storeflags(v, gensym("#S"), scheduler_fromobject(owner), HASHTAB_FLAG_DATA);
    v->owner = owner;
    v->callback_owner = owner;
    v->unit = gensym(flags & TIME_FLAGS_TICKSONLY ? "ticks" : "ms");
    v->task = task;
    v->name = attrname;
    // These two flags describe the value's present state, so the caller's bits are cleared; the
    // fixed flag is then derived from the starting unit, "ms" or "ticks".
    v->flags = flags & ~(TIME_FLAGS_FIXED | TIME_FLAGS_BBUSOURCE);
    if (itm_isunitfixed(v->unit))
        v->flags |= TIME_FLAGS_FIXED;
    v->eventlist = gensym("");
    v->clockname = gensym("");
    if (flags & TIME_FLAGS_USECLOCK) {
        using kiv::objects::as_method;
        // With the queue flag both clocks lead to time_tick on the value itself. Otherwise they go
        // through clock_run, which calls the owner's task in the plain clock or timebase clock
        // form.
        const bool own = (flags & TIME_FLAGS_USEQUEUE) != 0;
        v->clock = clock_new(v, own ? as_method(&time_tick) : as_method(&owner_clock_tick));
        v->tbclock = own ? itmclock_new(v, v, &tick_from_timebase, nullptr, flags & TIME_FLAGS_PERMANENT)
                         : itmclock_new(owner, v, &owner_timebase_tick, nullptr, flags & TIME_FLAGS_PERMANENT);
        // Freeing runs timevalue_free, which also takes the value out of the table and detaches it
        // from the global timebase.
        if (!v->clock || !v->tbclock) {
            freeobject(v);
            return nullptr;
        }
    }
    return v;
}

KIV_EXPORT t_timevalue* time_new_custom(void* owner, symbol* attrname, method task, t_atom_long flags,
                                        void* callback_owner)
{
    t_timevalue* v = time_new(owner, attrname, task, flags);
    // Affects only calls made through the value; the two owner clock forms in call_task still pass
    // v->owner.
    if (v)
        v->callback_owner = callback_owner;
    return v;
}

KIV_EXPORT t_timevalue* time_getnamed(void* owner, symbol* attrname)
{
    TimeInterface* i = interface_of(owner);
    void* found = nullptr;
    if (!i || !attrname || hashtab_lookup(i->table, attrname, &found) != 0)
        return nullptr;
    return static_cast<t_timevalue*>(found);
}

KIV_EXPORT t_itm* time_getitm(t_timevalue* v)
{
    return v ? timebase_of(v) : nullptr;
}

KIV_EXPORT void* time_getowner(t_timevalue* v)
{
    return v ? v->callback_owner : nullptr;
}

}  // extern "C"
